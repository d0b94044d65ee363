// The server program's start-up when it cannot serve: each fault is said in
// one line (what failed, where, what to do), the unattended program
// (/AUTO) then ends with a status of its own, the ERP's requests stay in
// the inbox, and once the fault is mended the next start serves them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTipoBanco.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// Makes a file or folder root's and gives it `modo`, so that nobody (or,
// when the tests do not run as root, its owner) may not write it.
void SemEscrita(const std::string& caminho, fs::perms modo) {
  if (TestesComoRoot()) {
    ASSERT_EQ(chown(caminho.c_str(), 0, 0), 0) << caminho;
  }
  fs::permissions(caminho, modo);
}

// The folder is nobody's in the cases that start the program as nobody, so
// nobody must reach it wherever the temporary folder is.
class InicioPrograma : public ::testing::Test, public TInstalacaoComAlfa {
 public:
  InicioPrograma() : TInstalacaoComAlfa({.alcance = TAlcance::OutrosUsuarios, .pastaBancos = {}}) {}
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ProgramaServidor())) << "server program not built: " << ProgramaServidor();
    idEnvio = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  }

  std::string Conexao() const { return instalacao.Pasta() + "/TezmoNFeConexao.dat"; }
  std::string Saida() const { return LeArquivo(instalacao.Pasta() + "/saida.txt"); }
  // The connection file with every `de` written `para`; RestauraConexao
  // gives it back as it was before the first change.
  void TrocaNaConexao(const std::string& de, const std::string& para) {
    std::string texto = LeArquivo(Conexao());
    if (conexaoOriginal.empty()) conexaoOriginal = texto;
    for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
      texto.replace(pos, de.size(), para);
    GravaArquivo(Conexao(), texto);
  }
  void RestauraConexao() { GravaArquivo(Conexao(), conexaoOriginal); }

  std::int64_t idEnvio = 0;
  std::string conexaoOriginal;
};

struct TFalhaInicio {
  const char* nome;
  // Runs the failing start as nobody (the folder handed to it first).
  bool comoNobody;
  std::function<void(InicioPrograma&)> estraga, conserta;
  int status;
  // What the failure's line says (its `{pasta}` is the program folder).
  std::vector<std::string> linha;
};

std::string ComPasta(std::string texto, const std::string& pasta) {
  for (auto pos = texto.find("{pasta}"); pos != std::string::npos; pos = texto.find("{pasta}"))
    texto.replace(pos, 7, pasta);
  return texto;
}

class FalhasInicio : public InicioPrograma, public ::testing::WithParamInterface<TFalhaInicio> {};

TEST_P(FalhasInicio, SaysTheFaultInOneLineEndsNonZeroKeepsTheRequestsAndServesThemOnceMended) {
  const TFalhaInicio& falha = GetParam();
  if (falha.comoNobody) EntregaAoNobody(instalacao.Pasta());
  falha.estraga(*this);

  TInicioPrograma inicio;
  inicio.comoNobody = falha.comoNobody;
  const pid_t pid = IniciaPrograma(instalacao, inicio);
  ASSERT_GE(pid, 0);
  const int status = AguardaFimPrograma(pid);

  const std::string saida = Saida();
  ASSERT_NE(status, -1) << "the unattended program did not end\n" << saida;
  EXPECT_TRUE(WIFEXITED(status)) << saida;
  EXPECT_EQ(WEXITSTATUS(status), falha.status) << saida;
  // One line holds all of it, on the event log (standard output here).
  std::string linha;
  for (std::size_t inicioLinha = 0, fim; inicioLinha < saida.size(); inicioLinha = fim + 1) {
    fim = saida.find('\n', inicioLinha);
    if (fim == std::string::npos) fim = saida.size();
    const std::string candidata = saida.substr(inicioLinha, fim - inicioLinha);
    if (candidata.find(ComPasta(falha.linha.front(), instalacao.Pasta())) != std::string::npos) linha = candidata;
  }
  ASSERT_FALSE(linha.empty()) << saida;
  for (const std::string& trecho : falha.linha)
    EXPECT_NE(linha.find(ComPasta(trecho, instalacao.Pasta())), std::string::npos) << trecho << "\n" << linha;
  EXPECT_NE(saida.find("-> Servidor encerrado: inicialização automática sem serviço ativo (código de saída " +
                       std::to_string(falha.status) + ")"),
            std::string::npos)
      << saida;
  // The schema is looked at only on a database that opened.
  if (falha.status == 78) {
    for (const char* ausente : {"Versão atual do Banco", "Atualizando versão do Banco", "Erro ao atualizar"})
      EXPECT_EQ(instalacao.LogDoDia().find(ausente), std::string::npos) << ausente;
  }
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), 0);

  // Mended, started again without a display and without -platform, by the
  // same user (the key file is its own: no other user may read it).
  falha.conserta(*this);
  if (falha.comoNobody) EntregaAoNobody(instalacao.Pasta());
  TInicioPrograma outra;
  outra.argumentos = {"/AUTO"};
  outra.semTela = true;
  outra.comoNobody = falha.comoNobody;
  const pid_t segundo = IniciaPrograma(instalacao, outra);
  ASSERT_GE(segundo, 0);
  const bool serviu = AguardaEstado([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  kill(segundo, SIGTERM);
  const int fim = AguardaFimPrograma(segundo);
  ASSERT_TRUE(serviu) << Saida();
  EXPECT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0) << fim;
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), 7);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("] -> Servidor encerrado: sinal SIGTERM"), std::string::npos) << log;
}

