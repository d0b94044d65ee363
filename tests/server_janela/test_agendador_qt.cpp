// The server's main loop on Qt: a call handed over while a request pass
// runs waits for the pass, and runs without anything else asking for it
// once the pass is over.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <atomic>
#include <thread>

#include "server/app/uAgendadorQt.h"
#include "server/esteira/udmPexoServicos.h"

namespace {

// Lets the main loop run for `milissegundos`, or until `pronto` holds.
template <class TPronto>
void RodaLaco(int milissegundos, TPronto pronto) {
  QDeadlineTimer prazo(milissegundos);
  while (!prazo.hasExpired() && !pronto()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(AgendadorQt, CallHeldByARequestPassRunsWhenThePassEnds) {
  QObject contexto;
  TAgendadorQt agendador(&contexto);
  std::atomic<bool> executou{false};
  ProcessandoVerificacao = true;  // a pass runs; its event log pumps
  std::thread tarefa([&] { agendador.Fila().ExecutaEAguarda([&] { executou = true; }); });
  agendador.Fila().AguardaPendentes(1);
  RodaLaco(600, [&] { return executou.load(); });
  EXPECT_FALSE(executou);

  ProcessandoVerificacao = false;
  RodaLaco(5000, [&] { return executou.load(); });
  EXPECT_TRUE(executou);
  tarefa.join();
}

}  // namespace
