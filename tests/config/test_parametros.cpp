// The parameters screen: what it shows by the row, what a save writes.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "desktop/uAplicacaoDesktop.h"
#include "ConfigTeste.h"
#include "config/uSovekParametros.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"

using namespace tezmo::test;

namespace {

class ParametrosTeste : public TelaConfigTeste {
 protected:
  // Looks the screen up on each call, so it stays valid after a test rebuilds the window; Inicia
  // must have run first.
  TfrmSovekParametros& Tela() { return *janela->frmSovekParametros(); }
  // Reads the stored row through the installation, not the screen's model, so a check sees what
  // was written and not what the editors hold. The column name goes into the SQL as it is.
  std::string Parametro(const std::string& coluna) {
    return instalacao.Valor("select " + coluna + " from QZEV_PARAMETROS where COD_PARAMETRO = 0");
  }
};

}  // namespace

TEST_F(ParametrosTeste, TheZandorAddressShowsOnlyForTheIntegrationKindM) {
  // The kinds are SQL literals with their own quotes, so that null can stand among them. The
  // lower-case 'm' shows that the comparison is case-sensitive.
  const struct {
    const char* tipo;
    bool mostra;
  } casos[] = {{"'M'", true}, {"'D'", false}, {"null", false}, {"'m'", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tipo);
    Inicia();  // the schema gets TIPO_INTEGRACAO at the first start
    instalacao.Sql(std::string("update QZEV_PARAMETROS set TIPO_INTEGRACAO = ") + caso.tipo +
                   ", URL_ZANDOR = 'http://zandor.local:8080'");
    // The row was changed behind the open screen; only a new start is sure to load it.
    janela.reset();
    dmTezmoNFeConfiguracao.reset();
    ConfiguracaoNFe.reset();
    Inicia();
    // In Qt isVisible is true only if the parents are shown too, so the 'M' case also needs the
    // window itself on display.
    EXPECT_EQ(Tela().lblUrlZandor().isVisible(), caso.mostra);
    EXPECT_EQ(Tela().edtUrlZandor().isVisible(), caso.mostra);
    janela.reset();
    dmTezmoNFeConfiguracao.reset();
    ConfiguracaoNFe.reset();
  }
}

TEST_F(ParametrosTeste, TheBackupBoxEnablesTheTimesAndASaveWritesThem) {
  Inicia();
  EXPECT_FALSE(Tela().grpHorarios().isEnabled()) << "USA_PARADA_BACKUP is N";
  // One click does two things before any save: it enables the group of times and puts the row in
  // edit.
  Tela().DBCheckBox1().click();
  EXPECT_TRUE(Tela().grpHorarios().isEnabled());
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  Tela().edtInicio().setTime(QTime(22, 30));
  Tela().edtFim().setTime(QTime(23, 45));
  Tela().Navegador().actGravar().trigger();
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_EQ(Parametro("USA_PARADA_BACKUP"), "S");
  // Only hours and minutes are compared, whatever date the stored value carries; in this format nn
  // means minutes, as mm is the month.
  const TDateTime inicio = TValor::Texto(Parametro("HRA_INICIO_BACKUP")).AsDateTime();
  EXPECT_EQ(FormatDateTime("hh:nn", inicio), "22:30");
  EXPECT_EQ(Tela().edtFim().time(), QTime(23, 45));

  // Starts a second edit on top of the saved row, so that cancel has the "S" just written to go
  // back to.
  Tela().DBCheckBox1().click();
  EXPECT_FALSE(Tela().grpHorarios().isEnabled());
  Tela().Navegador().actCancelar().trigger();
  EXPECT_TRUE(Tela().DBCheckBox1().isChecked()) << "cancel restores the row as last saved";
  EXPECT_TRUE(Tela().grpHorarios().isEnabled());
}

