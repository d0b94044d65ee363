// The web-service sets screen and the states screen.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "ConfigTeste.h"
#include "config/uSovekCadWebService.h"
#include "config/uSovekWebserviceUF.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"

using namespace tezmo::test;

namespace {

// Three sets, with codes 1 to 3. The tests count on them sitting in model rows 0 to 2. Set 2
// carries kind 9, which none of the screen's radio buttons stands for.
const char* const kConjuntos =
    "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_NFEAUTORIZACAO)"
    " values (1, 'SEFAZ SP', 0, 'https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx');"
    "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR) values (2, 'SVC-RS', 9);"
    "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR) values (3, 'Ambiente Nacional', 2);";

class WebServicesTeste : public TelaConfigTeste {
 protected:
  // The sets are inserted before Inicia(), so they are already in the database when a test opens
  // either screen.
  void SetUp() override {
    TelaConfigTeste::SetUp();
    instalacao.Sql(kConjuntos);
    Inicia();
  }
  // The click on the menu button comes first because the screen pointer is dereferenced unchecked.
  // Estados() works the same way.
  TfrmSovekCadWebService& Servicos() {
    janela->Botao(TfrmSovekMenu::btnWebServices).click();
    return *janela->frmSovekCadWebService();
  }
  TfrmSovekWebserviceUF& Estados() {
    janela->Botao(TfrmSovekMenu::btnEstados).click();
    return *janela->frmSovekWebserviceUF();
  }
  // Reads the column from the database and not from the screen's model, so an expectation on it
  // holds only once the edit was really saved. `coluna` goes into the SQL as it stands.
  std::string Servico(const std::string& coluna, int codigo) {
    return instalacao.Valor("select " + coluna + " from QZEV_WEBSERVICE where COD_WEBSERVICE = " +
                            std::to_string(codigo));
  }
};

}  // namespace

