// The widget kit: grid formats, the check combo, the optional date, the
// real message box path and the error handler's log lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QMessageBox>
#include <QAbstractItemView>
#include <QTest>
#include <QTimer>

#include "PrompterRoteiro.h"
#include "TestSupport.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uOptionalDateEdit.h"
#include "desktop/uPrompter.h"
#include "desktop/uRowSetModel.h"
#include "desktop/uTraducaoQt.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"

using namespace tezmo::test;

// Each row is run twice: once on its own value, and once on a default TValor, which every format
// must turn into an empty text whatever it does with real data.
TEST(RowSetModel, FormatsEachColumnAndShowsNullAsBlank) {
  const struct {
    // Holds either a plain formatter or one built in place: FormataRotulo takes its code and label
    // pairs first and returns the formatter for them.
    FormatoColuna formata;
    TValor valor;
    const char* mostrado;
  } casos[] = {
      {FormataValor, TValor::Real(1234567.891), "1.234.567,89"},
      {FormataValor, TValor::Real(0.5), "0,50"},
      {FormataValor, TValor::Texto("12,3"), "12,30"},
      {FormataCnpj, TValor::Texto("01234567000195"), "01.234.567/0001-95"},
      {FormataCnpj, TValor::Texto("12345678909"), "123.456.789-09"},
      {FormataCnpj, TValor::Texto("ABC"), "ABC"},
      {FormataChave, TValor::Texto("35241212345678000195550010000012341102030408"),
       "35.2412.12345678000195.55.001.000001234.1.10203040.8"},
      {FormataChave, TValor::Texto("3524121234567800019555001000001234110203040"), "3524121234567800019555001000001234110203040"},
      {FormataDataHora, TValor::Texto("2024-12-10 10:15:31"), "10/12/2024 10:15:31"},
      {FormataData, TValor::Texto("2024-12-10 10:15:31"), "10/12/2024"},
      {FormataRotulo({{"1", "Autorizada"}, {"2", "Denegada"}}), TValor::Inteiro(2), "Denegada"},
      {FormataRotulo({{"1", "Autorizada"}}), TValor::Inteiro(7), "7"},
  };
  for (const auto& caso : casos) {
    // Input that a format cannot shape comes back unchanged instead of blank: "ABC" as a CNPJ, a
    // key of 43 digits where the grouping needs 44 (2+4+14+2+3+9+1+8+1), and the code 7 that has
    // no label. Values are rounded to two decimals, so 1234567.891 gives 1.234.567,89.
    EXPECT_EQ(caso.formata(caso.valor).toStdString(), caso.mostrado);
    // The expected text goes into the message only to tell which row failed.
    EXPECT_EQ(caso.formata(TValor()).toStdString(), "") << caso.mostrado;
  }
}

TEST(RowSetModel, HoldsRowsReadOnlyAndEmptiesOnReset) {
  RowSetModel modelo({{"Nome", FormataTexto}, {"Valor", FormataValor, Qt::AlignRight}});
  EXPECT_EQ(modelo.rowCount(), 0);
  // The second row has one cell for two columns; the missing cell must read as blank, like a null.
  modelo.SetLinhas({{TValor::Texto("Peças"), TValor::Real(10)}, {TValor::Texto("Frete")}});
  ASSERT_EQ(modelo.rowCount(), 2);
  EXPECT_EQ(modelo.data(modelo.index(0, 0)).toString().toStdString(), "Peças");
  EXPECT_EQ(modelo.data(modelo.index(0, 1)).toString().toStdString(), "10,00");
  EXPECT_EQ(modelo.data(modelo.index(1, 1)).toString().toStdString(), "") << "a short row";
  EXPECT_EQ(modelo.headerData(1, Qt::Horizontal).toString().toStdString(), "Valor");
  EXPECT_FALSE(modelo.flags(modelo.index(0, 0)) & Qt::ItemIsEditable);
  modelo.Limpa();
  EXPECT_EQ(modelo.rowCount(), 0);
}

