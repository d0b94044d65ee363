// The navigator over the configuration module's state set (cached updates
// saved after each post) on a real SQLite database: typing starts the edit,
// "Gravar" saves, "Cancelar" restores, a refused insert is warned and logged.
#include <gtest/gtest.h>

#include <QAction>
#include <QDataWidgetMapper>
#include <QLineEdit>
#include <QTest>

#include "PrompterRoteiro.h"
#include "TestSupport.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uCachedTableModel.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/texto/uCodePage.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Gives each test its own database file and a module opened on it. Members are initialised in
// declaration order, so pasta has to stay above banco, whose path is built from it.
class NavegacaoTeste : public ::testing::Test {
 protected:
  PastaProgramaTemporaria pasta;
  std::string banco = pasta / "configuracao.db";
  PrompterRoteiro prompter;
  std::unique_ptr<TdmTezmoNFeConfiguracao> modulo;

  // The order matters: the database is created before the connection opens it, and the module gets
  // that connection before its query is opened.
  void SetUp() override {
    CriaBaseConfiguracao(banco);
    ConfiguracaoNFe = std::make_unique<TConfigNFe>();
    ConfiguracaoNFe->BancoSrv().SetTipo(tbSQLite);
    ConfiguracaoNFe->BancoSrv().SetDataBase(banco);
    // A fatal failure here makes googletest skip the test body, though TearDown still runs;
    // resetting a null modulo does nothing.
    ASSERT_TRUE(ConfiguracaoNFe->BancoSrv().Abrir().sucesso);
    modulo = std::make_unique<TdmTezmoNFeConfiguracao>();
    modulo->ConfiguraConexao(ConfiguracaoNFe->BancoSrv().Conexao());
    modulo->qryWebserviceUF.Open();
  }
  // The module goes first, while the connection it uses and the folder still exist.
  void TearDown() override { modulo.reset(); }

  // Reads with a separate query, so the answer is what the database holds and not what the model
  // has cached. "<nenhum>" tells a missing row from an empty name.
  std::string DesUf(int codigo) {
    TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
    consulta.SQL().Add("select DES_UF from QZEV_ESTADOS where COD_UF = :COD");
    consulta.ParamByName("COD").SetAsInteger(codigo);
    consulta.Open();
    return consulta.Eof() ? "<nenhum>" : consulta.FieldByName("DES_UF").AsString();
  }
};

}  // namespace

TEST_F(NavegacaoTeste, TypingEditsGravarSavesAndCancelarRestores) {
  CachedTableModel modelo(modulo->qryWebserviceUF, {{"COD_UF", "Código"}, {"DES_UF", "Estado"}});
  modelo.Recarrega();
  ASSERT_EQ(modelo.rowCount(), 27);
  QLineEdit codigo, nome;
  QDataWidgetMapper mapeador;
  mapeador.setModel(&modelo);
  // The mapper's section numbers follow the model's column list: 0 is COD_UF and 1 is DES_UF.
  mapeador.addMapping(&codigo, 0);
  mapeador.addMapping(&nome, 1);
  BarraNavegacao barra(modelo, mapeador, prompter);
  // Registers the editor whose typing must move the model from browse to edit.
  barra.AcompanhaEditor(nome);
  mapeador.setCurrentIndex(0);
  const int uf = codigo.text().toInt();
  const std::string original = DesUf(uf);
  ASSERT_EQ(nome.text().toStdString(), original);
  EXPECT_TRUE(barra.actEditar().isEnabled());
  EXPECT_FALSE(barra.actGravar().isEnabled());

  // The cursor stands at the end of the loaded text, so the key is appended. Entering edit must
  // not refill the editor from the model, or this first key would be lost.
  QTest::keyClicks(&nome, "X");
  EXPECT_EQ(modelo.State(), dsEdit);
  EXPECT_EQ(nome.text().toStdString(), original + "X") << "what was typed stays";
  EXPECT_TRUE(barra.actGravar().isEnabled());
  EXPECT_TRUE(barra.actCancelar().isEnabled());
  EXPECT_FALSE(barra.actIncluir().isEnabled());
  barra.actGravar().trigger();
  EXPECT_EQ(modelo.State(), dsBrowse);
  // Read back from the database, which proves the change was saved and not just posted to the
  // cache.
  EXPECT_EQ(DesUf(uf), original + "X");
  EXPECT_EQ(modelo.data(modelo.index(0, 1)).toString().toStdString(), original + "X");

  QTest::keyClicks(&nome, "Y");
  // Cancelling goes back to the last saved text, which already ends in "X", not to the original.
  barra.actCancelar().trigger();
  EXPECT_EQ(modelo.State(), dsBrowse);
  EXPECT_EQ(nome.text().toStdString(), original + "X");
  EXPECT_EQ(DesUf(uf), original + "X");
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(NavegacaoTeste, ARefusedInsertIsWarnedLoggedAndCancelledAway) {
  CachedTableModel modelo(modulo->qryWebserviceUF, {{"COD_UF", "Código"}, {"DES_UF", "Estado"}});
  modelo.Recarrega();
  QLineEdit codigo, nome;
  QDataWidgetMapper mapeador;
  mapeador.setModel(&modelo);
  mapeador.addMapping(&codigo, 0);
  mapeador.addMapping(&nome, 1);
  BarraNavegacao barra(modelo, mapeador, prompter);
  mapeador.setCurrentIndex(0);
  // The code of an existing row, reused below to make the insert break the table's unique key.
  const std::string existente = codigo.text().toStdString();

  barra.actIncluir().trigger();
  EXPECT_EQ(modelo.State(), dsInsert);
  EXPECT_EQ(modelo.rowCount(), 28);
  codigo.setText(QString::fromStdString(existente));
  nome.setText("Duplicado");
  barra.actGravar().trigger();
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].tipo, "avisa");
  // In Portuguese to the operator; the database's words to the log.
  EXPECT_EQ(prompter.avisos[0].texto, AvisoFalhaGravacao("Registro não gravado."));
  // A refused save keeps the row open, so the operator can correct it or cancel.
  EXPECT_NE(modelo.State(), dsBrowse) << "the row stays in edit with what was typed";
  EXPECT_EQ(nome.text().toStdString(), "Duplicado");
  const std::string log = AnsiToUtf8(LeArquivo(NomeArquivoLog(Date())));
  EXPECT_NE(log.find("Registro não gravado: "), std::string::npos);
  // SQLite's own message for a repeated key contains this word.
  EXPECT_NE(log.find("UNIQUE"), std::string::npos) << log;

  barra.actCancelar().trigger();
  EXPECT_EQ(modelo.State(), dsBrowse);
  EXPECT_EQ(modelo.rowCount(), 27);
  // No change may stay pending in the cache after the cancel, since the row count alone would not
  // reveal one.
  EXPECT_EQ(modulo->qryWebserviceUF.ChangeCount(), 0);

  // A second insert on the same objects shows that the refusal left nothing behind: 27 rows plus
  // this one make 28.
  barra.actIncluir().trigger();
  codigo.setText("99");
  nome.setText("Exterior");
  barra.actGravar().trigger();
  EXPECT_EQ(modelo.State(), dsBrowse);
  EXPECT_EQ(DesUf(99), "Exterior");
  EXPECT_EQ(modelo.rowCount(), 28);
}