const TFalhaInicio kFalhas[] = {
    {"SemArquivoDeConexao", false,
     [](InicioPrograma& t) { fs::rename(t.Conexao(), t.Conexao() + ".guardado"); },
     [](InicioPrograma& t) { fs::rename(t.Conexao() + ".guardado", t.Conexao()); }, 78,
     {"Serviço não iniciado: banco de configuração não aberto: [",
      " - Arquivo de conexão: {pasta}/TezmoNFeConexao.dat (não encontrado) - Seção BANCO_SVR: ",
      " - corrija a seção BANCO_SVR de TezmoNFeConexao.dat e inicie o servidor de novo"}},
    {"BancoSomenteLeitura", true,
     [](InicioPrograma& t) {
       for (const TPassoVersao& passo : PassosVersaoBanco(tbSQLite)) t.instalacao.Executa(passo.comando);
       const std::string banco = t.instalacao.BancoConfiguracao();
       for (const std::string& arquivo : {banco, banco + "-wal", banco + "-shm"})
         if (fs::exists(arquivo)) SemEscrita(arquivo, fs::perms(0444));
     },
     [](InicioPrograma& t) {
       const std::string banco = t.instalacao.BancoConfiguracao();
       for (const std::string& arquivo : {banco, banco + "-wal", banco + "-shm"})
         if (fs::exists(arquivo)) fs::permissions(arquivo, fs::perms(0644));
     },
     78,
     {"Serviço não iniciado: banco de configuração não aberto: [",
      " - Seção BANCO_SVR: Tipo=SQLITE, DataBase={pasta}/config.db - corrija"}},
    {"BancoVazio", false,
     [](InicioPrograma& t) {
       GravaArquivo(t.instalacao.Pasta() + "/vazio.db", "");
       t.TrocaNaConexao(t.instalacao.BancoConfiguracao(), t.instalacao.Pasta() + "/vazio.db");
     },
     [](InicioPrograma& t) { t.RestauraConexao(); }, 78,
     {"Serviço não iniciado: banco de configuração não aberto: [o arquivo {pasta}/vazio.db não contém um banco de"
      " configuração do sistema (tabela QZEV_PARAMETROS: ",
      " - Seção BANCO_SVR: Tipo=SQLITE, DataBase={pasta}/vazio.db - corrija a seção BANCO_SVR"}},
    {"TipoDesconhecido", false,
     [](InicioPrograma& t) { t.TrocaNaConexao("[BANCO_SVR]\r\nTipo=SQLITE", "[BANCO_SVR]\r\nTipo=SQLite3"); },
     [](InicioPrograma& t) { t.RestauraConexao(); }, 78,
     {"Serviço não iniciado: banco de configuração não aberto: [",
      " - Seção BANCO_SVR: Tipo=SQLite3 desconhecido (valores aceitos: " + PalavrasTipoBanco() +
          ") - corrija a seção BANCO_SVR"}},
    {"SecaoComOutroNome", false, [](InicioPrograma& t) { t.TrocaNaConexao("[BANCO_SVR]", "[BANCO_SRV]"); },
     [](InicioPrograma& t) { t.RestauraConexao(); }, 78,
     {"Serviço não iniciado: banco de configuração não aberto: [",
      " - Seção BANCO_SVR: não encontrada no arquivo (seções lidas: BANCO_SRV, BANCO_TEZMO"}},
    // The database (named relative to the program folder) in a folder the
    // service user may not write: SQLite keeps its log beside the file.
    {"PastaDoBancoSemEscrita", true,
     [](InicioPrograma& t) {
       const std::string pasta = t.instalacao.Pasta() + "/var";
       fs::create_directory(pasta);
       ASSERT_EQ(Executa("sqlite3 '" + t.instalacao.BancoConfiguracao() + "' \".backup '" + pasta + "/config.db'\""),
                 0);
       if (TestesComoRoot()) {
         ASSERT_EQ(chown((pasta + "/config.db").c_str(), kUidNobody, kGidNobody), 0);
       }
       t.TrocaNaConexao(t.instalacao.BancoConfiguracao(), "var/config.db");
       SemEscrita(pasta, fs::perms(0555));
     },
     [](InicioPrograma& t) {
       fs::permissions(t.instalacao.Pasta() + "/var", fs::perms(0755));
       t.RestauraConexao();
     },
     78,
     {"Serviço não iniciado: banco de configuração não aberto: [",
      " - Seção BANCO_SVR: Tipo=SQLITE, DataBase={pasta}/var/config.db - corrija a permissão da pasta {pasta}/var:"
      " o usuário do servidor precisa gravar nela"}},
    {"NenhumCertificado", false, [](InicioPrograma& t) { t.InsereAlfa(""); },
     [](InicioPrograma& t) { t.InsereAlfa(t.c.pfx); }, 65,
     {"Nenhum certificado carregado. Empresas sem certificado: CNPJ 11222333000181 (Alfa): sem certificado"
      " - carregue o certificado - corrija no TezmoNFeConfig"}},
    {"PathCaSemArquivo", false,
     [](InicioPrograma& t) {
       GravaArquivo(t.Conexao(), LeArquivo(t.Conexao()) + "[CONFIG]\r\nPATH_CA=" + t.instalacao.Pasta() +
                                     "/sumiu.pem\r\n");
     },
     [](InicioPrograma& t) {
       const std::string texto = LeArquivo(t.Conexao());
       GravaArquivo(t.Conexao(), texto.substr(0, texto.find("[CONFIG]")));
     },
     66,
     {"Serviço não iniciado: PATH_CA de {pasta}/TezmoNFeConexao.dat: [",
      "{pasta}/sumiu.pem] - corrija PATH_CA"}},
    {"LogSemPermissao", true,
     [](InicioPrograma& t) {
       const std::string log = t.instalacao.Pasta() + "/Log";
       for (const auto& arquivo : fs::directory_iterator(log)) fs::remove(arquivo.path());
       SemEscrita(log, fs::perms(0555));
     },
     [](InicioPrograma& t) { fs::permissions(t.instalacao.Pasta() + "/Log", fs::perms(0755)); }, 73,
     {"Serviço não iniciado: não foi possível gravar o log diário:"
      " [I/O error: cannot open {pasta}/Log/TezmoNFeServer_",
      "] - dê ao usuário do servidor permissão de escrita na pasta {pasta}/Log/ e inicie o servidor de novo"}},
};