TEST(CheckComboBox, ShowsTodosOrTheCheckedKeys) {
  CheckComboBox combo;
  combo.AdicionaItem("Matriz", "01234567000195");
  combo.AdicionaItem("Filial", "98765432000198");
  combo.AdicionaItem("Depósito", "11222333000181");
  EXPECT_EQ(combo.TextoMostrado().toStdString(), "Todos");
  EXPECT_TRUE(combo.Checked().empty());
  combo.SetMarcado(0, true);
  combo.SetMarcado(2, true);
  EXPECT_EQ(combo.TextoMostrado().toStdString(), "01234567000195;11222333000181");
  EXPECT_EQ(combo.Checked(), (std::vector<std::string>{"01234567000195", "11222333000181"}));
  // The combo's own current text has to follow the computed one, or the widget would paint
  // something other than the selection.
  EXPECT_EQ(combo.currentText(), combo.TextoMostrado());
  // A click in the open list toggles the item and leaves the text computed.
  combo.showPopup();
  // The viewport is the widget that receives the list's mouse events, and visualRect gives the
  // item's place in the viewport's coordinates.
  QWidget* lista = combo.view()->viewport();
  QTest::mouseClick(lista, Qt::LeftButton, {}, combo.view()->visualRect(combo.model()->index(1, 0)).center());
  EXPECT_TRUE(combo.Marcado(1));
  EXPECT_TRUE(combo.view()->isVisible()) << "the list stays open";
  combo.hidePopup();
  EXPECT_TRUE(combo.Todos());
  EXPECT_EQ(combo.TextoMostrado().toStdString(), "Todos");
  EXPECT_EQ(combo.Checked().size(), 3u);
}

TEST(OptionalDateEdit, StartsBlankAndKeepsADate) {
  OptionalDateEdit data;
  EXPECT_FALSE(data.Data().has_value());
  // Trimmed because only the absence of visible text matters here.
  EXPECT_EQ(data.text().trimmed().toStdString(), "");
  data.SetData(QDate(2024, 12, 10));
  ASSERT_TRUE(data.Data().has_value());
  EXPECT_EQ(data.text().toStdString(), "10/12/2024");
  data.Clear();
  EXPECT_FALSE(data.Data().has_value());
}

// The field as the operator uses it: typed with the keyboard and left with
// Tab, between two other fields of a shown window.
TEST(OptionalDateEdit, TakesATypedDateAndTabMovesOn) {
  const struct {
    const char* digitado;
    // Empty both for a blank field and for a text that is no date; invalida is what separates the
    // two.
    std::optional<QDate> data;
    const char* mostrado;  // after Tab
    bool invalida;
  } casos[] = {
      {"01/12/2026", QDate(2026, 12, 1), "01/12/2026", false},
      {"01122026", QDate(2026, 12, 1), "01/12/2026", false},
      {"1/2/2024", QDate(2024, 2, 1), "01/02/2024", false},
      {"29/02/2024", QDate(2024, 2, 29), "29/02/2024", false},
      {"31/02/2026", std::nullopt, "31/02/2026", true},
      {"32/13/2026", std::nullopt, "32/13/2026", true},
      {"0112", std::nullopt, "0112", true},
      {"", std::nullopt, "", false},
  };
  // A new window for each case, so no text or focus carries over. The fields are children of
  // janela and are destroyed with it.
  for (const auto& caso : casos) {
    QWidget janela;
    auto* layout = new QHBoxLayout(&janela);
    auto* antes = new QLineEdit(&janela);
    auto* data = new OptionalDateEdit(&janela);
    auto* depois = new QLineEdit(&janela);
    for (QWidget* campo : {static_cast<QWidget*>(antes), static_cast<QWidget*>(data), static_cast<QWidget*>(depois)})
      layout->addWidget(campo);
    janela.show();
    // Keyboard focus needs an active window, so this comes before setFocus; the assertion below
    // stops the test if the focus was not taken.
    QApplication::setActiveWindow(&janela);
    data->setFocus();
    ASSERT_TRUE(data->hasFocus());
    QTest::keyClicks(data, caso.digitado);
    QTest::keyClick(data, Qt::Key_Tab);
    // An invalid date does not hold the operator in the field: Tab moves on in every case, and the
    // wrong text stays as typed. A valid one is rewritten in full, day first, so "1/2/2024"
    // becomes 01/02/2024, the first of February.
    EXPECT_TRUE(depois->hasFocus()) << caso.digitado;
    EXPECT_EQ(data->text().toStdString(), caso.mostrado) << caso.digitado;
    EXPECT_EQ(data->Data(), caso.data) << caso.digitado;
    EXPECT_EQ(data->Invalida(), caso.invalida) << caso.digitado;
  }
}

