// The installed server under its systemd unit: installed by the build's
// install step as `make install` does it (stripped), then run as a user that
// is not root (nobody, in the place of the unit's service user) with the
// folders the unit lets it write made its own, and stopped as systemd stops
// it: once with the unit's command line alone, once by a systemd of the
// test's own that applies every setting of the unit. The unit's confinement
// is rated by systemd-analyze.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "../danfe/CupsTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// The value of each "Key=" line of the unit, in order.
std::vector<std::string> ValoresDaUnidade(const std::string& unidade, const std::string& chave) {
  std::vector<std::string> valores;
  std::istringstream linhas(unidade);
  for (std::string linha; std::getline(linhas, linha);)
    if (linha.rfind(chave + "=", 0) == 0) valores.push_back(linha.substr(chave.size() + 1));
  return valores;
}

std::vector<std::string> Palavras(const std::string& texto) {
  std::vector<std::string> palavras;
  std::istringstream leitor(texto);
  for (std::string palavra; leitor >> palavra;) palavras.push_back(palavra);
  return palavras;
}

// The words after `campo` on the line of /proc/<pid>/status that starts with it.
std::vector<std::string> CampoDoProcesso(pid_t pid, const std::string& campo) {
  std::istringstream status(LeArquivo("/proc/" + std::to_string(pid) + "/status"));
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind(campo, 0) == 0) return Palavras(linha.substr(campo.size()));
  return {};
}

// The Uid line of a running process.
std::string UsuarioDoProcesso(pid_t pid) {
  const std::vector<std::string> uids = CampoDoProcesso(pid, "Uid:");
  return uids.empty() ? "" : uids.front();
}

std::string PastaBuild() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

// The build's install step into `prefixo`, stripped as `make install` runs it.
int Instala(const std::string& prefixo, std::string* saida) {
  return Executa("cmake --install '" + PastaBuild() + "' --prefix '" + prefixo + "' --strip", saida);
}

// The modes the install step must keep: the service user's folders, closed
// to others.
void FechaPastasDoServico(const std::string& pasta) {
  for (const char* propria : {"/Log", "/Work", "/var"}) {
    fs::create_directories(pasta + propria);
    fs::permissions(pasta + propria, fs::perms(0700));
  }
}

void EsperaPastasFechadas(const std::string& pasta) {
  for (const char* propria : {"/Log", "/Work", "/var"})
    EXPECT_EQ(fs::status(pasta + propria).permissions(), fs::perms(0700)) << propria;
}

// The installation becomes the service user's (nobody), who must reach it.
class Servico : public ::testing::Test, public TInstalacaoComAlfa {
 public:
  Servico() : TInstalacaoComAlfa({.alcance = TAlcance::OutrosUsuarios, .pastaBancos = {}}) {}
};