INSTANTIATE_TEST_SUITE_P(Programa, FalhasInicio, ::testing::ValuesIn(kFalhas),
                         [](const auto& info) { return std::string(info.param.nome); });

// A relative DataBase is the program folder's, whatever folder the program
// is started from (here one holding a file of the same name that is no
// configuration database), and the start-up names the path it opened.
TEST_F(InicioPrograma, ARelativeDatabaseIsTheProgramFoldersWhereverItIsStartedFrom) {
  PastaTemporaria outraPasta;
  GravaArquivo(outraPasta / "config.db", "");
  TrocaNaConexao(instalacao.BancoConfiguracao(), "config.db");
  TInicioPrograma inicio;
  inicio.pastaAtual = outraPasta.Caminho();
  const pid_t pid = IniciaPrograma(instalacao, inicio);
  ASSERT_GE(pid, 0);
  const bool serviu = AguardaEstado([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  kill(pid, SIGTERM);
  AguardaFimPrograma(pid);
  ASSERT_TRUE(serviu) << Saida();
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), 7);
  EXPECT_NE(instalacao.LogDoDia().find("Banco de configuração aberto - Arquivo de conexão: " + Conexao() +
                                       " - Seção BANCO_SVR: Tipo=SQLITE, DataBase=" + instalacao.BancoConfiguracao()),
            std::string::npos)
      << instalacao.LogDoDia();
  EXPECT_EQ(LeArquivo(outraPasta / "config.db"), "");
}