// Deleting the selected text must leave the field truly blank, not invalid, and without waiting
// for Tab.
TEST(OptionalDateEdit, DeleteOverTheWholeTextEmptiesIt) {
  OptionalDateEdit data;
  data.SetData(QDate(2024, 12, 10));
  data.selectAll();
  QTest::keyClick(&data, Qt::Key_Delete);
  EXPECT_EQ(data.Data(), std::nullopt);
  EXPECT_FALSE(data.Invalida());
}

TEST(OptionalDateEdit, AnInvalidDateIsSaidAndTheFieldTakesTheFocus) {
  QWidget janela;
  auto* layout = new QHBoxLayout(&janela);
  auto* inicio = new OptionalDateEdit(&janela);
  auto* fim = new OptionalDateEdit(&janela);
  layout->addWidget(inicio);
  layout->addWidget(fim);
  janela.show();
  QApplication::setActiveWindow(&janela);
  PrompterRoteiro prompter;
  inicio->SetData(QDate(2026, 12, 1));
  // fim is still blank here, and a blank date passes the check without a warning.
  EXPECT_TRUE(ConfereDatas(prompter, {inicio, fim}));
  EXPECT_TRUE(prompter.avisos.empty());
  // November has 30 days, so this text is well shaped but names no date.
  fim->setText("31/11/2026");
  EXPECT_FALSE(ConfereDatas(prompter, {inicio, fim}));
  // Exactly one warning; the assertion also guards the index on the next line.
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].texto, "Data inválida: [31/11/2026]. Informe a data como dd/mm/aaaa.");
  EXPECT_TRUE(fim->hasFocus());
}

// The calendar starts on the field's month, or today's when blank, with
// the month and day names in Portuguese.
TEST(OptionalDateEdit, TheCalendarOpensOnTodaysMonthInPortuguese) {
  QLocale::setDefault(QLocale::c());  // a host without pt_BR
  // The default locale was just set to C, so the pt_BR read below can only come from this call.
  ASSERT_TRUE(CarregaTraducaoQt(*QCoreApplication::instance()));
  EXPECT_EQ(QLocale().name().toStdString(), "pt_BR") << "Qt's own widgets in Portuguese whatever the host";
  QWidget janela;
  auto* layout = new QHBoxLayout(&janela);
  auto* data = new OptionalDateEdit(&janela);
  layout->addWidget(data);
  janela.show();
  data->AbreCalendario();
  // The same reference is used after the second AbreCalendario, so the field must keep one
  // calendar widget and not build a new one at each opening.
  QCalendarWidget& calendario = *data->Calendario();
  EXPECT_TRUE(calendario.isVisible());
  const QDate hoje = QDate::currentDate();
  EXPECT_EQ(calendario.yearShown(), hoje.year());
  EXPECT_EQ(calendario.monthShown(), hoje.month());
  QStringList textos;
  // QCalendarWidget shows the month name on a tool button of its navigation bar, so the texts of
  // its child buttons are searched for it.
  for (const QToolButton* botao : calendario.findChildren<QToolButton*>()) textos << botao->text();
  EXPECT_TRUE(textos.contains(QLocale(QLocale::Portuguese, QLocale::Brazil).standaloneMonthName(hoje.month())))
      << textos.join('|').toStdString();
  // A day clicked is the field's date.
  const QDate escolhida(hoje.year(), hoje.month(), 15);
  // Emits the signal that a click on a day cell would send; the field must take the date and close
  // the calendar.
  emit calendario.clicked(escolhida);
  EXPECT_FALSE(calendario.isVisible());
  EXPECT_EQ(data->Data(), escolhida);
  data->SetData(QDate(2024, 3, 5));
  // With a date set, the calendar opens on March 2024 and no longer on today's month.
  data->AbreCalendario();
  EXPECT_EQ(calendario.monthShown(), 3);
  EXPECT_EQ(calendario.yearShown(), 2024);
  calendario.hide();
  // The translators live as children of the application, which outlasts this test, so they are
  // taken out to keep later tests free of Portuguese texts. findChildren returns a separate list,
  // which makes deleting inside the loop valid.
  for (QTranslator* traducao : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(traducao);
    delete traducao;
  }
  QLocale::setDefault(QLocale::c());
}

