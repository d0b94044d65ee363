// The main window's start-up and its menu, against a real SQLite
// configuration database; the connection dialog is answered through the
// modal widget it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <stdexcept>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "monitor/uRimuMenu.h"
#include "monitor/uRimuMovientacao.h"
#include "monitor/uTelaMonitor.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// Drives the main window through start-up, screen switching, failure and layout, with the
// prompter, launcher and counting screens recording what happened. Each test prepares the
// installation folder first, because FormShow reads the connection file there to choose between
// asking for a connection, starting an updater and opening the database. Once it is open, button
// clicks or MostraTela bring up the screens, and the tests read the counters, the notices and the
// log text. This screen counts how often it is shown and closed, and throws on showing when falha
// is set.
class TelaContadora : public TTelaMonitor {
 public:
  using TTelaMonitor::TTelaMonitor;
  int mostrada = 0;
  int fechada = 0;
  bool falha = false;
  void onShown() override {
    ++mostrada;
    if (falha) throw std::runtime_error("coluna LOGO inexistente");
  }
  void onClosed() override { ++fechada; }
};

// Answers the next modal dialog (the connection dialog) with `responde`.
void QuandoODialogoAbrir(std::function<void(TfrmTezmoNFeConfigConexao&)> responde) {
  // FormShow blocks while the modal dialog is open, so the answer has to be queued before that
  // call; the zero timer fires inside the dialog's own event loop. The callback is captured by
  // copy because this function has returned by then.
  QTimer::singleShot(0, [responde] {
    auto* dialogo = qobject_cast<TfrmTezmoNFeConfigConexao*>(QApplication::activeModalWidget());
    // Leaves only this lambda when another widget, or none, is modal; the test body goes on.
    ASSERT_NE(dialogo, nullptr);
    responde(*dialogo);
  });
}

class MenuTeste : public ::testing::Test {
 protected:
  // The window in each test is a local that receives the prompter and launcher, so it is destroyed
  // before these members.
  InstalacaoMonitor instalacao;
  PrompterRoteiro prompter;
  LancadorFalso lancador;
};

}  // namespace

TEST_F(MenuTeste, WithoutAConnectionFileCancellingTheDialogEndsWithoutConnecting) {
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  QuandoODialogoAbrir([](TfrmTezmoNFeConfigConexao& dialogo) { dialogo.close(); });
  // False tells the caller not to go on; the cancelled dialog leaves one notice and no open
  // database.
  EXPECT_FALSE(janela.FormShow());
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"informa", "Configuração de conexão não foi realizada."}}));
  EXPECT_FALSE(ConfiguracaoNFe->BancoSrv().Conectado());
  // The trailing blanks belong to the label's text, and the comparison is exact.
  EXPECT_EQ(janela.Versao().text().toStdString(), "Versão: 4.22          ");
}

TEST_F(MenuTeste, WithoutAConnectionFileSavingTheDialogOpensTheDatabaseJustNamed) {
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  const std::string banco = instalacao.banco;
  QuandoODialogoAbrir([banco](TfrmTezmoNFeConfigConexao& dialogo) {
    // The type buttons are looked up by their database type as id, so tbSQLite picks the right one
    // whatever the order on screen.
    dialogo.rdgTipoBanco().button(tbSQLite)->click();
    dialogo.edtDataBase().setText(QString::fromStdString(banco));
    dialogo.edtUser().setText("tezmo");
    dialogo.edtPasswd().setText("tezmo");
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  });
  EXPECT_TRUE(janela.FormShow());
  EXPECT_TRUE(prompter.avisos.empty());
  // Saving must both write the file for the next start and open the database in this one.
  EXPECT_TRUE(ArquivoExiste(instalacao / "TezmoNFeConexao.dat"));
  EXPECT_TRUE(ConfiguracaoNFe->BancoSrv().Conectado());
  EXPECT_EQ(ConfiguracaoNFe->BancoSrv().DataBase(), banco);
  // Compares the connection objects themselves: the company query has to share the server's
  // connection, not hold another one to the same file.
  EXPECT_EQ(dmTezmoNFeConfiguracao->qryEmpresas.Connection(), ConfiguracaoNFe->BancoSrv().Conexao());
}

