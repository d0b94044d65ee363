#pragma once
// A test of the whole server over a catalogue of kinds the test chooses: the
// installation, the event log, the hand-played main loop and the service
// started on them.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ContextoTeste.h"
#include "ServidorTeste.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"

namespace tezmo::test {

class ServidorComCatalogo : public ::testing::Test {
 protected:
  void TearDown() override { Encerra(); }

  // Starts the server with the given catalogue, its event log emptied.
  void Inicia(TCatalogoPexo catalogo) {
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, std::move(catalogo));
    menu->FormShow({});
    saida.eventos.clear();
  }
  void Encerra() {
    menu.reset();
    ambiente.reset();
  }

  TInstalacaoTeste instalacao;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

}  // namespace tezmo::test
