// The server program itself, started without a display on a program folder
// whose connection file names the embedded SQLite database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ProgramaTeste.h"
#include "ServidorTeste.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// An installation with one company whose certificate loads, so that "/auto"
// activates the service.
class Programa : public ::testing::Test, public TInstalacaoComAlfa {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ProgramaServidor())) << "server program not built: " << ProgramaServidor();
  }
};

// The inbox rows at `status` ("" while the database is busy).
std::string EntradasNoStatus(TInstalacaoTeste& instalacao, int status) {
  try {
    return instalacao.Valor("select count(*) from qzeventrada where STATUS = :S",
                            {{"S", TValor::Inteiro(status)}});
  } catch (const std::exception&) {
    return "";
  }
}

TEST_F(Programa, StartsOffscreenActivatesAndServesTicksUntilTerminated) {
  const std::int64_t consultaDest = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  const pid_t pid = IniciaPrograma(instalacao);
  ASSERT_GE(pid, 0);
  const bool serviu = AguardaEstado([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  const bool vivo = waitpid(pid, nullptr, WNOHANG) == 0;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);

  ASSERT_TRUE(serviu) << LeArquivo(instalacao.Pasta() + "/saida.txt");
  EXPECT_TRUE(vivo);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = instalacao.LogDoDia();
  std::size_t posicao = 0;
  for (const char* linha :
       {"Verificando versão do Banco...", "Versão atual do Banco: 2.00",
        "Atualizando versão do Banco para versão: 3.30", "Atualização realizada com sucesso!",
        "Inicialização automática ativada", "Iniciando serviço", "Iniciamendo Carregamento os certificados",
        "Server/Instância: [1/1]  - Empresa: Alfa - Certificado carregado - Validade: ",
        "Fim do Carregamento dos certificados", "Inicio - Listando impressoras disponíveis:",
        "Fim - Listando impressoras disponíveis:", "Buscando novas requisições recebida do ERP - INICIO",
        "Liberando memória... Total:["}) {
    posicao = log.find(linha, posicao);
    ASSERT_NE(posicao, std::string::npos) << linha << "\n" << log;
  }
  EXPECT_EQ(log.find(c.senha), std::string::npos);
  EXPECT_EQ(instalacao.StatusEntrada(consultaDest), 7);
  // The event log went to standard output, with its on-screen prefix.
  EXPECT_NE(LeArquivo(instalacao.Pasta() + "/saida.txt").find("-> Iniciando serviço"), std::string::npos);
}

// SIGTERM while the intake pass works through a long queue: the program ends
// after the row it is serving, the rows not yet taken stay in the inbox, and
// no later pass starts.
TEST_F(Programa, SigtermDuringALongPassEndsAfterTheRowBeingServed) {
  constexpr int kFila = 20000;
  instalacao.Executa(
      "insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA)"
      " with recursive n(i) as (select 1 union all select i + 1 from n where i < :N)"
      " select 0, '0000;1.01;CONSULTADEST', 0, '11222333000181@1@1' from n",
      {{"N", TValor::Inteiro(kFila)}});
  const pid_t pid = IniciaPrograma(instalacao);
  ASSERT_GE(pid, 0);
  const bool passando = AguardaEstado([&] {
    const std::string tomadas = EntradasNoStatus(instalacao, 7);
    return !tomadas.empty() && tomadas != "0";
  });
  kill(pid, SIGTERM);
  int status = 0;
  const bool terminou = AguardaEstado([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!terminou) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  ASSERT_TRUE(passando) << LeArquivo(instalacao.Pasta() + "/saida.txt");
  ASSERT_TRUE(terminou);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string restantes = EntradasNoStatus(instalacao, 0);
  ASSERT_FALSE(restantes.empty());
  EXPECT_GT(std::stoi(restantes), 0);
  EXPECT_EQ(std::stoi(restantes) + std::stoi(EntradasNoStatus(instalacao, 7)), kFila);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("Buscando novas requisições recebida do ERP - FIM"), std::string::npos) << log;
  EXPECT_EQ(log.find("Processando ENVIO ao SEFAZ - INICIO"), std::string::npos) << log;
}

}  // namespace