TEST_F(MenuTeste, WithAConnectionFileTheDatabaseOpensWithoutDialogOrLogOfFailure) {
  // Written before FormShow, which is what makes it skip the dialog.
  instalacao.GravaConexao(instalacao.banco);
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  EXPECT_TRUE(janela.FormShow());
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_TRUE(lancador.chamadas.empty()) << "no update folder, no check";
  EXPECT_TRUE(ConfiguracaoNFe->BancoSrv().Conectado());
  EXPECT_EQ(TextoLog().find("Falha de execução"), std::string::npos) << "the dirty-read statement is skipped on SQLite";
}

TEST_F(MenuTeste, AnUnreachableDatabaseIsReportedWithItsOwnTextAndEndsTheProgram) {
  // The folder "sumiu" is never created, and SQLite does not create missing folders, so opening
  // fails.
  instalacao.GravaConexao(instalacao / "sumiu/configuracao.db");
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  EXPECT_FALSE(janela.FormShow());
  ASSERT_EQ(prompter.avisos.size(), 1u);
  const std::string prefixo = "Erro ao abrir conexão com banco de configuração: ";
  EXPECT_EQ(prompter.avisos[0].texto.substr(0, prefixo.size()), prefixo);
  // The layer's message, then where the connection came from.
  TBanco mesmo;
  // A second TBanco with the same type and path fails in the same way and supplies the expected
  // message, so the test does not depend on the wording of the database layer.
  mesmo.SetTipo(tbSQLite);
  mesmo.SetDataBase(instalacao / "sumiu/configuracao.db");
  const TResultadoOperacao falha = mesmo.Abrir();
  ASSERT_FALSE(falha.sucesso);
  EXPECT_FALSE(falha.xMotivo.empty());
  // Checks the rest of the notice to its last character: the reason, the connection file, then the
  // section with its type and path.
  EXPECT_EQ(prompter.avisos[0].texto.substr(prefixo.size()),
            falha.xMotivo + " - Arquivo de conexão: " + instalacao / "TezmoNFeConexao.dat" +
                " - Seção BANCO_SVR: Tipo=SQLITE, DataBase=" + instalacao / "sumiu/configuracao.db");
}

