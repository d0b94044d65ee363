// The movement screen over fixture rows of the work table, and over a
// database that went away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>

#include "MonitorTeste.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "monitor/uConsultaMovimentacao.h"
#include "monitor/uRimuMovientacao.h"

using namespace tezmo::test;

namespace {

// Each test writes rows straight into the table with SQL, builds the screen and calls
// tmrMovimentoTimer() by hand, so a tick happens exactly when the test wants one and nothing waits
// for a real timer.
class MovimentacaoTeste : public ::testing::Test {
 protected:
  InstalacaoMonitor instalacao;

  // A fatal failure while opening the configuration becomes a fatal failure of SetUp, and gtest
  // then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao()); }

  // Only the kind, the situation and the XML vary; `sequencia` also serves as ID_ENVIO. The texts
  // go into the statement unescaped, so neither `tipoKind` nor `xml` may hold a single quote.
  void Insere(int sequencia, const std::string& tipoKind, int situacao, const std::string& xml = "") {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, ID_ENVIO, CHAVE_NFE, EMITENTE, DATA_HORA,"
        " CODIGO_STATUS, DESCR_STATUS, SITUACAO, XML_ENVIADO, ID_SERVER, ID_INSTANCIA) values (" +
        std::to_string(sequencia) + ", 1, '" + tipoKind + "', " + std::to_string(sequencia) +
        ", '35241212345678000195550010000012341102030408', '01234567000195', '2024-12-10 10:15:31', 103,"
        " 'Lote recebido com sucesso', " + std::to_string(situacao) + ", '" + xml + "', 'ERP01', 'MATRIZ')");
  }

  // Reads the display role, which is the text the grid paints, so the masks and labels are checked
  // as the operator sees them.
  static std::string Celula(const RowSetModel& modelo, int linha, int coluna) {
    return modelo.data(modelo.index(linha, coluna)).toString().toStdString();
  }
};

// The characters of a UTF-8 text, as the grid shows them.
std::size_t Caracteres(const std::string& texto) {
  // QString counts UTF-16 units where std::string counts bytes: "Operação" is 8 here but 10 in
  // UTF-8.
  return static_cast<std::size_t>(QString::fromStdString(texto).size());
}

std::string Evento(const std::string& tipo) {
  return std::string("<envEvento><evento><infEvento><tpEvento>") + tipo + "</tpEvento></infEvento></evento></envEvento>";
}

}  // namespace

TEST(RotuloTipoKind, LabelsEachKindAndEventSuffix) {
  // A kind without a label comes back as it is, and the match is case-sensitive: "envio" stays
  // "envio". The XML matters for EVENTO, where an unlisted tpEvento or none at all leaves
  // "Eventos" without a suffix.
  const struct {
    const char* tipoKind;
    std::string xml;
    const char* rotulo;
  } casos[] = {
      {"ENVIO", "", "Autorização de uso"},
      {"CANCELAMENTO", "", "Cancelamento"},
      {"INUTILIZACAO", "", "Inutilização"},
      {"AQUISICAO", "", "Envio de Email"},
      {"CONSULTA", "", "Consulta"},
      {"IMPRESSAO", "", "Impressão"},
      {"CANCINUT", "", "Cancelamento/Inutilização"},
      {"DESCONHECIDO", "", "DESCONHECIDO"},
      {"OUTRO", "", "OUTRO"},
      {"envio", "", "envio"},
      {"EVENTO", Evento("110111"), "Eventos-Cancelamento"},
      {"EVENTO", Evento("110110"), "Eventos-Carta de Correção"},
      {"EVENTO", Evento("210200"), "Eventos-Confirmação da Operação"},
      {"EVENTO", Evento("210210"), "Eventos-Ciência da Operação"},
      {"EVENTO", Evento("210240"), "Eventos-Operação não Realizada"},
      {"EVENTO", Evento("210220"), "Eventos-Desconhecimento da Operação"},
      {"EVENTO", Evento("999999"), "Eventos"},
      {"EVENTO", "<envEvento/>", "Eventos"},
  };
  for (const auto& caso : casos) EXPECT_EQ(RotuloTipoKind(caso.tipoKind, caso.xml), caso.rotulo) << caso.tipoKind;
}