// Without a certificate the waiting requests are named, per company.
TEST_F(InicioPrograma, RequestsWaitingForACertificateAreListedPerCompany) {
  InsereAlfa("");
  const std::int64_t outro = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  const std::int64_t estranho = instalacao.InsereEntrada("0000;1.01;CONSULTADEST", "99888777000166@1@1");
  const pid_t pid = IniciaPrograma(instalacao);
  ASSERT_GE(pid, 0);
  const int status = AguardaFimPrograma(pid);
  ASSERT_TRUE(WIFEXITED(status)) << Saida();
  EXPECT_EQ(WEXITSTATUS(status), 65);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("Requisições aguardando certificado - Empresa: 11222333000181@1@1 (Alfa): 2 requisição(ões)"
                     " - ID_ENVIO: " + std::to_string(idEnvio) + ", " + std::to_string(outro)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Requisições aguardando certificado - Empresa: 99888777000166@1@1 (não cadastrada): "
                     "1 requisição(ões) - ID_ENVIO: " + std::to_string(estranho)),
            std::string::npos)
      << log;
}

// --help and --version answer without a window, a display or a connection file.
TEST(OpcoesProgramas, HelpAndVersionPrintWithoutOpeningAWindow) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  PastaTemporaria pasta;
  TInicioPrograma semTela;
  semTela.semTela = true;
  for (const std::string programa : {"src/server/TezmoNFeServer", "src/monitor/TezmoNFeMonitorDFe",
                                     "src/config/TezmoNFeConfig"}) {
    const std::string nome = fs::path(programa).filename();
    const std::string copia = pasta / nome;
    if (!fs::exists(build / programa)) continue;  // a build without that program
    fs::copy_file(build / programa, copia, fs::copy_options::overwrite_existing);
    for (const auto& [opcao, esperado] : std::vector<std::pair<std::string, std::string>>{
             {"--version", nome + " 4.22\n"}, {"--help", nome + " 4.22 - "}}) {
      const pid_t pid = IniciaExecutavel(copia, {opcao}, pasta / "saida.txt", semTela);
      const int status = AguardaFimPrograma(pid);
      const std::string saida = LeArquivo(pasta / "saida.txt");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << nome << " " << opcao << ": " << saida;
      EXPECT_EQ(saida.rfind(esperado, 0), 0u) << nome << " " << opcao << ": " << saida;
      if (opcao == "--help") {
        EXPECT_NE(saida.find("  --version"), std::string::npos) << saida;
      }
    }
    EXPECT_FALSE(fs::exists(pasta / "TezmoNFeConexao.dat"));
  }
  const std::string ajuda = LeArquivo(pasta / "saida.txt");
  EXPECT_NE(ajuda.find("--screenshot TELA ARQUIVO.png"), std::string::npos) << ajuda;
}

// An argument a program does not take is refused before it starts anything:
// one line naming it, status 2, no window, no log.
TEST(OpcoesProgramas, AnUnknownOptionIsRefusedWithALineAndStatus2) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  TInicioPrograma inicio;
  inicio.ambiente = {"QT_QPA_PLATFORM=offscreen"};
  const struct {
    const char* programa;
    std::vector<std::string> argumentos;
    const char* recusada;
  } casos[] = {
      {"src/server/TezmoNFeServer", {"--bogus"}, "--bogus"},
      {"src/server/TezmoNFeServer", {"/auto", "-x"}, "-x"},
      {"src/server/TezmoNFeServer", {"-platform", "offscreen", "/AUTOMATICO"}, "/AUTOMATICO"},
      {"src/monitor/TezmoNFeMonitorDFe", {"--bogus"}, "--bogus"},
      {"src/config/TezmoNFeConfig", {"--screenshot", "menu", "x.png", "--bogus"}, "--bogus"},
  };
  for (const auto& caso : casos) {
    if (!fs::exists(build / caso.programa)) continue;  // a build without that program
    PastaTemporaria pasta;
    const std::string nome = fs::path(caso.programa).filename();
    fs::copy_file(build / caso.programa, pasta / nome);
    const int status = AguardaFimPrograma(IniciaExecutavel(pasta / nome, caso.argumentos, pasta / "saida.txt", inicio));
    const std::string saida = LeArquivo(pasta / "saida.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << nome << ": " << status << "\n" << saida;
    EXPECT_NE(saida.find(nome + ": opção desconhecida: [" + caso.recusada + "] (as opções: " + nome + " --help)\n"),
              std::string::npos)
        << saida;
    EXPECT_FALSE(fs::exists(pasta / "Log")) << nome;
  }
}

}  // namespace