TEST_F(MenuTeste, ANewerMonitorStartsTheUpdaterBeforeAnyDatabaseIsOpened) {
  // The closing slash lets file names be appended directly.
  const std::string novas = instalacao / "novas/";
  fs::create_directories(novas);
  GravaArquivo(instalacao / "UlqaUpd", "atualizador");
  GravaArquivo(novas + "TezmoNFeMonitorDFe", "nova versão");
  fs::permissions(instalacao / "UlqaUpd", fs::perms(0755));
  fs::permissions(novas + "TezmoNFeMonitorDFe", fs::perms(0755));
  // Sets the time explicitly to one second after the installed program. Files written moments
  // apart could otherwise carry equal times, and the new one would not count as newer.
  fs::last_write_time(novas + "TezmoNFeMonitorDFe", fs::last_write_time(instalacao.programa) + std::chrono::seconds(1));
  // The second argument records the update folder in the connection file; without it no update
  // check is made.
  instalacao.GravaConexao(instalacao.banco, novas);

  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  // False here is not a failure: the program has to end so that it can be replaced, and so no
  // notice is expected.
  EXPECT_FALSE(janela.FormShow());
  ASSERT_EQ(lancador.chamadas.size(), 1u);
  // The updater gets a private copy of the new version and the program to replace.
  ASSERT_EQ(lancador.chamadas[0].second.size(), 2u);
  EXPECT_EQ(LeArquivo(lancador.chamadas[0].second[0]), "nova versão");
  // Same content but another path: the updater is not pointed at the file in the update folder.
  EXPECT_NE(lancador.chamadas[0].second[0], novas + "TezmoNFeMonitorDFe");
  EXPECT_EQ(lancador.chamadas[0].second[1], instalacao.programa);
  EXPECT_FALSE(ConfiguracaoNFe->BancoSrv().Conectado());
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(MenuTeste, ButtonsSwitchScreensStopTheMovementTimerAndShowEachScreenOnce) {
  instalacao.GravaConexao(instalacao.banco);
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  // Both stay null until the window calls the factories below, so they are read only after a click
  // on their button.
  TelaContadora* autorizacao = nullptr;
  TelaContadora* converte = nullptr;
  janela.DefineTela(TfrmRimuMenu::btnAutorizacao, [&](QWidget* pai) { return autorizacao = new TelaContadora(pai); });
  janela.DefineTela(TfrmRimuMenu::btnConverte, [&](QWidget* pai) { return converte = new TelaContadora(pai); });
  janela.show();
  ASSERT_TRUE(janela.FormShow());
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Opções");

  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnMovimentacao), Qt::LeftButton);
  ASSERT_NE(janela.frmRimuMovientacao(), nullptr);
  EXPECT_TRUE(janela.frmRimuMovientacao()->tmrMovimento().isActive());
  // Milliseconds, so the movement list refreshes every 2.5 seconds while its screen is shown.
  EXPECT_EQ(janela.frmRimuMovientacao()->tmrMovimento().interval(), 2500);
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Movimentação de requisições");

  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnAutorizacao), Qt::LeftButton);
  // The movement screen still exists after the switch, so its timer has to be stopped or it would
  // keep querying in the background.
  EXPECT_FALSE(janela.frmRimuMovientacao()->tmrMovimento().isActive());
  // A second press on the same button: the screen's count stays at 1, while the log further down
  // counts both presses.
  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnAutorizacao), Qt::LeftButton);
  ASSERT_NE(autorizacao, nullptr);
  EXPECT_EQ(autorizacao->mostrada, 1) << "pressing the shown screen's button again does not show it again";
  EXPECT_EQ(janela.TelaAtual(), autorizacao);
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Autorização de uso");

  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnConverte), Qt::LeftButton);
  // At least one: the test requires that leaving a screen closes it, not how many times the hook
  // runs.
  EXPECT_GE(autorizacao->fechada, 1);
  EXPECT_EQ(converte->mostrada, 1);
  EXPECT_EQ(janela.TelaAtual(), converte);
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Conversão de NF-e (XML) para TXT");

  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnMovimentacao), Qt::LeftButton);
  // Coming back must start the timer again, not just show the old screen.
  EXPECT_TRUE(janela.frmRimuMovientacao()->tmrMovimento().isActive());
  EXPECT_GE(converte->fechada, 1);
  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnErros), Qt::LeftButton);
  EXPECT_FALSE(janela.frmRimuMovientacao()->tmrMovimento().isActive());
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Requisições processadas com erro");

  EXPECT_EQ(janela.Botao(TfrmRimuMenu::btnSair).toolTip().toStdString(), "Encerra o programa");
  EXPECT_TRUE(janela.Botao(TfrmRimuMenu::btnMovimentacao).toolTip().isEmpty());
  EXPECT_EQ(janela.Botao(TfrmRimuMenu::btnMovimentacao).defaultAction()->statusTip().toStdString(),
            "Mostra movimentação no Servidor");

  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnSair), Qt::LeftButton);
  EXPECT_FALSE(janela.isVisible());
  // Read after the exit button has closed the window, so the closing entry is already in the text.
  const std::string log = TextoLog();
  EXPECT_EQ(Ocorrencias(log, "Executada ação: [actAutorizacao]"), 2);
  EXPECT_EQ(Ocorrencias(log, "Executada ação: [actSair]"), 1);
  EXPECT_EQ(Ocorrencias(log, "Encerrada a aplicação"), 1);
}

