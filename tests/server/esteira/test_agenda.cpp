// The queue through which background threads hand work to the main thread:
// its calls take turns with the request passes and with each other, however
// the main loop reaches its pumps.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ServidorTeste.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/udmPexoServicos.h"

using namespace tezmo::test;

namespace {

TEST(FilaPrincipal, CallsWaitWhileARequestPassRunsAndNeverRunInsideEachOther) {
  TAgendadorTeste agendador;
  TFilaPrincipal& fila = agendador.Fila();
  std::vector<std::string> ordem;
  std::thread primeira([&] {
    fila.ExecutaEAguarda([&] {
      ordem.push_back("primeira: início");
      EXPECT_TRUE(fila.Executando());
      EXPECT_EQ(fila.Drena(), 0);  // a pump inside the call runs nothing
      ordem.push_back("primeira: fim");
    });
  });
  fila.AguardaPendentes(1);
  std::thread segunda([&] { fila.ExecutaEAguarda([&] { ordem.push_back("segunda"); }); });
  fila.AguardaPendentes(2);

  ProcessandoVerificacao = true;
  EXPECT_EQ(fila.Drena(), 0);
  EXPECT_EQ(fila.Pendentes(), 2u);
  EXPECT_TRUE(ordem.empty());
  ProcessandoVerificacao = false;
  EXPECT_EQ(fila.Drena(), 2);
  primeira.join();
  segunda.join();
  EXPECT_EQ(ordem, (std::vector<std::string>{"primeira: início", "primeira: fim", "segunda"}));
  EXPECT_FALSE(fila.Executando());
}

TEST(FilaPrincipal, NoRequestTickStartsInsideAHandedCall) {
  TInstalacaoTeste instalacao;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, agendador, ambiente, TCatalogoPexo{});
  menu.FormShow({});
  saida.eventos.clear();
  std::thread tarefa([&] {
    agendador.Fila().ExecutaEAguarda([&] { menu.Principal().tmProcessaRequisicaoTimer(); });
  });
  agendador.Fila().AguardaPendentes(1);
  EXPECT_EQ(agendador.Fila().Drena(), 1);
  tarefa.join();
  EXPECT_FALSE(saida.Contem("Verificando requisição"));
  menu.Principal().tmProcessaRequisicaoTimer();  // outside it, the tick runs
  EXPECT_TRUE(saida.Contem("Verificando requisição"));
}

}  // namespace

namespace {

// The program's own waiter: it sleeps the designed pauses (7 s before an
// authorisation) unless a stop was asked, which ends them at once, so a
// SIGTERM never waits for a pause before the request is left for the next
// start.
TEST(Agendador, AStopEndsTheDesignedPauses) {
  class TAgendadorDoPrograma : public TAgendador {
   public:
    std::unique_ptr<TTemporizador> CriaTemporizador() override { return std::make_unique<TTemporizadorTeste>(); }
    void ProcessaMensagens() override {}
  } agendador;
  agendador.PedeParada();
  agendador.Aguarda(10 * 60 * 1000);  // ten minutes: the test would hang
  EXPECT_TRUE(agendador.ParadaPedida());
  PermiteChamadasHttp();  // the next tests' calls

  // Asked while the pause sleeps (from another thread, as a signal comes),
  // the stop wakes it: the pause does not wait to look again.
  TAgendadorDoPrograma outro;
  std::thread parada([&] { outro.PedeParada(); });
  outro.Aguarda(10 * 60 * 1000);
  parada.join();
  EXPECT_TRUE(outro.ParadaPedida());
  PermiteChamadasHttp();
}

}  // namespace