TEST_F(Servico, TheInstalledServerRunsUnderItsUnitAsAnotherUserAndStopsOnSigterm) {
  if (!TestesComoRoot()) GTEST_SKIP() << "needs root to run the server as another user (nobody)";
  const std::string pasta = instalacao.Pasta();
  std::string saida;
  // Installed twice, as an upgrade does: the second keeps what the operator
  // set on the first.
  ASSERT_EQ(Instala(pasta, &saida), 0) << saida;
  FechaPastasDoServico(pasta);
  ASSERT_EQ(Instala(pasta, &saida), 0) << saida;
  EsperaPastasFechadas(pasta);
  for (const char* programa : {"TezmoNFeServer", "TezmoNFeMonitorDFe", "TezmoNFeConfig"}) {
    EXPECT_TRUE(fs::exists(pasta + "/" + programa)) << programa << "\n" << saida;
    std::string secoes;
    Executa("readelf -S '" + pasta + "/" + programa + "'", &secoes);
    EXPECT_EQ(secoes.find(".debug_info"), std::string::npos) << programa << " installed with its debugging symbols";
  }
  EXPECT_TRUE(fs::exists(pasta + "/sql/base.sql"));
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco())
    EXPECT_TRUE(fs::exists(pasta + "/sql/" + std::string(descritor.pastaSchema) + "/base.sql")) << descritor.palavra;
  EXPECT_FALSE(fs::exists(pasta + "/sql/demo"));

  const std::string unidade = LeArquivo(pasta + "/packaging/tezmo-nfe-server.service");
  const std::vector<std::string> comando = Palavras(ValoresDaUnidade(unidade, "ExecStart").at(0));
  ASSERT_EQ(comando, (std::vector<std::string>{pasta + "/TezmoNFeServer", "/AUTO"}));
  EXPECT_EQ(ValoresDaUnidade(unidade, "Restart"), std::vector<std::string>{"on-failure"});
  EXPECT_EQ(ValoresDaUnidade(unidade, "User"), std::vector<std::string>{"tezmo"});
  EXPECT_EQ(ValoresDaUnidade(unidade, "WorkingDirectory"), std::vector<std::string>{pasta});
  const std::vector<std::string> gravaveis = Palavras(ValoresDaUnidade(unidade, "ReadWritePaths").at(0));
  for (const char* gravavel : {"/Log", "/Work", "/var"})
    EXPECT_NE(std::find(gravaveis.begin(), gravaveis.end(), pasta + gravavel), gravaveis.end()) << gravavel;

  // The service user's own: the folders the unit lets it write (its only),
  // the database and the key file; the programs stay root's.
  const std::int64_t idEnvio = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  EntregaAoNobody(pasta);
  for (const char* programa : {"/TezmoNFeServer", "/TezmoNFeMonitorDFe", "/TezmoNFeConfig"})
    ASSERT_EQ(chown((pasta + programa).c_str(), 0, 0), 0);

  TInicioPrograma inicio;
  inicio.comoNobody = true;
  inicio.semTela = true;
  inicio.ambiente = ValoresDaUnidade(unidade, "Environment");
  const pid_t pid = IniciaExecutavel(comando[0], {comando.begin() + 1, comando.end()}, pasta + "/saida.txt", inicio);
  ASSERT_GE(pid, 0);
  const bool serviu = AguardaEstado([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  const std::string usuario = UsuarioDoProcesso(pid);
  kill(pid, SIGTERM);
  const int status = AguardaFimPrograma(pid);

  ASSERT_TRUE(serviu) << LeArquivo(pasta + "/saida.txt");
  EXPECT_EQ(usuario, std::to_string(kUidNobody));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), 7);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(LeArquivo(pasta + "/saida.txt").find("-> Servidor encerrado: sinal SIGTERM"), std::string::npos)
      << LeArquivo(pasta + "/saida.txt");
  struct stat dono {};
  ASSERT_EQ(stat(NomeArquivoLog(Date()).c_str(), &dono), 0);
  EXPECT_EQ(dono.st_uid, kUidNobody);
}

// systemd-analyze's rating of the unit as installed, "" when this systemd
// cannot rate a unit file offline (the reason in `saida`).
std::string Exposicao(const std::string& unidade, std::string& saida) {
  if (Executa("systemd-analyze security --offline=true '" + unidade + "'", &saida) != 0) return "";
  std::smatch nivel;
  if (!std::regex_search(saida, nivel, std::regex("Overall exposure level for [^:]+: ([0-9]+\\.[0-9])"))) return "";
  return nivel[1];
}

TEST(UnidadeServico, SystemdAnalyzeRatesTheInstalledUnitAtMostThree) {
  std::string saida;
  if (Executa("systemd-analyze --version", &saida) != 0)
    GTEST_SKIP() << "systemd-analyze is not installed (Debian's systemd package): the unit's exposure is not rated";
  PastaTemporaria pasta;
  ASSERT_EQ(Instala(pasta.Caminho(), &saida), 0) << saida;
  const std::string nivel = Exposicao(pasta / "packaging/tezmo-nfe-server.service", saida);
  if (nivel.empty()) GTEST_SKIP() << "this systemd-analyze does not rate a unit file offline:\n" << saida;
  EXPECT_LE(std::stod(nivel), 3.0) << saida;
}