TEST_F(MenuTeste, AFailureOfAScreenIsLoggedAndShownToNobody) {
  instalacao.GravaConexao(instalacao.banco);
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  janela.DefineTela(TfrmRimuMenu::btnErros, [](QWidget* pai) {
    auto* tela = new TelaContadora(pai);
    // Set inside the factory, before the window can show the screen, so the very first onShown
    // throws.
    tela->falha = true;
    return tela;
  });
  janela.show();
  ASSERT_TRUE(janela.FormShow());
  QTest::mouseClick(&janela.Botao(TfrmRimuMenu::btnErros), Qt::LeftButton);
  // The exception's own text must reach the log, since the user gets no notice.
  EXPECT_NE(TextoLog().find("Falha de execução: [coluna LOGO inexistente]"), std::string::npos);
  EXPECT_TRUE(prompter.avisos.empty());
  janela.close();
  // The window still closes normally after the failure, and the closing is logged once.
  EXPECT_EQ(Ocorrencias(TextoLog(), "Encerrada a aplicação"), 1);
}

// At 1366×768, the smallest screen the operators use, every column of every
// grid of every screen lies inside its grid (nothing to scroll to) and the
// access key shows its mask whole.
TEST_F(MenuTeste, EveryColumnOfEveryGridFitsA1366By768Screen) {
  // 44 digits; with its mask the key is displayed as 52 characters, which is how the last check
  // below recognises it.
  const std::string chave = "35240311222333000181550010000010011000010010";
  instalacao.GravaConexao(instalacao.banco);
  // Long names and nine-digit amounts make the cells wide, and the rows give the grids a key to
  // display.
  instalacao.Executa(
      "insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA) values"
      " ('ERP01', 'FILIAL_PR', '01234567000195', 'COMERCIAL ANDORINHA LTDA');"
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO,"
      " VAL_DOCUMENTO, DT_EMISSAO, STATUS_DOCTO, CNPJ_EMITENTE, RAZAO_SOCIAL, AMBIENTE, ULTIMO_EVENTO) values"
      " ('01234567000195', 'ERP01', 'FILIAL_PR', '" + chave + "', 123456789, 999, 123456789.99,"
      "  '2024-03-05 10:00:00', '2', '11222333000181', 'DISTRIBUIDORA DE ALIMENTOS SERRA AZUL LTDA', 2, '210220');"
      "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, CNPJ, CHAVE_NFE, NRO_DOCUMENTO,"
      " SERIE_DOCUMENTO) values ('1@ERP01@FILIAL_PR', 1, '<nfeProc><dest><xNome>COMERCIAL MINEIRA DE MATERIAIS"
      " LTDA</xNome></dest><vNF>123456789.99</vNF><tpNF>1</tpNF></nfeProc>', '2024-03-05 10:00:00',"
      " '01234567000195', '" + chave + "', 123456789, 999);"
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, EMITENTE, DATA_HORA, CODIGO_STATUS,"
      " DESCR_STATUS, SITUACAO, ID_SERVER, ID_INSTANCIA, XML_ENVIADO) values"
      " (1, 4, 'EVENTO', '" + chave + "', '01234567000195', '2024-03-05 10:00:00', 539, 'Rejeição: CNPJ do"
      " emitente não cadastrado', 9, 'ERP01', 'FILIAL_PR', '<tpEvento>210220</tpEvento>'),"
      " (2, 4, 'EVENTO', '" + chave + "', '01234567000195', '2024-03-05 10:00:00', 103, 'Lote recebido', 0,"
      " 'ERP01', 'FILIAL_PR', '<tpEvento>210220</tpEvento>')");
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  // Opens the database without the rest of FormShow, since only the layout is tested.
  ASSERT_TRUE(janela.AbreConexao());
  janela.resize(1366, 768);
  janela.show();
  for (TfrmRimuMenu::TBotao botao : {TfrmRimuMenu::btnMovimentacao, TfrmRimuMenu::btnDestinados,
                                     TfrmRimuMenu::btnAutorizacao, TfrmRimuMenu::btnErros}) {
    janela.MostraTela(botao);
    QWidget& tela = *janela.Tela(botao);
    // The query buttons are found by their caption and pressed so that the grids hold rows before
    // they are measured.
    for (QPushButton* consultar : tela.findChildren<QPushButton*>())
      if (consultar->text() == "Consultar") consultar->click();
    // Refreshes at once instead of waiting for the timer's first tick.
    if (botao == TfrmRimuMenu::btnMovimentacao) janela.frmRimuMovientacao()->AtualizaRegistros();
    // Direct children only, so tabs nested deeper in the screen are not taken for its pages.
    const QList<QTabWidget*> abas = tela.findChildren<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // A screen without tabs counts as one page, so the loop still runs once.
    const int paginas = abas.empty() ? 1 : abas.front()->count();
    for (int pagina = 0; pagina < paginas; ++pagina) {
      if (!abas.empty()) abas.front()->setCurrentIndex(pagina);
      // Lets pending layout and show events run; widths and visibility read earlier could be those
      // of the previous page.
      QApplication::processEvents();
      for (QTableView* grade : tela.findChildren<QTableView*>()) {
        // Grids on the other tabs are not laid out for display; they are measured when their page
        // comes up.
        if (!grade->isVisible()) continue;
        const std::string nome = grade->objectName().toStdString() + " (tela " + std::to_string(botao) + ")";
        // A grid wider than the screen keeps its first columns while the
        // others scroll under them, each of those fitting the rest.
        const auto* fixas = grade->findChild<QTableView*>(grade->objectName() + "Fixas");
        // The fixed grid covers this much of the left edge. With a viewport of 1300 and fixed
        // columns of 300, for example, each scrolling column may be at most 1000 wide.
        const int largas = fixas ? fixas->width() : 0;
        if (!fixas) {
          // The header length is the sum of the visible columns, so this means no horizontal
          // scrolling at all.
          EXPECT_LE(grade->horizontalHeader()->length(), grade->viewport()->width()) << nome;
        }
        for (int coluna = 0; coluna < grade->model()->columnCount(); ++coluna) {
          // Columns shown in the fixed grid are left out, since they do not share the remaining
          // width.
          if (grade->isColumnHidden(coluna) || (fixas && !fixas->isColumnHidden(coluna))) continue;
          EXPECT_LE(grade->columnWidth(coluna), grade->viewport()->width() - largas) << nome << " " << coluna;
        }
        if (fixas) {
          grade->horizontalScrollBar()->setValue(grade->horizontalScrollBar()->maximum());
          QApplication::processEvents();
          // Hidden columns at the end are stepped over, because they can never appear at the right
          // edge.
          int ultima = grade->model()->columnCount() - 1;
          while (grade->isColumnHidden(ultima)) --ultima;
          // Asks which column lies under the rightmost visible pixel after scrolling fully to the
          // right.
          EXPECT_EQ(grade->horizontalHeader()->logicalIndexAt(grade->viewport()->width() - 1), ultima)
              << nome << ": scrolled to its end, its last column shows";
        }
        for (int coluna = 0; coluna < grade->model()->columnCount(); ++coluna) {
          // The text is taken from row 0, so an empty grid has nothing to measure.
          if (grade->isColumnHidden(coluna) || grade->model()->rowCount() == 0) continue;
          const QString texto = grade->model()->index(0, coluna).data().toString();
          if (texto.size() != 52 || !texto.startsWith("35.2403")) continue;  // the masked key
          // Measured in the grid's own font: a narrower column would cut the key off.
          EXPECT_GE(grade->columnWidth(coluna), grade->fontMetrics().horizontalAdvance(texto)) << nome;
        }
      }
    }
  }
}