// The grid shows a label whole only up to its width: every request kind's
// and every event type's label fits, so none is shown cut.
TEST(RotuloTipoKind, EveryKindsAndEventTypesLabelFitsTheTypeColumn) {
  // Walks the program's own tables instead of a list kept here, so a kind or event type added
  // there is measured without touching this test.
  for (const TDescritorTipoRequisicao& tipo : DescritoresTipoRequisicao())
    EXPECT_LE(Caracteres(RotuloTipoKind(tipo.tipoKind, "")), kLarguraTipoMovimentacao)
        << "the label of " << tipo.tipoKind << " is cut in the movement grid's type column ("
        << kLarguraTipoMovimentacao << " characters, monitor/uConsultaMovimentacao.h): shorten `rotulo` in "
        << "foundation/requisicao/uDescritorTipoRequisicao.cpp";
  for (const TTipoEvento& tipo : TiposEvento()) {
    // The limit holds for the composed label. "Eventos-" takes 8 characters, which leaves the
    // event's own `rotulo` the column width less 8.
    const std::string rotulo = RotuloTipoKind(kTipoKindEvento, Evento(tipo.tpEvento));
    EXPECT_LE(Caracteres(rotulo), kLarguraTipoMovimentacao)
        << "\"" << rotulo << "\" of event type " << tipo.tpEvento << " is cut in the movement grid's type column ("
        << kLarguraTipoMovimentacao << " characters with \"Eventos-\", monitor/uConsultaMovimentacao.h): shorten "
        << "its `rotulo` in foundation/requisicao/uTiposEvento.cpp";
  }
}

// Of the seven rows, 1, 6 and 7 are shown, with situations 0, 2 and 8. Situations 1 and 9 drop
// rows 2 and 3, and CANCINUT drops rows 4 and 5 whatever their situation.
TEST_F(MovimentacaoTeste, ShowsUnfinishedRequestsButNotTakenDoneOrCancelOrVoid) {
  Insere(1, "ENVIO", 0);
  Insere(2, "ENVIO", 1);
  Insere(3, "ENVIO", 9);
  Insere(4, "CANCINUT", 0);
  Insere(5, "CANCINUT", 2);
  Insere(6, "EVENTO", 2, Evento("210220"));
  Insere(7, "AQUISICAO", 8);

  TfrmRimuMovientacao tela;
  EXPECT_EQ(tela.cdsMovimentacao().rowCount(), 0) << "nothing before the first tick";
  tela.tmrMovimentoTimer();
  // A reference to the screen's own model: the later ticks refill it, so the same variable shows
  // each new load.
  const RowSetModel& modelo = tela.cdsMovimentacao();
  ASSERT_EQ(modelo.rowCount(), 3);
  EXPECT_EQ(Celula(modelo, 0, kColunaTipo), "Autorização de uso");
  EXPECT_EQ(Celula(modelo, 1, kColunaTipo), "Eventos-Desconhecimento da Operação");
  // The longest label fills the column exactly: 8 characters of "Eventos-" plus 27 of
  // "Desconhecimento da Operação" make 35. Changing the width constant in either direction breaks
  // this line.
  EXPECT_EQ(Caracteres(Celula(modelo, 1, kColunaTipo)), kLarguraTipoMovimentacao);
  EXPECT_EQ(Celula(modelo, 2, kColunaTipo), "Envio de Email");
  // The instance column shows ID_SERVER and the base column shows ID_INSTANCIA, which is easy to
  // swap when reading the column names.
  EXPECT_EQ(Celula(modelo, 0, kColunaInstancia), "ERP01");
  EXPECT_EQ(Celula(modelo, 0, kColunaBase), "MATRIZ");
  // Key and CNPJ in the masks the other screens show.
  EXPECT_EQ(Celula(modelo, 0, kColunaChave), "35.2412.12345678000195.55.001.000001234.1.10203040.8");
  EXPECT_EQ(Celula(modelo, 0, kColunaEmitente), "01.234.567/0001-95");
  EXPECT_EQ(Celula(modelo, 0, kColunaDataHora), "10/12/2024 10:15:31");
  EXPECT_EQ(Celula(modelo, 0, kColunaStatus), "103");
  EXPECT_EQ(Celula(modelo, 0, kColunaDescricao), "Lote recebido com sucesso");
  // The situation is still a column of the model; the grid merely hides it.
  EXPECT_TRUE(tela.grdCadastro().isColumnHidden(kColunaSituacao));
  EXPECT_EQ(modelo.headerData(kColunaTipo, Qt::Horizontal).toString().toStdString(), "Tipo");

  // A request without a result yet says so rather than a bare 0.
  instalacao.Executa("update QZEV_REQANDAMENTO set CODIGO_STATUS = 0 where SEQUENCIA = 7");
  tela.tmrMovimentoTimer();
  EXPECT_EQ(Celula(modelo, 2, kColunaStatus), "Aguardando");

  // The next tick shows the table as it is then.
  instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 9 where SEQUENCIA = 1");
  Insere(8, "INUTILIZACAO", 0);
  tela.tmrMovimentoTimer();
  // Row 1 leaves with situation 9 and row 8 enters with 0, so the count stays 3. The rows are now
  // 6, 7 and 8, which puts the new one at index 2.
  ASSERT_EQ(modelo.rowCount(), 3);
  EXPECT_EQ(Celula(modelo, 2, kColunaTipo), "Inutilização");
}