TEST_F(ParametrosTeste, SlidersStayWithinFiveToTwentyAndDoNotRewriteValuesTheyCannotShow) {
  // One value above the range and one below, set before the start so that the screen loads them:
  // the sliders stop at 20 and 5 while the labels still say 30 and 3.
  instalacao.Sql("update QZEV_PARAMETROS set VAL_INTERVALO_VERIFICACAO = 30, QTD_TIME_OUT_WS = 3");
  Inicia();
  EXPECT_EQ(Tela().trbIntervalo().value(), 20);
  EXPECT_EQ(Tela().trbTimeOut().value(), 5);
  // beside each, the stored value with its unit
  EXPECT_EQ(Tela().lblIntervalo().text().toStdString(), "30 s");
  EXPECT_EQ(Tela().lblTimeOut().text().toStdString(), "3 tentativas");
  EXPECT_TRUE(Tela().lblIntervalo().isVisible());
  // another field is changed and saved: the two stored values stay
  Tela().DBCheckBox1().click();
  // This save would write 20 and 5 if the sliders' clamped positions had been passed on to the row
  // while loading.
  Tela().Navegador().actGravar().trigger();
  EXPECT_EQ(Parametro("VAL_INTERVALO_VERIFICACAO"), "30");
  EXPECT_EQ(Parametro("QTD_TIME_OUT_WS"), "3");

  // the operator moves them: they land inside the range
  Tela().trbIntervalo().triggerAction(QAbstractSlider::SliderToMaximum);
  // The sliders already stand at their ends, so these actions leave their values at 20 and 5 and
  // Qt emits no valueChanged. The row must still enter edit and take the new numbers, so the
  // screen has to respond to the action itself.
  Tela().trbIntervalo().triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Tela().trbTimeOut().triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  EXPECT_EQ(Tela().lblIntervalo().text().toStdString(), "20 s");
  EXPECT_EQ(Tela().lblTimeOut().text().toStdString(), "5 tentativas");
  Tela().Navegador().actGravar().trigger();
  EXPECT_EQ(Parametro("VAL_INTERVALO_VERIFICACAO"), "20");
  EXPECT_EQ(Parametro("QTD_TIME_OUT_WS"), "5");
}

// The operator reads Portuguese; the database's own message goes to the log.
TEST_F(ParametrosTeste, ARefusedSaveKeepsTheRowInEditAndLogsTheDatabasesMessage) {
  Inicia();
  // Refuses 11 alone, so the same row can be saved again with 12. The abort undoes the update and
  // its text becomes the database's error message.
  instalacao.Sql(
      "create trigger recusa before update on QZEV_PARAMETROS when NEW.QTD_TIME_OUT_WS = 11"
      " begin select raise(abort, 'tempo recusado'); end");
  Tela().trbTimeOut().triggerAction(QAbstractSlider::SliderSingleStepAdd);  // 10 -> 11
  Tela().Navegador().actGravar().trigger();
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].tipo, "avisa");
  EXPECT_EQ(prompter.avisos[0].texto, AvisoFalhaGravacao("Registro não gravado."));
  EXPECT_NE(LogDoDia().find("tempo recusado"), std::string::npos);
  // After the refusal the screen and the table differ: the operator's 11 stays in edit, while the
  // stored value is still 10.
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  EXPECT_EQ(Tela().trbTimeOut().value(), 11);
  EXPECT_EQ(Parametro("QTD_TIME_OUT_WS"), "10");

  // Goes on from the kept 11 without a cancel, which shows that a failed save does not block the
  // next one.
  Tela().trbTimeOut().triggerAction(QAbstractSlider::SliderSingleStepAdd);  // 12 is accepted
  Tela().Navegador().actGravar().trigger();
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);
  EXPECT_EQ(Parametro("QTD_TIME_OUT_WS"), "12");
}

TEST_F(ParametrosTeste, TheNavigatorOffersNoInsertNorDelete) {
  Inicia();
  EXPECT_FALSE(Tela().Navegador().actIncluir().isVisible());
  EXPECT_FALSE(Tela().Navegador().actExcluir().isVisible());
  // Edit is checked as well, to show that the two others are hidden one by one and not along with
  // the whole set. The row has to exist for the program to start, so deleting it here would shut
  // the operator out.
  EXPECT_TRUE(Tela().Navegador().actEditar().isVisible());
}
