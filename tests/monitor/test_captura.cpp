// The --screenshot option on a fixture database: each screen is written as
// a PNG of its first paint.
#include <gtest/gtest.h>

#include <QImage>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "monitor/uCapturaTela.h"

using namespace tezmo::test;

// Captures each named screen in turn from one prepared installation and checks that the call
// returns 0 and leaves a loadable image wider than 300 pixels. An unknown screen name must return
// 2, and the whole run must neither raise a notice nor start a program.
TEST(CapturaTela, WritesEveryScreenAsAPng) {
  InstalacaoMonitor instalacao;
  instalacao.GravaConexao(instalacao.banco);
  // Digits 7 to 20 of the key are 12345678000195, the same CNPJ as in EMITENTE.
  instalacao.Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, EMITENTE, DATA_HORA, SITUACAO,"
      " XML_ENVIADO, ID_SERVER, ID_INSTANCIA) values (1, 3, 'EVENTO', '35241212345678000195550010000012341102030408',"
      " '12345678000195', '2024-12-10 10:15:31', 0, '<envEvento><tpEvento>110110</tpEvento></envEvento>',"
      " 'ERP01', 'MATRIZ')");
  PrompterRoteiro prompter;
  LancadorFalso lancador;
  for (const char* tela : {"menu", "conexao", "movimentacao", "xml", "xml-dobrado", "andamento", "entrada", "converte", "emitidas"}) {
    const std::string png = instalacao / (std::string(tela) + ".png");
    ASSERT_EQ(CapturaTela(tela, png, prompter, lancador, instalacao.programa), 0) << tela;
    const QImage imagem(QString::fromStdString(png));
    // QImage is null when the file is missing or cannot be decoded, so this covers both.
    EXPECT_FALSE(imagem.isNull()) << tela;
    EXPECT_GT(imagem.width(), 300) << tela;
    // These globals outlive the call; dropping them keeps one screen's state out of the next
    // capture.
    ConfiguracaoNFe.reset();
    dmTezmoNFeConfiguracao.reset();
  }
  EXPECT_EQ(CapturaTela("nenhuma", instalacao / "x.png", prompter, lancador, instalacao.programa), 2);
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_TRUE(lancador.chamadas.empty());
}