TEST(PrompterQt, ShowsARealMessageBox) {
  PrompterQt prompter;
  QString visto;
  // Informa blocks until the box is closed, so the timer is set beforehand and fires inside the
  // box's own event loop. The lambda copies the text and then accepts the box, which lets Informa
  // return.
  QTimer::singleShot(0, [&] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(caixa, nullptr);
    visto = caixa->text();
    caixa->accept();
  });
  prompter.Informa("Conexão realizada com sucesso!");
  EXPECT_EQ(visto.toStdString(), "Conexão realizada com sucesso!");
}

// The file dialog the programs open, with Qt's own Portuguese texts loaded.
TEST(PrompterQt, OpensTheFileDialogInPortugueseWithTheFilterAsked) {
  ASSERT_TRUE(CarregaTraducaoQt(*QCoreApplication::instance()));
  PrompterQt prompter;
  QStringList botoes, rotulos, filtros;
  // Same arrangement as for the message box: the texts are copied out while the dialog is open,
  // and reject() then ends the blocking call.
  QTimer::singleShot(0, [&] {
    // The cast succeeds only for Qt's own dialog widget, whose buttons and labels can be searched
    // as children.
    auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialogo, nullptr);
    for (const QPushButton* botao : dialogo->findChildren<QPushButton*>()) botoes << botao->text();
    for (const QLabel* rotulo : dialogo->findChildren<QLabel*>()) rotulos << rotulo->text();
    filtros = dialogo->nameFilters();
    dialogo->reject();
  });
  // A dismissed dialog yields an empty path.
  EXPECT_EQ(prompter.AbreArquivo("Carregar certificado", "Certificados (*.pfx *.p12)"), "");
  for (QTranslator* traducao : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(traducao);
    delete traducao;
  }
  // The ampersand is part of the button's text and marks its keyboard shortcut.
  EXPECT_TRUE(botoes.contains("&Abrir")) << botoes.join('|').toStdString();
  EXPECT_TRUE(botoes.contains("Cancelar")) << botoes.join('|').toStdString();
  EXPECT_TRUE(rotulos.contains("Procurar em:")) << rotulos.join('|').toStdString();
  EXPECT_EQ(filtros, QStringList{"Certificados (*.pfx *.p12)"});
}

TEST(AplicacaoDesktop, LogsUnhandledFailuresButNotTheSilentAbort) {
  PastaProgramaTemporaria pasta;
  // ExecutaProtegido must stop both exceptions; one that got through would fail the test here.
  ExecutaProtegido([] { throw std::runtime_error("tabela QZEV_EMPRESAS inexistente"); });
  ExecutaProtegido([] { throw EAbortSilencioso(); });
  RegistraAcaoExecutada("actMovimentacao");
  // The log is written in the ANSI code page while the literals below are UTF-8, so it is
  // converted before searching.
  const std::string log = AnsiToUtf8(LeArquivo(NomeArquivoLog(Date())));
  EXPECT_NE(log.find("Falha de execução: [tabela QZEV_EMPRESAS inexistente]"), std::string::npos);
  EXPECT_NE(log.find("Executada ação: [actMovimentacao]"), std::string::npos);
  EXPECT_EQ(log.find("Operação cancelada"), std::string::npos);
  // One line for the failure and one for the action, so the silent abort added none.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}
