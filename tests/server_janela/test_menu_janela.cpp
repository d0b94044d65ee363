// The server's main window: "Sair" ends the program, also before its main
// loop runs, and its end is the daily log's last line.

#include <gtest/gtest.h>

#include <QPushButton>

#include "TestSupport.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uDataHora.h"
#include "server/app/uPexoMenuJanela.h"
#include "server/esteira/uAmbienteServidor.h"

using namespace tezmo::test;

namespace {

TEST(MenuJanela, SairEndsTheProgramWithItsLastLine) {
  PastaProgramaTemporaria pasta;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TfrmPexoMenu janela(ambiente);
  QPushButton* sair = nullptr;
  for (QPushButton* botao : janela.findChildren<QPushButton*>())
    if (botao->text() == "Sair") sair = botao;
  ASSERT_NE(sair, nullptr);
  sair->click();
  EXPECT_TRUE(janela.Agendador().ParadaPedida());
  // No main loop runs here, as during the start-up: the end is kept for
  // main, and a later one (a failed activation's) does not replace it.
  EXPECT_TRUE(janela.EncerramentoPedido());
  janela.Encerra("inicialização automática sem serviço ativo (código de saída 75)", 75);
  EXPECT_EQ(janela.StatusEncerramento(), 0);
  janela.RegistraEncerramento();
  const std::string log = LeArquivo(NomeArquivoLog(Date()));
  EXPECT_NE(log.find("] -> Servidor encerrado: Sair\r\n"), std::string::npos) << log;
}

}  // namespace
