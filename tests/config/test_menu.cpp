// Start-up of the configuration program: the schema upgrade and its log
// lines, the parameter row and the caption, the screens brought to the front.
#include <QDialog>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "ConfigTeste.h"
#include "config/uSovekParametros.h"
#include "config/uSovekEmpresas.h"

using namespace tezmo::test;

namespace {

// Adds nothing to the shared fixture; the separate name groups these tests as their own suite.
class MenuTeste : public TelaConfigTeste {};

// Counts matches by searching again from one character past the last hit, so overlapping ones
// count too: "aa" in "aaa" gives 2. The search text must not be empty, or every position would
// count as a match.
int Ocorrencias(const std::string& texto, const std::string& trecho) {
  int n = 0;
  for (auto pos = texto.find(trecho); pos != std::string::npos; pos = texto.find(trecho, pos + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(MenuTeste, UpgradesAnOldSchemaOnceAndShowsTheParametersWithTheCompanyInTheCaption) {
  instalacao.Sql("update QZEV_PARAMETROS set DES_EMPRESA = 'Comercial Andorinha Ltda'");
  Inicia();
  std::string log = LogDoDia();
  EXPECT_NE(log.find("Verificando versão do Banco..."), std::string::npos);
  EXPECT_NE(log.find("Versão atual do Banco: 2.00"), std::string::npos);
  EXPECT_NE(log.find("Atualizando versão do Banco para versão: 3.30"), std::string::npos);
  EXPECT_NE(log.find("Atualização realizada com sucesso!"), std::string::npos);
  // 3.3 has no exact binary form, so the version is compared with a tolerance.
  EXPECT_NEAR(ConfiguracaoNFe->VersaoBanco(), 3.3, 1e-9);
  EXPECT_EQ(janela->windowTitle().toStdString(), "Vorquel Tezmo NFe Config - Comercial Andorinha Ltda");
  ASSERT_NE(janela->frmSovekParametros(), nullptr);
  EXPECT_EQ(janela->TelaAtual(), janela->frmSovekParametros());
  EXPECT_TRUE(prompter.avisos.empty());
  // Stands in for closing the program: the window goes first, then the two globals. The
  // installation stays, so the second start meets the upgraded database and adds to the same day's
  // log.
  janela.reset();
  ConfiguracaoNFe.reset();
  dmTezmoNFeConfiguracao.reset();

  Inicia();
  log = LogDoDia();
  // The log now holds both starts: two checks, but a single upgrade line, left by the first one.
  EXPECT_EQ(Ocorrencias(log, "Verificando versão do Banco..."), 2);
  EXPECT_NE(log.find("Versão atual do Banco: 3.30"), std::string::npos);
  EXPECT_EQ(Ocorrencias(log, "Atualizando versão do Banco"), 1) << "an up-to-date schema is left alone";
}

TEST_F(MenuTeste, AnEmptyCompanyNameLeavesTheCaptionAtTheProgramsName) {
  Inicia();
  EXPECT_EQ(janela->windowTitle().toStdString(), "Vorquel Tezmo NFe Config");
}

TEST_F(MenuTeste, WithoutTheParameterRowItSaysSoAndEnds) {
  instalacao.Sql("delete from QZEV_PARAMETROS");
  // Built directly instead of through Inicia, because FormShow is expected to return false here
  // and that result is what the test checks.
  TfrmSovekMenu menu(prompter, relogio);
  EXPECT_FALSE(menu.FormShow());
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0], (Aviso{"avisa", "Parâmetros do sistema não encontrados."}));
  EXPECT_EQ(menu.TelaAtual(), nullptr);
}

TEST_F(MenuTeste, ADatabaseThatDoesNotOpenIsReportedAndEnds) {
  // SQLite creates a missing database file but not a missing directory, so this path is certain to
  // fail on opening.
  instalacao.GravaConexaoSqlite(instalacao / "nao-existe/configuracao.db");
  TfrmSovekMenu menu(prompter, relogio);
  EXPECT_FALSE(menu.FormShow());
  ASSERT_EQ(prompter.avisos.size(), 1u);
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(prompter.avisos[0].texto.rfind("Erro ao abrir conexão com banco de configuração: ", 0), 0u)
      << prompter.avisos[0].texto;
}

TEST_F(MenuTeste, WithoutTheConnectionFileACancelledDialogEndsWithoutConnecting) {
  std::remove((instalacao / "TezmoNFeConexao.dat").c_str());
  TfrmSovekMenu menu(prompter, relogio);
  // Must be queued before FormShow, which blocks while the modal dialog is open. The zero timer
  // fires inside the dialog's own event loop and rejects it; without it the test would hang there.
  QTimer::singleShot(0, [] {
    if (auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialogo->reject();
  });
  EXPECT_FALSE(menu.FormShow());
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0], (Aviso{"informa", "Configuração de conexão não foi realizada."}));
  EXPECT_FALSE(ConfiguracaoNFe->BancoSrv().Conectado());
}

TEST_F(MenuTeste, AMenuButtonBringsBackTheSameScreenWithItsUnsavedEdits) {
  Inicia();
  janela->Botao(TfrmSovekMenu::btnEmpresa).click();
  // Kept so that the second click can be shown to return this very object, not a new screen.
  TfrmSovekEmpresas* empresas = janela->frmSovekEmpresas();
  ASSERT_NE(empresas, nullptr);
  EXPECT_EQ(janela->TelaAtual(), empresas);
  // Puts the row in edit without saving; dsEdit after the round trip shows that switching screens
  // neither posts, cancels nor reloads.
  janela->frmSovekParametros()->Modelo().Edita();
  janela->Botao(TfrmSovekMenu::btnParametros).click();
  EXPECT_EQ(janela->TelaAtual(), janela->frmSovekParametros());
  EXPECT_EQ(janela->frmSovekParametros()->Modelo().State(), dsEdit);
  janela->Botao(TfrmSovekMenu::btnEmpresa).click();
  EXPECT_EQ(janela->frmSovekEmpresas(), empresas);
  // The cast relies on the button values running from 0 to kBotoes - 1.
  for (int i = 0; i < TfrmSovekMenu::kBotoes; ++i) {
    EXPECT_EQ(janela->Botao(static_cast<TfrmSovekMenu::TBotao>(i)).size(), QSize(177, 41));
  }
}

TEST_F(MenuTeste, TheStatusBarNamesTheOpenScreen) {
  Inicia();
  const struct {
    TfrmSovekMenu::TBotao botao;
    const char* status;
  } casos[] = {
      {TfrmSovekMenu::btnEmpresa, "Cadastro de empresas emissoras de NFe"},
      {TfrmSovekMenu::btnWebServices, "Cadastro dos Webservices Disponíveis"},
      {TfrmSovekMenu::btnEstados, "Configura o uso dos Webservices pelos estados"},
      {TfrmSovekMenu::btnParametros, "Cadastro de parâmetros gerais"},
  };
  // The parameters screen is the one open after the start, so its case comes last, when the
  // message has to change back from another screen's.
  for (const auto& c : casos) {
    janela->Botao(c.botao).click();
    EXPECT_EQ(janela->statusBar()->currentMessage().toStdString(), c.status);
  }
}