// A systemd of the test's own (tests/instalacao/systemd-do-teste), to run
// the unit as it is installed: the installation is /srv/tezmo inside its
// namespaces (bound from the test's folder, which the unit's PrivateTmp
// would hide, so the installed unit needs no edit) and the test's CUPS is
// the machine's. Where the machine does not allow it (not root, no systemd,
// no namespaces) Motivo() says why.
class TSystemdDoTeste {
 public:
  TSystemdDoTeste(const std::string& instalacao, const std::string& pastaCups, const std::string& unidades)
      : unidades_(unidades) {
    if (!TestesComoRoot()) {
      motivo_ = "needs root for the namespaces of a systemd of the test's own";
      return;
    }
    for (const char* programa : {"/lib/systemd/systemd", "/usr/bin/systemctl", "/usr/bin/unshare", "/usr/bin/nsenter"})
      if (!fs::exists(programa)) {
        motivo_ = std::string(programa) + " is not installed";
        return;
      }
    if (!fs::is_directory("/srv")) {
      motivo_ = "no /srv to mount the installation on";
      return;
    }
    // Targets the unit and systemd's default dependencies name, empty.
    for (const char* alvo : {"sysinit", "basic", "shutdown", "sockets", "timers", "paths", "network-online",
                             "multi-user", "teste"})
      GravaArquivo(unidades_ + "/" + alvo + ".target", "[Unit]\nDescription=" + std::string(alvo) + "\n");
    registro_ = unidades_ + "/montagem.txt";
    grupos_ = unidades_ + "/grupos.txt";
    const std::string roteiro = PastaFontes() + "/tests/instalacao/systemd-do-teste";
    unshare_ = fork();
    if (unshare_ == 0) {
      freopen(registro_.c_str(), "w", stdout);
      freopen(registro_.c_str(), "a", stderr);
      execl(roteiro.c_str(), roteiro.c_str(), PastaBuild().c_str(), instalacao.c_str(), pastaCups.c_str(),
            unidades_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const bool pronto = AguardaEstado([&] {
      if (waitpid(unshare_, nullptr, WNOHANG) == unshare_) {
        unshare_ = -1;
        return true;
      }
      std::istringstream filhos(LeArquivo("/proc/" + std::to_string(unshare_) + "/task/" +
                                          std::to_string(unshare_) + "/children"));
      if (!(filhos >> systemd_)) return false;
      std::string estado;
      Systemctl("is-system-running", &estado);
      return estado.rfind("running", 0) == 0 || estado.rfind("degraded", 0) == 0;
    });
    if (!pronto || unshare_ < 0) motivo_ = "the systemd of the test did not start:\n" + Registro();
  }
  ~TSystemdDoTeste() {
    if (systemd_ > 0) kill(systemd_, SIGKILL);  // and with it every process of its namespace
    if (unshare_ > 0) waitpid(unshare_, nullptr, 0);
    // Its control groups, once their processes are gone.
    std::istringstream grupos(ArquivoExiste(grupos_) ? LeArquivo(grupos_) : "");
    for (std::string ponto, proprio; grupos >> ponto >> proprio;)
      AguardaEstado([&] {
        Executa("find '" + proprio + "' -depth -type d -exec rmdir {} +");
        return !fs::exists(proprio);
      }, std::chrono::seconds(30));
  }
  TSystemdDoTeste(const TSystemdDoTeste&) = delete;
  TSystemdDoTeste& operator=(const TSystemdDoTeste&) = delete;

  const std::string& Motivo() const { return motivo_; }
  // What the mounts and the install step printed.
  std::string Registro() const { return ArquivoExiste(registro_) ? LeArquivo(registro_) : ""; }

  int Systemctl(const std::string& argumentos, std::string* saida = nullptr) const {
    return Executa("nsenter -t " + std::to_string(systemd_) + " -m -p systemctl --no-pager " + argumentos, saida);
  }
  std::string Propriedade(const std::string& unidade, const std::string& nome) const {
    std::string valor;
    Systemctl("show -P " + nome + " " + unidade, &valor);
    return valor.substr(0, valor.find('\n'));
  }
  // The process of this machine (its PID outside the namespace) that is
  // `pid` inside it.
  pid_t ProcessoDaMaquina(pid_t pid) const {
    for (const auto& entrada : fs::directory_iterator("/proc")) {
      const std::string nome = entrada.path().filename();
      if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
      try {
        const std::vector<std::string> pids = CampoDoProcesso(std::stoi(nome), "NSpid:");
        if (pids.size() == 2 && pids[1] == std::to_string(pid) &&
            fs::equivalent("/proc/" + nome + "/ns/pid", "/proc/" + std::to_string(systemd_) + "/ns/pid"))
          return std::stoi(pids[0]);
      } catch (const std::exception&) {
        // a process that ended meanwhile
      }
    }
    return -1;
  }

 private:
  std::string unidades_, registro_, grupos_, motivo_;
  pid_t unshare_ = -1, systemd_ = -1;
};

constexpr const char* kUsuarioEmail = "nfe@empresa.teste";
constexpr const char* kSenhaEmail = "Senha-Do-Email#42";

// The emission road whole under the unit as installed: SEFAZ over TLS with
// the company's certificate, the DANFE printed through CUPS's local socket
// and mailed over STARTTLS, then `systemctl stop`.
TEST(ServicoConfinado, UnderTheInstalledUnitTheServerAuthorisesPrintsMailsReloadsAndStops) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoServico")) << cups.Motivo();
  // The installation as the README sets it up: the databases in var/, the
  // folders the unit writes the service user's and closed to others, the
  // connection file root's and readable by the service's group, the CA
  // file of the SEFAZ's and SMTP's chain beside the programs.
  TEstradaEnvio estrada(false, {.alcance = TAlcance::SoOTeste, .pastaBancos = "var"});
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  const std::string pasta = instalacao.Pasta();
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  tezmo::fakes::TConfiguracaoFakeSmtp configuracaoSmtp;
  configuracaoSmtp.Modo = tezmo::fakes::TModoSmtp::StartTls;
  configuracaoSmtp.ArquivoCertificado = estrada.CertificadoServidor().arquivoCertificado;
  configuracaoSmtp.ArquivoChave = estrada.CertificadoServidor().arquivoChave;
  configuracaoSmtp.Usuario = kUsuarioEmail;
  configuracaoSmtp.Senha = kSenhaEmail;
  tezmo::fakes::FakeSmtp smtp(configuracaoSmtp);
  instalacao.Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = :USUARIO, SENHA_EMAIL = :SENHA, UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())},
       {"USUARIO", TValor::Texto(kUsuarioEmail)},
       {"SENHA", TValor::Texto(ProtegeSenha(kSenhaEmail, LugarSenhaEmpresa(kColunaSenhaEmail, kCnpjEmpresa, "1", "1")))}});
  const std::int64_t sequencia =
      estrada.InsereEnvio(Nfe400(), 0, "4.00", kChave400, kCnpjEmpresa, "", kEmailDestinatario);
  instalacao.Executa("update QZEV_REQANDAMENTO set IMPRESSORA = 'TezmoServico', COPIA = 1 where SEQUENCIA = :S",
                     {{"S", TValor::Inteiro(sequencia)}});
  fs::copy_file(estrada.Autoridade().ArquivoCertificado(), pasta + "/icp-brasil.pem");
  FechaPastasDoServico(pasta);

  PastaTemporaria unidades;
  TSystemdDoTeste systemd(pasta, fs::path(cups.Socket()).parent_path(), unidades.Caminho());
  if (!systemd.Motivo().empty()) GTEST_SKIP() << systemd.Motivo();
  EsperaPastasFechadas(pasta);

  const std::string conexao = pasta + "/TezmoNFeConexao.dat";
  GravaArquivo(conexao, "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/config.db\r\n"
                        "[BANCO_TEZMO]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/integracao.db\r\n"
                        "[CONFIG]\r\nPATH_CA=/srv/tezmo/icp-brasil.pem\r\n");
  // Seen only as /srv/tezmo, root's like the programs in it.
  fs::permissions(pasta, fs::perms(0755));
  for (const char* propria : {"/Log", "/Work", "/var"}) EntregaAoNobody(pasta + propria);
  ASSERT_EQ(chown((pasta + "/TezmoNFe.chave").c_str(), kUidNobody, kGidNobody), 0);
  ASSERT_EQ(chown(conexao.c_str(), 0, kGidNobody), 0);
  fs::permissions(conexao, fs::perms(0640));

  // The unit as installed; the machine has no user tezmo, and this systemd
  // no journal: a drop-in names the user and where the event log goes.
  const std::string unidade = LeArquivo(pasta + "/packaging/tezmo-nfe-server.service");
  ASSERT_EQ(ValoresDaUnidade(unidade, "ExecStart"), std::vector<std::string>{"/srv/tezmo/TezmoNFeServer /AUTO"})
      << systemd.Registro();
  GravaArquivo(unidades / "tezmo-nfe-server.service", unidade);
  fs::create_directory(unidades / "tezmo-nfe-server.service.d");
  std::string complemento =
      "[Service]\nUser=nobody\nGroup=nogroup\nStandardOutput=file:/srv/tezmo/saida.txt\nStandardError=inherit\n";
  // A sanitized build's server gets the suite's sanitizer options, but for
  // the leak check: its stop-the-world needs ptrace, which the unit's system
  // call filter refuses, and it would end the server with status 1.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    complemento += "Environment=\"ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0\"\n";
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    complemento += "Environment=\"UBSAN_OPTIONS=" + std::string(ubsan) + "\"\n";
  // The service dates its daily log in the host's zone; here that is the
  // test's, so both name the same day's file at any hour.
  if (const char* zona = std::getenv("TZ")) complemento += "Environment=\"TZ=" + std::string(zona) + "\"\n";
  GravaArquivo(unidades / "tezmo-nfe-server.service.d/teste.conf", complemento);
  std::string saida;
  ASSERT_EQ(systemd.Systemctl("daemon-reload", &saida), 0) << saida;
  ASSERT_EQ(systemd.Systemctl("start tezmo-nfe-server", &saida), 0) << saida;

  const bool serviu = AguardaEstado([&] {
    return estrada.Linhas().size() == 1 && estrada.Coluna(sequencia, "SITUACAO") == "9" &&
           smtp.Mensagens().size() == 1;
  });
  const std::string impresso = serviu ? cups.EsperaPdf("DANFE_" + std::string(kChave400)) : "";
  std::string estado;
  systemd.Systemctl("status tezmo-nfe-server", &estado);
  const pid_t pid = systemd.ProcessoDaMaquina(std::stoi("0" + systemd.Propriedade("tezmo-nfe-server", "MainPID")));
  const std::string relato = estado + "\n" + LeArquivo(pasta + "/saida.txt") + instalacao.LogDoDia();
  ASSERT_TRUE(serviu) << relato;
  ASSERT_GT(pid, 0) << estado;

  const std::vector<std::string> linha = Campos(estrada.Linhas().front());
  ASSERT_GT(linha.size(), 7u);
  EXPECT_EQ(linha[7], "100") << estrada.Linhas().front();
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << estrada.Sefaz().Violacoes().front();
  const auto mensagens = smtp.Mensagens();
  EXPECT_TRUE(mensagens[0].Tls);
  EXPECT_EQ(mensagens[0].Usuario, kUsuarioEmail);
  bool comDanfe = false;
  for (const auto& anexo : mensagens[0].Anexos) comDanfe |= anexo.Tipo == "application/pdf";
  EXPECT_TRUE(comDanfe) << "the mail went without the DANFE";
  EXPECT_FALSE(impresso.empty()) << "the DANFE did not reach the CUPS queue\n" << relato;

  // What the unit asked of the process, as the kernel holds it.
  EXPECT_EQ(UsuarioDoProcesso(pid), std::to_string(kUidNobody));
  EXPECT_EQ(CampoDoProcesso(pid, "NoNewPrivs:"), std::vector<std::string>{"1"});
  EXPECT_EQ(CampoDoProcesso(pid, "Seccomp:"), std::vector<std::string>{"2"});
  EXPECT_EQ(CampoDoProcesso(pid, "CapBnd:"), std::vector<std::string>{"0000000000000000"});
  EXPECT_TRUE(std::regex_search(LeArquivo("/proc/" + std::to_string(pid) + "/limits"),
                                std::regex("Max core file size +0 +0 ")));

  // systemctl reload: the parameters and companies read again, the same
  // process going on.
  ASSERT_EQ(systemd.Systemctl("reload tezmo-nfe-server", &saida), 0) << saida;
  // Read in the event log the server writes to its standard output: the
  // daily log's name is the day in the server's time zone, which the unit
  // does not set to the tests' one.
  EXPECT_TRUE(AguardaEstado([&] {
    return LeArquivo(pasta + "/saida.txt").find("Parâmetros e empresas lidos de novo (SIGHUP) - Serviço ativado") !=
           std::string::npos;
  })) << LeArquivo(pasta + "/saida.txt");
  EXPECT_EQ(systemd.ProcessoDaMaquina(std::stoi("0" + systemd.Propriedade("tezmo-nfe-server", "MainPID"))), pid);

  ASSERT_EQ(systemd.Systemctl("stop tezmo-nfe-server", &saida), 0) << saida;
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "Result"), "success");
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "ExecMainStatus"), "0");
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(LeArquivo(pasta + "/saida.txt").find("-> Servidor encerrado: sinal SIGTERM"), std::string::npos)
      << LeArquivo(pasta + "/saida.txt");
  // Nothing the confinement refused.
  for (const char* recusa : {"Operation not permitted", "Permission denied", "Read-only file system"})
    EXPECT_EQ((log + LeArquivo(pasta + "/saida.txt")).find(recusa), std::string::npos) << recusa << "\n" << log;
}

}  // namespace
