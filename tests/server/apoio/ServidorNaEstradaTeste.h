#pragma once
// The whole server over the emission road's installation and stand-ins
// (TEstradaEnvio), its main loop played by the test: the event log, the
// scheduler, the program's environment and the service, made in that order
// and ended in the other. `TAgendadorDoTeste` is TAgendadorTeste (the test
// sets its time between ticks) or TAgendadorDeRelogio (the test's own
// thread moves it while a tick waits in a call).

#include "EstradaEnvioTeste.h"
#include "ServidorTeste.h"
#include "foundation/texto/uContextoPrograma.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoMenu.h"

namespace tezmo::test {

template <class TAgendadorDoTeste = TAgendadorTeste>
struct TServidorNaEstrada {
  TEstradaEnvio estrada;
  TSaidaEventosTeste saida;
  TAgendadorDoTeste agendador;
  TAmbienteServidor ambiente{TContextoPrograma::Atual()};
  TPexoMenu menu{saida, agendador, ambiente};
};

}  // namespace tezmo::test
