// Two server programs on one configuration database: the second refuses
// to start, naming the first, with a status of its own; once the first is
// killed (kill -9: it gives nothing up) a new one takes the database over
// without anyone's help and serves; a server that ends gives it up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ProgramaTeste.h"
#include "ServidorTeste.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

class DoisServidores : public ::testing::Test, public TInstalacaoComAlfa {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ProgramaServidor())) << "server program not built: " << ProgramaServidor();
  }
  void TearDown() override {
    for (const pid_t pid : iniciados)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }

  // Another server program started from the same folder (the first one's
  // copy: a running program's file cannot be written over), its output to
  // `saida` there.
  pid_t Inicia(const std::string& saida) {
    const pid_t pid = iniciados.empty()
                          ? IniciaPrograma(instalacao)
                          : IniciaExecutavel(instalacao.Pasta() + "/TezmoNFeServer",
                                             TInicioPrograma{}.argumentos, instalacao.Pasta() + "/" + saida, {});
    iniciados.push_back(pid);
    return pid;
  }
  std::string Saida(const std::string& nome) const { return LeArquivo(instalacao.Pasta() + "/" + nome); }
  // The process the database's hold names (0: released, -1: no hold yet).
  long long Detentor() {
    const std::string processo = instalacao.Valor("select PROCESSO from QZEV_SERVIDOR where ID_SERVIDOR = 1");
    return processo.empty() ? -1 : std::stoll(processo);
  }
  static std::string Host() {
    char nome[256] = {};
    gethostname(nome, sizeof nome - 1);
    return nome;
  }

  std::vector<pid_t> iniciados;
};

}  // namespace

TEST_F(DoisServidores, TheSecondRefusesNamingTheFirstAndANewOneTakesOverAfterAKill) {
  const pid_t primeiro = Inicia("saida.txt");
  ASSERT_GT(primeiro, 0);
  ASSERT_TRUE(AguardaEstado([&] { return Detentor() == primeiro; })) << Saida("saida.txt");

  // The second one, "just to look", while the first serves.
  const pid_t segundo = Inicia("segundo.txt");
  const int status = AguardaFimPrograma(segundo);
  const std::string saida = Saida("segundo.txt");
  ASSERT_NE(status, -1) << "the second server did not end\n" << saida;
  ASSERT_TRUE(WIFEXITED(status)) << saida;
  EXPECT_EQ(WEXITSTATUS(status), 75) << saida;
  const std::string recusa = "Serviço não iniciado: outro servidor atende este banco de configuração - Host: [" +
                             Host() + "] - Processo: [" + std::to_string(primeiro) + "] - Desde: [";
  EXPECT_NE(saida.find(recusa), std::string::npos) << saida;
  EXPECT_NE(saida.find(" - Seção BANCO_SVR: Tipo=SQLITE, DataBase=" + instalacao.BancoConfiguracao()),
            std::string::npos)
      << saida;
  EXPECT_NE(saida.find("Servidor encerrado: inicialização automática sem serviço ativo (código de saída 75)"),
            std::string::npos)
      << saida;
  // It touched no request and left the hold alone.
  EXPECT_EQ(saida.find("Buscando novas requisições"), std::string::npos) << saida;
  EXPECT_EQ(Detentor(), primeiro);
  // Nor did it write the first one's queue into the shared daily log as
  // its own: its last lines are its refusal and its end.
  EXPECT_EQ(saida.find("Parada do servidor"), std::string::npos) << saida;
  EXPECT_EQ(instalacao.LogDoDia().find("Parada do servidor"), std::string::npos) << instalacao.LogDoDia();

  // The first dies without giving anything up; the next start takes over
  // at once (its process no longer runs on this host) and serves.
  kill(primeiro, SIGKILL);
  ASSERT_NE(AguardaFimPrograma(primeiro), -1);
  const pid_t terceiro = Inicia("terceiro.txt");
  ASSERT_TRUE(AguardaEstado([&] { return Detentor() == terceiro; })) << Saida("terceiro.txt");
  const std::int64_t idEnvio = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  ASSERT_TRUE(AguardaEstado([&] { return instalacao.StatusEntrada(idEnvio) == 7; })) << Saida("terceiro.txt");
  EXPECT_NE(Saida("terceiro.txt")
                .find("Banco de configuração assumido do servidor que parou sem encerrar - Host: [" + Host() +
                      "] - Processo: [" + std::to_string(primeiro) + "] - Desde: ["),
            std::string::npos)
      << Saida("terceiro.txt");
  EXPECT_NE(Saida("terceiro.txt").find("] - processo encerrado"), std::string::npos);

  // Stopped, it gives the database up: the next one takes it as free.
  kill(terceiro, SIGTERM);
  const int fim = AguardaFimPrograma(terceiro);
  EXPECT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0) << fim;
  EXPECT_EQ(Detentor(), 0);
  const pid_t quarto = Inicia("quarto.txt");
  ASSERT_TRUE(AguardaEstado([&] { return Detentor() == quarto; })) << Saida("quarto.txt");
  EXPECT_NE(instalacao.LogDoDia().find("Banco de configuração atendido por este servidor - Host: [" + Host() +
                                       "] - Processo: [" + std::to_string(quarto) + "]"),
            std::string::npos)
      << instalacao.LogDoDia();
  // Stopped once its main loop runs (its first tick).
  ASSERT_TRUE(AguardaEstado([&] { return Saida("quarto.txt").find("Verificando requisição") != std::string::npos; }));
  kill(quarto, SIGTERM);
  EXPECT_NE(AguardaFimPrograma(quarto), -1) << Saida("quarto.txt");
}

// A stop that comes during the start-up, before the main loop runs (the
// start-up's own pumps read it), ends the program as one during a tick
// does: status 0, the hold given up, nothing served.
TEST_F(DoisServidores, ASigtermDuringTheStartUpEndsTheServerWithTheStopsStatus) {
  // A first run brings the database's schema up to date.
  const pid_t anterior = Inicia("saida.txt");
  ASSERT_TRUE(AguardaEstado([&] { return Detentor() == anterior; })) << Saida("saida.txt");
  kill(anterior, SIGTERM);
  ASSERT_NE(AguardaFimPrograma(anterior), -1);
  // The test holds the database's write lock: the activation waits at
  // taking the hold, so the signal lands before the main loop.
  TConexao& banco = instalacao.Banco();
  banco.StartTransaction();
  banco.Executa("update QZEV_PARAMETROS set COD_PARAMETRO = COD_PARAMETRO");
  const pid_t servidor = Inicia("parada.txt");
  const bool esperando = AguardaEstado([&] { return Saida("parada.txt").find("Iniciando serviço") != std::string::npos; });
  kill(servidor, SIGTERM);
  banco.Rollback();
  ASSERT_TRUE(esperando) << Saida("parada.txt");
  const int status = AguardaFimPrograma(servidor);
  const std::string saida = Saida("parada.txt");
  ASSERT_NE(status, -1) << "the stop was lost: the server went on\n" << saida;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << saida;
  EXPECT_NE(saida.find("Servidor encerrado: sinal SIGTERM"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Verificando requisição"), std::string::npos) << saida;
  EXPECT_EQ(Detentor(), 0);
}