TEST_F(MovimentacaoTeste, ALostDatabaseBlanksTheGridAndLogsOneLinePerTick) {
  Insere(1, "ENVIO", 0);
  TfrmRimuMovientacao tela;
  tela.tmrMovimentoTimer();
  // The grid must hold a row first, or the zero counts below would not show that a failed tick
  // clears it.
  ASSERT_EQ(tela.cdsMovimentacao().rowCount(), 1);

  // Without the table the query fails while the connection is still open; further down the
  // connection itself is closed. Both must end in an empty grid, not in stale rows.
  instalacao.Executa("drop table QZEV_REQANDAMENTO");
  tela.tmrMovimentoTimer();
  EXPECT_EQ(tela.cdsMovimentacao().rowCount(), 0);
  tela.tmrMovimentoTimer();
  // The count runs over the whole log: two failed ticks give 2, and the tick after the closing
  // makes it 3.
  EXPECT_EQ(Ocorrencias(TextoLog(), "Falha de execução: ["), 2);

  ConfiguracaoNFe->BancoSrv().Fechar();
  tela.tmrMovimentoTimer();
  EXPECT_EQ(tela.cdsMovimentacao().rowCount(), 0);
  EXPECT_EQ(Ocorrencias(TextoLog(), "Falha de execução: ["), 3);
}

// An empty table and a failed query both give zero rows; the empty log is what tells them apart.
TEST_F(MovimentacaoTeste, AnEmptyTableShowsAnEmptyGrid) {
  TfrmRimuMovientacao tela;
  tela.tmrMovimentoTimer();
  EXPECT_EQ(tela.cdsMovimentacao().rowCount(), 0);
  EXPECT_EQ(TextoLog(), "");
}

// A description its column cuts shows whole in the cell's tool tip; a cell
// that shows its whole text has none. The columns stay as they are.
TEST_F(MovimentacaoTeste, ACutDescriptionShowsWholeInItsToolTip) {
  Insere(1, "ENVIO", 0);
  const std::string longa =
      "Rejeicao: Informado CST/CSOSN incompativel com o regime tributario do emitente da NF-e em questao";
  // No where clause is needed, as the table holds just this one row.
  instalacao.Executa("update QZEV_REQANDAMENTO set DESCR_STATUS = '" + longa + "'");
  TfrmRimuMovientacao tela;
  // The screen needs a size and must be shown before the cells have the rectangles that the tool
  // tip lookup below relies on.
  tela.resize(1000, 400);
  tela.show();
  tela.tmrMovimentoTimer();
  QTableView& grade = tela.grdCadastro();
  // Sends the viewport the event that hovering over the centre of the cell in row 0 would cause.
  // sendEvent returns after the event is handled, so the tip can be read at once; no visible tip
  // gives an empty string.
  const auto dica = [&grade](int coluna) {
    const QRect celula = grade.visualRect(grade.model()->index(0, coluna));
    QHelpEvent ajuda(QEvent::ToolTip, celula.center(), grade.viewport()->mapToGlobal(celula.center()));
    QApplication::sendEvent(grade.viewport(), &ajuda);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  // Precondition of the test: the column really is narrower than the text, otherwise a missing tip
  // would be correct.
  ASSERT_LT(grade.columnWidth(kColunaDescricao), grade.fontMetrics().horizontalAdvance(QString::fromStdString(longa)));
  // The cell without a tip comes first, because `dica` would also read a tip still visible from an
  // earlier call.
  EXPECT_EQ(dica(kColunaStatus), "");
  EXPECT_EQ(dica(kColunaDescricao), longa);
}
