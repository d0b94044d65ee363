// The server program itself answered by SEFAZ's address with a compact
// answer under the byte bound that would be a tree of gigabytes: millions
// of empty elements beside a valid answer. Under a data bound as the
// service's MemoryMax gives it, the program lives on: the answer is read no
// further than SEFAZ's answers go, the request waits as one whose answer
// was lost (it may have reached SEFAZ), and the next request is served.
// The distribution's own answer is MonitorDFe's (tests/server/esteira).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "EstradaEnvioTeste.h"
#include "FakeSefaz.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

using namespace tezmo::test;

namespace {

constexpr const char* kChaveConsultada = "35241212345678000195550010000012351000012354";

#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long long kLimiteDados = 0;  // the sanitizer reserves far more than it uses
#else
// Half the service's MemoryMax: the tree of the old reading took 2.8 GB.
constexpr unsigned long long kLimiteDados = 1ull << 30;
#endif

std::string Empresa() { return std::string(kCnpjEmpresa) + "@1@1"; }

std::string Consulta() { return "0000;4.00;CONSULTA\n1000;" + std::string(kChaveConsultada) + ";1\n1100;2\n10501;ERP\n"; }

TEST(ProgramaRespostaCompacta, MillionsOfEmptyElementsWaitAsAnUnansweredCallAndTheNextRequestIsServed) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  RespondeEventoCompacto(estrada);
  const std::int64_t carta = instalacao.InsereEntrada(CartaCorrecaoTeste().c_str(), Empresa());
  TInicioPrograma inicio;
  inicio.limiteDados = kLimiteDados;
  const pid_t pid = IniciaPrograma(instalacao, inicio);
  const auto saida = [&] { return LeArquivo(instalacao.Pasta() + "/saida.txt"); };
  const auto trabalho = [&](std::int64_t id, const std::string& colunas) {
    try {
      return instalacao.Valor("select " + colunas + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                              {{"ID", TValor::Inteiro(id)}});
    } catch (const std::exception&) {
      return std::string();  // the program holds the database busy
    }
  };
  const auto refusal = [&] { return instalacao.LogDoDia().find("XML com mais de 100.000 nós"); };
  ASSERT_TRUE(AguardaEstado([&] { return refusal() != std::string::npos; })) << saida();
  const std::int64_t consulta = instalacao.InsereEntrada(Consulta().c_str(), Empresa());
  const bool servida = AguardaEstado([&] { return trabalho(consulta, "SITUACAO") == "9"; });
  const long pico = PicoMemoriaProcessoMiB(pid);
  kill(pid, SIGTERM);
  const int fim = AguardaFimPrograma(pid);
  ASSERT_TRUE(servida) << saida();
  EXPECT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0) << fim;
  EXPECT_EQ(trabalho(consulta, "CODIGO_STATUS"), "217");

  // The event may be registered at SEFAZ: it waits for its next attempt,
  // which asks SEFAZ first, never refused, and says why.
  EXPECT_EQ(trabalho(carta, "SITUACAO || ' ' || CODIGO_STATUS"), "0 9013");
  EXPECT_NE(trabalho(carta, "DESCR_STATUS").find("Resposta SOAP inválida: XML com mais de 100.000 nós"),
            std::string::npos)
      << trabalho(carta, "DESCR_STATUS");
  EXPECT_TRUE(estrada.Linhas().empty()) << "nothing is answered to the ERP of the event yet";
  EXPECT_GT(pico, 0);
  EXPECT_LT(pico, 1024) << "MiB at the peak";
}

}  // namespace