TEST_F(WebServicesTeste, TheRadioStoresTheKindsCodeAndAStrangeValueShowsNoneChosen) {
  TfrmSovekCadWebService& tela = Servicos();
  EXPECT_FALSE(tela.Navegador().actIncluir().isVisible());
  EXPECT_FALSE(tela.Navegador().actExcluir().isVisible());
  // Row 1 is set 2, whose kind is 9.
  ASSERT_TRUE(tela.SelecionaLinha(1));
  for (QAbstractButton* botao : tela.rdgTipoAutorizador().Botoes()) EXPECT_FALSE(botao->isChecked());

  // The stored kind starts at 9 and each case differs from the one before, so every click is a
  // real change that must put the model into edit.
  const struct {
    const char* item;
    const char* valor;
  } casos[] = {{"SVC RS", "7"}, {"Sefaz UF", "0"}, {"Sefaz Virtual", "1"}, {"Ambiente Nacional", "2"},
               {"SVC AN", "6"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.item);
    QAbstractButton* botao = nullptr;
    for (QAbstractButton* b : tela.rdgTipoAutorizador().Botoes())
      if (b->text() == QString::fromUtf8(caso.item)) botao = b;
    ASSERT_NE(botao, nullptr);
    botao->click();
    // Checked before the save: the click alone has to start the edit.
    EXPECT_EQ(tela.Modelo().State(), dsEdit);
    tela.Navegador().actGravar().trigger();
    EXPECT_EQ(Servico("TIPO_AUTORIZADOR", 2), caso.valor);
  }
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(WebServicesTeste, AddressesAreEditedPerEnvironmentAndTheFilterRowNarrowsTheGrid) {
  TfrmSovekCadWebService& tela = Servicos();
  ASSERT_EQ(tela.grdCadastro().model()->rowCount(), 3);
  // Typed in lower case, it still has to find "SEFAZ SP", the one description of the three that
  // contains it.
  tela.Filtro(1)->setText("sefaz");
  EXPECT_EQ(tela.grdCadastro().model()->rowCount(), 1);
  tela.Filtro(1)->clear();
  tela.Filtro(0)->setText("3");
  ASSERT_EQ(tela.grdCadastro().model()->rowCount(), 1);
  // Index (0, 0) belongs to the filtered grid, while LinhaAtual() counts in the whole model: the
  // grid's row 0 is set 3, at model row 2.
  tela.grdCadastro().setCurrentIndex(tela.grdCadastro().model()->index(0, 0));
  EXPECT_EQ(tela.Modelo().LinhaAtual(), 2) << "choosing a filtered row shows that set";
  // With the filter still on "3", set 1, chosen next, would not be in the grid.
  tela.Filtro(0)->clear();

  ASSERT_TRUE(tela.SelecionaLinha(0));
  QLineEdit* homologacao = tela.Editor("HOM_NFEAUTORIZACAO");
  QLineEdit* versao = tela.Editor("HOM_NFEAUTORIZACAO_VER");
  ASSERT_TRUE(homologacao && versao);
  EXPECT_EQ(tela.Editor("PRO_NFEAUTORIZACAO")->text().toStdString(),
            "https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
  // A Qt widget takes the keyboard focus only while it is visible, so the page is changed before
  // setFocus().
  tela.pgcAmbientes().setCurrentIndex(1);
  homologacao->setFocus();
  QTest::keyClicks(homologacao, "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
  QTest::keyClicks(versao, "4.00");
  tela.Navegador().actGravar().trigger();
  EXPECT_EQ(Servico("HOM_NFEAUTORIZACAO", 1), "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
  EXPECT_EQ(Servico("HOM_NFEAUTORIZACAO_VER", 1), "4.00");
  // Saving the addresses must leave the kind as it was inserted.
  EXPECT_EQ(Servico("TIPO_AUTORIZADOR", 1), "0");
  // Editors are found by the full column name; a name that has none gives a null pointer.
  EXPECT_EQ(tela.Editor("NFECONSULTACADASTRO"), nullptr);
  EXPECT_FALSE(tela.Modelo().flags(tela.Modelo().index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(tela.Modelo().flags(tela.Modelo().index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(WebServicesTeste, TheStatesGridStoresTheChosenSetsCodeAndKeepsCodeAndNameReadOnly) {
  TfrmSovekWebserviceUF& tela = Estados();
  EXPECT_FALSE(tela.Navegador().actIncluir().isVisible());
  EXPECT_FALSE(tela.Navegador().actExcluir().isVisible());
  CachedTableModel& modelo = tela.Modelo();
  ASSERT_EQ(modelo.rowCount(), 27);
  // Codes 11 to 17 fill rows 0 to 6 and 21 to 29 rows 7 to 15; 31, 32 and 33 follow, which leaves
  // row 19 for 35.
  const int sp = 19;  // 35, in code order
  ASSERT_EQ(modelo.data(modelo.index(sp, 0)).toString(), "35");
  EXPECT_FALSE(modelo.flags(modelo.index(sp, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(modelo.flags(modelo.index(sp, 1)) & Qt::ItemIsEditable);
  // The model itself must refuse the write, not only hide the editor through its flags; the name
  // read from the database at the end confirms it.
  EXPECT_FALSE(modelo.setData(modelo.index(sp, 1), "Outro"));

  const int manifestos = modelo.ColunaDoCampo("WS_EVENTOS");
  const QModelIndex celula = modelo.index(sp, manifestos);
  tela.grdCadastro().setCurrentIndex(celula);
  tela.grdCadastro().edit(celula);
  // indexWidget() may not return an editor that a delegate opened, so the combo is then looked for
  // among the grid's children.
  auto* lista = qobject_cast<ComboLookup*>(tela.grdCadastro().indexWidget(celula));
  if (!lista) lista = tela.grdCadastro().findChild<ComboLookup*>();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->count(), 3);
  lista->setCurrentIndex(lista->findText("Ambiente Nacional"));
  // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(), so
  // the test emits it to stand for that choice.
  emit lista->activated(lista->currentIndex());
  EXPECT_EQ(modelo.State(), dsEdit);
  tela.Navegador().actGravar().trigger();
  // The list shows descriptions but the column keeps the code: "Ambiente Nacional" is set 3.
  EXPECT_EQ(instalacao.Valor("select WS_EVENTOS from QZEV_ESTADOS where COD_UF = 35"), "3");
  EXPECT_EQ(instalacao.Valor("select WS_AUTORIZACAO from QZEV_ESTADOS where COD_UF = 35"), "<nulo>");
  EXPECT_EQ(instalacao.Valor("select DES_UF from QZEV_ESTADOS where COD_UF = 35"), "São Paulo");
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(WebServicesTeste, TheStatesGridShowsEveryStateNameWhole) {
  TfrmSovekWebserviceUF& tela = Estados();
  QTableView& grade = tela.grdCadastro();
  CachedTableModel& modelo = tela.Modelo();
  ASSERT_EQ(modelo.rowCount(), 27);
  const int largura = grade.columnWidth(1);
  // One width serves the whole column, so the longest name decides; the name is printed with a
  // failure to show which one was cut.
  for (int linha = 0; linha < modelo.rowCount(); ++linha) {
    const QString estado = modelo.data(modelo.index(linha, 1)).toString();
    EXPECT_LE(grade.fontMetrics().horizontalAdvance(estado) + 6, largura) << estado.toStdString();
  }
}
