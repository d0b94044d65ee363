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
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "../danfe/CupsTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "SystemdDoTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// The Uid line of a running process.
std::string UsuarioDoProcesso(pid_t pid) {
  const std::vector<std::string> uids = CampoDoProcesso(pid, "Uid:");
  return uids.empty() ? "" : uids.front();
}

// The build's install step into `prefixo`, stripped as `make install` runs it.
int Instala(const std::string& prefixo, std::string* saida) {
  return Executa("cmake --install '" + PastaBuild() + "' --prefix '" + prefixo + "' --strip", saida);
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

// The unit `make install` writes and the one of the Debian package.
TEST(UnidadeServico, SystemdAnalyzeRatesTheInstalledUnitsAtMostThree) {
  std::string saida;
  if (Executa("systemd-analyze --version", &saida) != 0)
    GTEST_SKIP() << "systemd-analyze is not installed (Debian's systemd package): the unit's exposure is not rated";
  PastaTemporaria pasta;
  ASSERT_EQ(Instala(pasta.Caminho(), &saida), 0) << saida;
  for (const std::string& unidade :
       {pasta / "packaging/tezmo-nfe-server.service", PastaBuild() + "/pacote/tezmo-nfe-server.service"}) {
    const std::string nivel = Exposicao(unidade, saida);
    if (nivel.empty()) GTEST_SKIP() << "this systemd-analyze does not rate a unit file offline:\n" << saida;
    EXPECT_LE(std::stod(nivel), 3.0) << unidade << "\n" << saida;
  }
}

// The installation's connection file as the unit sees it (the databases in
// var/, PATH_CA beside the programs), and the folder handed to the service:
// seen only as /srv/tezmo, root's like the programs in it, the folders the
// unit writes and the key file (once a password was protected) the service
// user's, the connection file
// root's and readable by the service's group.
void EntregaAoServico(const std::string& pasta) {
  const std::string conexao = pasta + "/TezmoNFeConexao.dat";
  GravaArquivo(conexao, "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/config.db\r\n"
                        "[BANCO_TEZMO]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/integracao.db\r\n"
                        "[CONFIG]\r\nPATH_CA=/srv/tezmo/icp-brasil.pem\r\n");
  fs::permissions(pasta, fs::perms(0755));
  for (const char* propria : {"/Log", "/Work", "/var"}) EntregaAoNobody(pasta + propria);
  if (ArquivoExiste(pasta + "/TezmoNFe.chave")) {
    ASSERT_EQ(chown((pasta + "/TezmoNFe.chave").c_str(), kUidNobody, kGidNobody), 0);
  }
  ASSERT_EQ(chown(conexao.c_str(), 0, kGidNobody), 0);
  fs::permissions(conexao, fs::perms(0640));
}

// The unit as installed, loaded by the test's systemd; the machine has no
// user tezmo, and this systemd no journal: a drop-in names the user and
// where the event log goes (the program's folder's saida.txt).
void InstalaUnidade(const TSystemdDoTeste& systemd, const std::string& pasta, const fs::path& unidades) {
  const std::string unidade = LeArquivo(pasta + "/packaging/tezmo-nfe-server.service");
  ASSERT_EQ(ValoresDaUnidade(unidade, "ExecStart"), std::vector<std::string>{"/srv/tezmo/TezmoNFeServer /AUTO"})
      << systemd.Registro();
  GravaArquivo(unidades / "tezmo-nfe-server.service", unidade);
  fs::create_directory(unidades / "tezmo-nfe-server.service.d");
  std::string complemento =
      "[Service]\nUser=nobody\nGroup=nogroup\nStandardOutput=file:/srv/tezmo/saida.txt\nStandardError=inherit\n";
  complemento += AmbienteDoServicoNoTeste();
  GravaArquivo(unidades / "tezmo-nfe-server.service.d/teste.conf", complemento);
  std::string saida;
  ASSERT_EQ(systemd.Systemctl("daemon-reload", &saida), 0) << saida;
}

constexpr const char* kUsuarioEmail = "nfe@empresa.teste";
constexpr const char* kSenhaEmail = "Senha-Do-Email#42";

// The emission road whole under the unit as installed: SEFAZ over TLS with
// the company's certificate, the DANFE printed through CUPS's local socket
// and mailed over STARTTLS, then `systemctl stop`.
TEST(ServicoConfinado, UnderTheInstalledUnitTheServerAuthorisesPrintsMailsReloadsAndStops) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoServico")) << cups.Motivo();
  // The installation as the operator's guide sets it up: the databases in
  // var/, the folders the unit writes the service user's and closed to
  // others, the connection file root's and readable by the service's group,
  // the CA file of the SEFAZ's and SMTP's chain beside the programs.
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

  ASSERT_NO_FATAL_FAILURE(EntregaAoServico(pasta));
  ASSERT_NO_FATAL_FAILURE(InstalaUnidade(systemd, pasta, unidades.Caminho()));
  std::string saida;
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

// One start-up failure under the unit: what breaks the start, what mends it,
// the status systemd shows and the words of the server's line.
struct TFalhaSobUnidade {
  const char* nome;
  std::function<void()> estraga, conserta;
  int status;
  const char* nomeSystemd;  // as systemd names the status
  std::vector<std::string> linha;
};

// Each start-up failure ends the service with a status of its own, which
// systemd names for what it is (no "5/NOTINSTALLED"), and the server's line
// says what to mend; a folder the unit does not let it write names the
// unit's setting.
TEST(ServicoConfinado, EachStartUpFailureEndsWithAStatusSystemdNamesForIt) {
  TEstradaEnvio estrada(false, {.alcance = TAlcance::SoOTeste, .pastaBancos = "var"});
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  const std::string pasta = instalacao.Pasta();
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  fs::copy_file(estrada.Autoridade().ArquivoCertificado(), pasta + "/icp-brasil.pem");
  FechaPastasDoServico(pasta);
  PastaTemporaria unidades, semCups;
  TSystemdDoTeste systemd(pasta, semCups.Caminho(), unidades.Caminho());
  if (!systemd.Motivo().empty()) GTEST_SKIP() << systemd.Motivo();
  ASSERT_NO_FATAL_FAILURE(EntregaAoServico(pasta));
  ASSERT_NO_FATAL_FAILURE(InstalaUnidade(systemd, pasta, unidades.Caminho()));
  // Each failure is seen alone: no restart a minute later.
  GravaArquivo(unidades / "tezmo-nfe-server.service.d/sem-reinicio.conf", "[Service]\nRestart=no\n");

  const std::string conexao = pasta + "/TezmoNFeConexao.dat";
  const std::string semLog = unidades / "tezmo-nfe-server.service.d/sem-log.conf";
  const auto trocaNaConexao = [conexao](const std::string& de, const std::string& para) {
    std::string texto = LeArquivo(conexao);
    texto.replace(texto.find(de), de.size(), para);
    GravaArquivo(conexao, texto);
  };
  const TFalhaSobUnidade casos[] = {
      {"no connection file",
       [&] { fs::rename(conexao, conexao + ".guardado"); },
       [&] { fs::rename(conexao + ".guardado", conexao); }, 78, "CONFIG",
       {"Serviço não iniciado: banco de configuração não aberto: ["}},
      {"PATH_CA missing",
       [&] { trocaNaConexao("icp-brasil.pem", "sumiu.pem"); },
       [&] { trocaNaConexao("sumiu.pem", "icp-brasil.pem"); }, 66, "NOINPUT",
       {"Serviço não iniciado: PATH_CA de /srv/tezmo/TezmoNFeConexao.dat: ["}},
      // The unit's folders without Log/: the file system is read-only there.
      {"Log/ outside ReadWritePaths",
       [&] {
         GravaArquivo(semLog, "[Service]\nReadWritePaths=\nReadWritePaths=/srv/tezmo/Work /srv/tezmo/var\n");
       },
       [&] { fs::remove(semLog); }, 73, "CANTCREAT",
       {"Serviço não iniciado: não foi possível gravar o log diário: [I/O error: cannot open /srv/tezmo/Log/",
        "Read-only file system - o serviço do systemd só grava nas pastas de ReadWritePaths= da sua unidade"}},
      {"another server holds the database",
       [&] {
         instalacao.Executa("delete from QZEV_SERVIDOR");
         instalacao.Executa(
             "insert into QZEV_SERVIDOR (ID_SERVIDOR, HOST, PROCESSO, IDENTIFICACAO, INICIO, RENOVACAO, VALIDADE)"
             " values (1, 'outro-host', 4242, 'de-outro-host', :AGORA, :AGORA, :VALIDADE)",
             {{"AGORA", TValor::DataHora(Now())}, {"VALIDADE", TValor::DataHora(Now() + 1.0 / 24)}});
       },
       [&] { instalacao.Executa("delete from QZEV_SERVIDOR"); }, 75, "TEMPFAIL",
       {"Serviço não iniciado: outro servidor atende este banco de configuração - Host: [outro-host]"}},
      {"no certificate",
       [&] { instalacao.Executa("update QZEV_EMPRESAS set CERTIF = null"); },
       [] {}, 65, "DATAERR", {"Nenhum certificado carregado."}},
  };
  for (const TFalhaSobUnidade& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.estraga();
    // What the test wrote as root into the service's databases is its own again.
    EntregaAoNobody(pasta + "/var");
    fs::remove(pasta + "/saida.txt");
    std::string saida;
    ASSERT_EQ(systemd.Systemctl("daemon-reload", &saida), 0) << saida;
    // Its result depends on the unit's Type=: the state tells the end.
    systemd.Systemctl("start tezmo-nfe-server", &saida);
    const bool falhou =
        AguardaEstado([&] { return systemd.Propriedade("tezmo-nfe-server", "ActiveState") == "failed"; });
    std::string estado;
    systemd.Systemctl("status tezmo-nfe-server", &estado);
    const std::string eventos = ArquivoExiste(pasta + "/saida.txt") ? LeArquivo(pasta + "/saida.txt") : "";
    ASSERT_TRUE(falhou) << estado << "\n" << eventos;
    EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "ExecMainStatus"), std::to_string(caso.status));
    // systemctl status shows the number; systemd's line of the end in the
    // journal ("Main process exited, code=exited, status=78/CONFIG") names
    // it from the table systemd-analyze prints: none is an init script's.
    EXPECT_NE(estado.find("status=" + std::to_string(caso.status) + ")"), std::string::npos) << estado;
    std::string nomes;
    if (Executa("systemd-analyze exit-status " + std::to_string(caso.status), &nomes) == 0) {
      EXPECT_TRUE(std::regex_search(
          nomes, std::regex(std::string("\\n") + caso.nomeSystemd + " +" + std::to_string(caso.status) + " BSD\\n")))
          << nomes;
    }
    for (const std::string& trecho : caso.linha)
      EXPECT_NE(eventos.find(trecho), std::string::npos) << trecho << "\n" << eventos;
    EXPECT_NE(eventos.find("Servidor encerrado: inicialização automática sem serviço ativo (código de saída " +
                           std::to_string(caso.status) + ")"),
              std::string::npos)
        << eventos;
    caso.conserta();
    systemd.Systemctl("reset-failed tezmo-nfe-server");
  }
}

}  // namespace
