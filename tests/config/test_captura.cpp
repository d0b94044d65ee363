// The --screenshot option: each screen written as a PNG of its first paint.
#include <QImage>

#include "ConfigTeste.h"
#include "config/uCapturaTelaConfig.h"

using namespace tezmo::test;

// Captures four screens in turn and checks that each PNG loads and is wider than 300 pixels. An
// unknown screen name must return 2, and no run may leave a notice in the prompter.
TEST(CapturaTelaConfig, WritesEveryScreenAsAPng) {
  InstalacaoConfig instalacao;
  instalacao.GravaConexaoSqlite(instalacao.banco);
  PrompterRoteiro prompter;
  RelogioFixo relogio;
  for (const char* tela : {"parametros", "empresas", "webservices", "estados"}) {
    const std::string png = instalacao / (std::string(tela) + ".png");
    ASSERT_EQ(CapturaTelaConfig(tela, png, prompter, relogio), 0) << tela;
    const QImage imagem(QString::fromStdString(png));
    EXPECT_FALSE(imagem.isNull()) << tela;
    EXPECT_GT(imagem.width(), 300) << tela;
    // Both globals are emptied so the next capture builds its own state.
    ConfiguracaoNFe.reset();
    dmTezmoNFeConfiguracao.reset();
  }
  EXPECT_EQ(CapturaTelaConfig("nenhuma", instalacao / "x.png", prompter, relogio), 2);
  EXPECT_TRUE(prompter.avisos.empty());
}
