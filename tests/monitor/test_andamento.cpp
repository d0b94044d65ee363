// The requests-with-errors screen over fixture rows of the work table in a
// real SQLite configuration database: what it lists and how the filters
// select, reprocessing, the saves and the schema detail with the official
// schemas.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uOptionalDateEdit.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uDadosQuery.h"
#include "monitor/uRimuAndamento.h"
#include "monitor/uRimuMenu.h"

using namespace tezmo::test;

namespace {

// An access key is read by position: state 35, year and month 2402, the issuer's CNPJ in 14
// digits, model 55, series 001, number 000001234, then emission type, code and check digit, 44
// digits in all. Tests that insert this key expect note "1234" and series "1", with the leading
// zeros gone.
const std::string kChave = "35240212345678000195550010000012341102030408";
// Voiding of series 1, numbers 10 to 20.
const std::string kInutilizacao = "35241234567800019555001000000010000000020";

// Also keeps what each save dialog proposed, and may act when a question is
// asked (the server taking a row meanwhile).
class PrompterAndamento : public PrompterRoteiro {
 public:
  // Both lists grow with every save dialog and are not emptied between steps, so a test that
  // compares them whole has to clear them first or count from its beginning.
  std::vector<std::string> nomesSugeridos, filtros;
  // Runs inside the question, before its answer is returned. A change made here therefore lands
  // after the screen has judged the row and before it writes, the one moment a test cannot reach
  // from outside the click.
  std::function<void()> aoConfirmar;

  bool Confirma(const std::string& texto, bool padraoNao = false) override {
    // The hook comes before the base class's answer, so the screen goes on with the operator's
    // reply over a database that has already changed.
    if (aoConfirmar) aoConfirmar();
    return PrompterRoteiro::Confirma(texto, padraoNao);
  }
  std::string SalvaArquivo(const std::string& titulo, const std::string& nome, const std::string& filtro,
                           const std::string& sufixo) override {
    nomesSugeridos.push_back(nome);
    // Filter and suffix are joined so that one comparison covers both, as in "Documento de Texto
    // (*.txt)|txt".
    filtros.push_back(filtro + "|" + sufixo);
    return PrompterRoteiro::SalvaArquivo(titulo, nome, filtro, sufixo);
  }
};

// One row to insert, with defaults that make it a sending refused with 539 and ended at state 9,
// so that a test names only what matters to it. The tests fill it with designated initialisers,
// which C++ accepts only in declaration order: a new field must be placed where the existing calls
// still follow that order.
struct Requisicao {
  int sequencia;
  std::string tipoKind = "ENVIO";
  int codigo = 539;
  int situacao = 9;  // negative for none
  std::string emitente = "12345678000195";
  std::string dataHora = "2024-02-01 10:00:00";
  std::string chave = kChave;
};

// Gives each test its own program folder and database, with the screen already built on them. The
// screen is declared last and reset in TearDown, so it goes before the prompter, the clock and the
// database it works with. The helpers read from two places, and the difference matters: Celula,
// LinhaDe and Sequencias look at the list the screen holds, Coluna at the table itself.
class AndamentoTeste : public ::testing::Test {
 protected:
  InstalacaoMonitor instalacao;
  PrompterAndamento prompter;
  ClockFixo relogio;
  std::unique_ptr<TfrmRimuAndamento> tela;

  void SetUp() override {
    // Without the macro a failed opening would only leave the helper, and SetUp would go on to
    // build the screen over a database that is not open.
    ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao());
    // The companies are in the table before the screen is built and shown, since the tests expect
    // all three in cbEmitente without any reloading. ALFA's CNPJ begins with zero so that a
    // comparison that treated it as a number would lose its rows.
    instalacao.Executa(
        "insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA) values"
        " ('ERP01', 'MATRIZ', '01234567000195', 'ALFA PAPELARIA LTDA'),"
        " ('ERP01', 'MATRIZ', '12345678000195', 'BETA COMERCIO LTDA'),"
        " ('ERP02', 'FILIAL', '98765432000198', 'GAMA DISTRIBUIDORA SA')");
    tela = std::make_unique<TfrmRimuAndamento>(prompter, relogio);
    // Called by hand because the fixture never shows the window.
    tela->onShown();
  }
  void TearDown() override { tela.reset(); }

  // Writes the row by the database's path and not through the program's connection, so it stands
  // for another program at work on the same table. Values go into the SQL as they are, so a field
  // must not hold a quote. KIND is 1, and the instance and base are ERP01 and MATRIZ, whatever the
  // kind and issuer: tests that tell kinds apart do it by TIPO_KIND alone.
  void Insere(const Requisicao& r) {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, ID_ENVIO, CHAVE_NFE, EMITENTE, DATA_HORA,"
        " CODIGO_STATUS, DESCR_STATUS, VERSAO, SITUACAO, ID_SERVER, ID_INSTANCIA) values (" +
        std::to_string(r.sequencia) + ", 1, '" + r.tipoKind + "', " + std::to_string(r.sequencia) + ", '" +
        r.chave + "', '" + r.emitente + "', '" + r.dataHora + "', " + std::to_string(r.codigo) +
        ", 'Rejeição: teste', '4.00', " + (r.situacao < 0 ? "null" : std::to_string(r.situacao)) +
        ", 'ERP01', 'MATRIZ')");
  }

  // Finds a control by its object name, which makes those names part of what the tests hold fixed.
  // A missing or renamed one throws with its name, so the test fails there with a clear message
  // and not on a null pointer later.
  template <class T>
  T& Controle(const char* nome) {
    T* controle = tela->findChild<T*>(nome);
    if (!controle) throw std::runtime_error(std::string("controle ausente: ") + nome);
    return *controle;
  }

  // Goes through the button, so the query uses whatever filters are set at that moment, and the
  // list is ready to read when the click returns.
  void Consulta() { Controle<QPushButton>("btnConsultar").click(); }

  // Sorted, so that a comparison says which rows are listed and nothing about their order; the
  // order has checks of its own. It reads the list as it stands, without a new query, which lets a
  // test prove that the screen reloaded by itself.
  std::vector<int> Sequencias() {
    std::vector<int> sequencias;
    for (const LinhaRowSet& linha : tela->cdsCadAndamento().Linhas())
      sequencias.push_back(static_cast<int>(linha[kAndSequencia].AsLargeInt()));
    std::sort(sequencias.begin(), sequencias.end());
    return sequencias;
  }

  // The text as the grid shows it, not the stored value: a DATA_HORA of 2024-02-01 10:00:00 comes
  // back as "01/02/2024 10:00:00".
  std::string Celula(int linha, int coluna) {
    const RowSetModel& modelo = tela->cdsCadAndamento();
    return modelo.data(modelo.index(linha, coluna)).toString().toStdString();
  }

  // The position holds only until the next query, as rows may enter, leave or move. A row that is
  // not listed throws, so a test cannot go on with the wrong one.
  int LinhaDe(int sequencia) {
    const auto& linhas = tela->cdsCadAndamento().Linhas();
    for (std::size_t i = 0; i < linhas.size(); ++i)
      if (linhas[i][kAndSequencia].AsLargeInt() == sequencia) return static_cast<int>(i);
    throw std::runtime_error("sequência não listada: " + std::to_string(sequencia));
  }

  // Lists everything and makes the row of `sequencia` the current one.
  void Seleciona(int sequencia) {
    // The query also brings in whatever changed in the table since the last one. A test that wants
    // the screen to hold an outdated row must therefore change the table after this call. The
    // filters in force still apply, so the row has to pass them.
    Consulta();
    auto& grade = Controle<QTableView>("grdCadastro");
    grade.setCurrentIndex(grade.model()->index(LinhaDe(sequencia), 0));
  }

  // Reads the table directly, so it shows what was really written even while the list is out of
  // date. A null column comes back as "", which is how the tests recognise a row without a state.
  std::string Coluna(int sequencia, const std::string& coluna) {
    TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
    consulta.SQL().Add("select " + coluna + " from QZEV_REQANDAMENTO where SEQUENCIA = " + std::to_string(sequencia));
    consulta.Open();
    return consulta.FieldByName(coluna).AsString();
  }
};

}  // namespace

// For a key the series is the 3 digits after the first 22 and the number the 9 after those: 002
// and 000456789 give "2" and "456789". A voiding identifier has a two-digit year and no month, so
// its series starts after 20 digits, followed by the first and last numbers; the last is the one
// shown, 20 for a range of 10 to 20. An empty key gives nulls, while one too short or with letters
// in those places gives "0" for both.
TEST(NotaSerieDaChave, CutsNumberAndSeriesFromTheKeyOrTheVoidingIdentifierAsTheKindHoldsThem) {
  const struct {
    const char* tipoKind;
    std::string chave;
    std::string nota, serie;  // "" for null
  } casos[] = {
      {"ENVIO", kChave, "1234", "1"},
      {"EVENTO", "41241198765432000198550020004567891000456781", "456789", "2"},
      {"INUTILIZACAO", kInutilizacao, "20", "1"},
      {"INUTILIZACAO", "35241234567800019555900000000010999999999", "999999999", "900"},
      {"ENVIO", "", "", ""},
      {"INUTILIZACAO", "", "", ""},
      {"ENVIO", "3524021234", "0", "0"},
      {"ENVIO", "352402123456780001955500A0000012X41102030408", "0", "0"},
      // No key: the ERP's ID_ENVIO of a request that named no kind, and a
      // row of a kind only the server knows.
      {"DESCONHECIDO", "35241212345678000195550010000043211556677889", "", ""},
      {"DESCONHECIDO", "1234", "", ""},
      {"STATUSSERVICO", kChave, "", ""},
  };
  // Null and "0" must stay apart: null leaves the cell blank, as for a request that has no key
  // yet, and "0" shows that there was a key that could not be read.
  for (const auto& caso : casos) {
    const auto [nota, serie] = NotaSerieDaChave(caso.tipoKind, caso.chave);
    EXPECT_EQ(nota.IsNull() ? "" : nota.AsString(), caso.nota) << caso.chave;
    EXPECT_EQ(serie.IsNull() ? "" : serie.AsString(), caso.serie) << caso.chave;
  }
}

TEST(SituacaoReprocessamento, EachKindGoesBackToThePassThatTakesIt) {
  EXPECT_EQ(SituacaoReprocessamento("AQUISICAO"), 8);
  EXPECT_EQ(SituacaoReprocessamento("IMPRESSAO"), 4);
  for (const char* tipoKind : {"ENVIO", "CONSULTA", "EVENTO", "CANCELAMENTO", "CANCINUT", "INUTILIZACAO"})
    EXPECT_EQ(SituacaoReprocessamento(tipoKind), 0) << tipoKind;
  // No value at all, and not 0, because 0 is a real state that would send the row to a pass.
  EXPECT_EQ(SituacaoReprocessamento("CONSULTADEST"), std::nullopt);
}

TEST_F(AndamentoTeste, ListsOnlyRequestsThatDidNotSucceedWithLabelsNumberAndSeries) {
  // Rows 1 to 9 carry the codes that count as success, 0 among them, and must stay out of the list
  // though they are at state 9 like most of the others. Rows 20 to 27 hold one request of each
  // kind that did not succeed, so the expected list is exactly those eight.
  int sequencia = 1;
  for (int sucesso : {0, 100, 101, 102, 135, 136, 150, 151, 155}) Insere({.sequencia = sequencia++, .codigo = sucesso});
  Insere({.sequencia = 20, .tipoKind = "AQUISICAO", .codigo = 9921});
  Insere({.sequencia = 21, .codigo = 9012, .situacao = 3, .chave = ""});
  Insere({.sequencia = 22, .tipoKind = "INUTILIZACAO", .codigo = 241, .chave = kInutilizacao});
  Insere({.sequencia = 23, .tipoKind = "CANCINUT", .codigo = 573});
  Insere({.sequencia = 24, .tipoKind = "EVENTO", .codigo = 573});
  Insere({.sequencia = 25, .tipoKind = "CANCELAMENTO", .codigo = 218});
  Insere({.sequencia = 26, .tipoKind = "CONSULTA", .codigo = 217});
  Insere({.sequencia = 27, .tipoKind = "IMPRESSAO", .codigo = 9024});

  EXPECT_EQ(tela->cdsCadAndamento().rowCount(), 0) << "nothing before the first query";
  Consulta();
  EXPECT_EQ(Sequencias(), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27}));

  const struct {
    int sequencia;
    const char* tipo;
    const char* nota;
    const char* serie;
  } esperados[] = {
      {20, "Envio de Email", "1234", "1"},       {21, "Autorização de uso", "", ""},
      {22, "Inutilização", "20", "1"},           {23, "Cancelamento/Inutilização", "1234", "1"},
      {24, "Eventos", "1234", "1"},              {25, "Cancelamento", "1234", "1"},
      {26, "Consulta", "1234", "1"},             {27, "Impressão", "1234", "1"},
  };
  // Row 21 has an empty key, so its number and series are blank; row 22 takes its number from the
  // end of the voided range.
  for (const auto& e : esperados) {
    const int linha = LinhaDe(e.sequencia);
    EXPECT_EQ(Celula(linha, kAndTipo), e.tipo) << e.sequencia;
    EXPECT_EQ(Celula(linha, kAndNota), e.nota) << e.sequencia;
    EXPECT_EQ(Celula(linha, kAndSerie), e.serie) << e.sequencia;
  }
  const int linha = LinhaDe(20);
  // The column called instance shows ID_SERVER and the one called base shows ID_INSTANCIA, so the
  // two are easy to swap by their names.
  EXPECT_EQ(Celula(linha, kAndInstancia), "ERP01");
  EXPECT_EQ(Celula(linha, kAndBase), "MATRIZ");
  EXPECT_EQ(Celula(linha, kAndChave), kChave);
  EXPECT_EQ(Celula(linha, kAndEmitente), "12345678000195");
  EXPECT_EQ(Celula(linha, kAndDataHora), "01/02/2024 10:00:00");
  EXPECT_EQ(Celula(linha, kAndStatus), "9921");
  EXPECT_EQ(Celula(linha, kAndDescricao), "Rejeição: teste");

  // The last request first.
  std::vector<std::string> tipos;
  // All eight rows have the same DATA_HORA, so the date cannot order them: the expected kinds run
  // from sequence 27 down to 20, which leaves the sequence as what decides between equal times.
  for (const LinhaRowSet& l : tela->cdsCadAndamento().Linhas()) tipos.push_back(l[kAndTipoKind].AsString());
  EXPECT_EQ(tipos, (std::vector<std::string>{"IMPRESSAO", "CONSULTA", "CANCELAMENTO", "EVENTO", "CANCINUT",
                                             "INUTILIZACAO", "ENVIO", "AQUISICAO"}));

  const auto& grade = Controle<QTableView>("grdCadastro");
  // The model has more columns than the operator sees, such as the sequence and the raw kind,
  // which the tests read from the rows. Only the visible titles are compared, so showing one of
  // the internal columns, or moving a visible one, fails here.
  std::vector<std::string> titulos;
  for (int c = 0; c < kColunasAndamento; ++c)
    if (!grade.isColumnHidden(c))
      titulos.push_back(grade.model()->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"Tipo", "Instância", "Base", "Nota Fiscal", "Série", "Chave",
                                               "CNPJ Emitente", "Data/Hora", "Status", "Descrição"}));
}

// The "Tipo:" items the operators know, in their order, each selecting
// its kind; "Todos" last and checked at the start.
TEST_F(AndamentoTeste, TheKindFilterOffersTheDescriptorsItemsInTheirOrder) {
  std::vector<std::pair<std::string, std::string>> itens;
  for (const QRadioButton* item : Controle<QGroupBox>("rdgTipo").findChildren<QRadioButton*>())
    itens.emplace_back(item->objectName().toStdString(), item->text().toStdString());
  EXPECT_EQ(itens, (std::vector<std::pair<std::string, std::string>>{{"rdbEnvio", "Envio"},
                                                                     {"rdbCancelamento", "Cancelamento"},
                                                                     {"rdbEvento", "Evento"},
                                                                     {"rdbInutilizacao", "Inutilização"},
                                                                     {"rdbCancInut", "Cancelamento / Inutilização"},
                                                                     {"rdbEmail", "Envio de E-mail"},
                                                                     {"rdbTodos", "Todos"}}));
  EXPECT_TRUE(Controle<QRadioButton>("rdbTodos").isChecked());
}

// The dates sit on the edges of the days: rows 1 and 2 are the first and last second of 1
// February, row 3 the first second of the 2nd and row 4 the last second of 31 January. A filter
// that cut a day one second short, or ran one second over, would change an expected list. Row 5 is
// at noon on 10 March, so an end date that meant midnight would lose it.
TEST_F(AndamentoTeste, FiltersSelectByCompanyKindAndDate) {
  Insere({.sequencia = 1, .emitente = "01234567000195", .dataHora = "2024-02-01 00:00:00"});
  Insere({.sequencia = 2, .tipoKind = "EVENTO", .dataHora = "2024-02-01 23:59:59"});
  Insere({.sequencia = 3, .dataHora = "2024-02-02 00:00:00"});
  Insere({.sequencia = 4, .tipoKind = "AQUISICAO", .emitente = "01234567000195", .dataHora = "2024-01-31 23:59:59"});
  Insere({.sequencia = 5, .tipoKind = "INUTILIZACAO", .emitente = "98765432000198", .dataHora = "2024-03-10 12:00:00",
          .chave = kInutilizacao});
  Insere({.sequencia = 6, .tipoKind = "CANCINUT", .dataHora = "2024-03-11 08:00:00"});

  auto& empresas = Controle<CheckComboBox>("cbEmitente");
  ASSERT_EQ(empresas.count(), 3);
  EXPECT_EQ(empresas.itemText(0).toStdString(), "ALFA PAPELARIA LTDA");
  const struct {
    // Positions in cbEmitente, where 0 is ALFA, 1 BETA and 2 GAMA; an empty set filters by no
    // company. The filters add up: BETA has rows 2, 3 and 6, of which only 3 is an ENVIO, and it
    // falls on 2 February, so {1} with rdbEnvio and that start date leaves {3}.
    std::set<int> marcadas;
    const char* tipo;
    std::optional<QDate> inicio, fim;
    std::vector<int> esperadas;
  } casos[] = {
      {{}, "rdbTodos", {}, {}, {1, 2, 3, 4, 5, 6}},
      {{0}, "rdbTodos", {}, {}, {1, 4}},  // the CNPJ with a leading zero
      {{0, 1}, "rdbTodos", {}, {}, {1, 2, 3, 4, 6}},
      {{0, 1, 2}, "rdbTodos", {}, {}, {1, 2, 3, 4, 5, 6}},
      {{}, "rdbEnvio", {}, {}, {1, 3}},
      {{}, "rdbEvento", {}, {}, {2}},
      {{}, "rdbInutilizacao", {}, {}, {5}},
      {{}, "rdbCancInut", {}, {}, {6}},
      {{}, "rdbEmail", {}, {}, {4}},
      {{}, "rdbCancelamento", {}, {}, {}},
      {{}, "rdbTodos", QDate(2024, 2, 1), {}, {1, 2}},  // a start date alone: that day
      {{}, "rdbTodos", {}, QDate(2024, 2, 1), {1, 2, 3, 4, 5, 6}},  // an end date alone: no date filter
      {{}, "rdbTodos", QDate(2024, 1, 31), QDate(2024, 2, 1), {1, 2, 4}},
      {{}, "rdbTodos", QDate(2024, 2, 2), QDate(2024, 3, 10), {3, 5}},
      {{1}, "rdbEnvio", QDate(2024, 2, 2), {}, {3}},
      {{}, "rdbTodos", QDate(2024, 2, 2), QDate(2024, 2, 1), {}},  // an end before the start: no day
  };
  for (const auto& caso : casos) {
    // Every box is set in each case, checked or not, and both dates are written even when empty,
    // so nothing is left over from the case before.
    for (int i = 0; i < empresas.count(); ++i) empresas.SetMarcado(i, caso.marcadas.count(i) > 0);
    Controle<QRadioButton>(caso.tipo).setChecked(true);
    Controle<OptionalDateEdit>("edtDataInicial").SetData(caso.inicio);
    Controle<OptionalDateEdit>("edtDataFinal").SetData(caso.fim);
    Consulta();
    EXPECT_EQ(Sequencias(), caso.esperadas) << caso.tipo << " " << caso.marcadas.size();
  }

  // Clearing empties the list and resets the filters but runs no query: the count is 0 until the
  // next Consulta, which then finds all six rows again.
  Controle<QPushButton>("btnLimpar").click();
  EXPECT_EQ(tela->cdsCadAndamento().rowCount(), 0);
  EXPECT_TRUE(empresas.Checked().empty());
  EXPECT_EQ(Controle<OptionalDateEdit>("edtDataInicial").Data(), std::nullopt);
  EXPECT_EQ(Controle<OptionalDateEdit>("edtDataFinal").Data(), std::nullopt);
  EXPECT_TRUE(Controle<QRadioButton>("rdbTodos").isChecked());
  Consulta();
  EXPECT_EQ(Sequencias().size(), 6u);
}

// A cut list keeps the last requests (today's), whatever their kind and
// key, and says so.
TEST_F(AndamentoTeste, AListBeyondTheLimitKeepsTheLastRequestsAndSaysSo) {
  std::string sql = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5001)"
                    " insert into QZEV_REQANDAMENTO (SEQUENCIA, TIPO_KIND, CHAVE_NFE, EMITENTE, DATA_HORA,"
                    " CODIGO_STATUS, SITUACAO) select i, case when i % 2 = 0 then 'ENVIO' else 'AQUISICAO' end,"
                    " printf('3524%040d', 6000 - i), '12345678000195',"
                    " datetime('2024-02-01 10:00:00', '+' || i || ' minutes'), 539, 9 from n";
  instalacao.Executa(sql);
  Consulta();
  ASSERT_EQ(tela->cdsCadAndamento().rowCount(), 5000);
  EXPECT_EQ(tela->cdsCadAndamento().Linha(0)[kAndSequencia].AsLargeInt(), 5001) << "the last request first";
  EXPECT_EQ(tela->cdsCadAndamento().Linha(4999)[kAndSequencia].AsLargeInt(), 2);
  EXPECT_EQ(Controle<QLabel>("lblAviso").text().toStdString(),
            "Mostrando as 5.000 mais recentes de 5.001 linhas (da requisição mais recente à mais antiga). "
            "Refine o filtro para ver as demais.");
  // No row is an EVENTO, so this list is empty and within the limit; the notice of the earlier
  // query must not stay on the screen.
  Controle<QRadioButton>("rdbEvento").setChecked(true);
  Consulta();
  EXPECT_TRUE(Controle<QLabel>("lblAviso").text().isEmpty());
}

namespace {

// Begins with a space because it is added to the end of another sentence. kRespondida, in turn,
// stops at the open parenthesis: with 539 the whole reads "Requisição já respondida ao ERP (código
// 539). Para repetir, envie uma nova requisição pelo ERP."
const std::string kNovaRequisicao = " Para repetir, envie uma nova requisição pelo ERP.";
const std::string kEmailNaoEnviado =
    "O e-mail não foi enviado (código 9921). Para enviar de novo, use \"Enviar E-mail\" na tela Autorização de Uso.";
const std::string kRespondida = "Requisição já respondida ao ERP (código ";
const std::string kAguardaResposta = "Aguardando o servidor: a resposta ao ERP é gravada na próxima verificação.";
const std::string kAguardaSefaz = "Aguardando a SEFAZ: o servidor confirma o resultado na próxima verificação.";
const std::string kAguardaServidor = "Aguardando o servidor: a requisição é atendida na próxima verificação.";
const std::string kOferecida = "Requisição encerrada com erro: pode ser reprocessada.";

}  // namespace

// Every kind, state and code the server leaves: the screen offers only a row
// that ended in error without an answer, says why for each other one, and
// the action run anyway on a row not offered (the disabled button cannot be
// clicked, so it is called) changes nothing.
TEST_F(AndamentoTeste, ReprocessingIsOfferedOnlyForARowEndedInErrorWithoutAnAnswer) {
  // Neither the code nor the state decides alone. With 9012, an EVENTO is waiting at 0, being
  // served at 1 and offered at 3, while an ENVIO at 3 with the same code still waits for its
  // answer line. An EVENTO at 3 is offered with 9012 or 9029 but not with 9021. A change to the
  // rule should be tried against the rows that differ from their neighbour in one value only.
  const struct {
    const char* tipoKind;
    int situacao;
    int codigo;
    // The same sentence is expected in three places: the label, the button's tooltip and, when the
    // action is run on a row not offered, the warning.
    std::string motivo;
    int depois;  // the state after the operator said Yes; -1 when not offered
  } casos[] = {
      // Ended and answered: whatever the code, never sent again.
      {"ENVIO", 9, 539, kRespondida + "539)." + kNovaRequisicao, -1},
      {"EVENTO", 9, 9022, kRespondida + "9022)." + kNovaRequisicao, -1},
      {"EVENTO", 9, 573, kRespondida + "573)." + kNovaRequisicao, -1},
      {"CANCELAMENTO", 9, 9012, kRespondida + "9012)." + kNovaRequisicao, -1},
      {"INUTILIZACAO", 9, 241, kRespondida + "241)." + kNovaRequisicao, -1},
      {"CANCINUT", 9, 9021, kRespondida + "9021)." + kNovaRequisicao, -1},
      {"CONSULTA", 9, 217, "Requisição já concluída pelo servidor (código 217)." + kNovaRequisicao, -1},
      {"IMPRESSAO", 9, 9024, "Requisição já concluída pelo servidor (código 9024)." + kNovaRequisicao, -1},
      // A mail that failed is sent again by the screen's own action.
      {"AQUISICAO", 9, 9921, kEmailNaoEnviado, -1},
      {"ENVIO", 9, 9921, kEmailNaoEnviado, -1},
      {"EVENTO", 9, 9921, kEmailNaoEnviado, -1},
      {"ENVIO", 9, 9920,
       "Envio do e-mail em andamento no servidor (código 9920). Se o servidor parou, o e-mail é enviado de novo quando "
       "ele reiniciar.",
       -1},
      // Sent, outcome not known: the server settles it.
      {"EVENTO", 0, 9013, kAguardaSefaz, -1},
      {"CANCINUT", 0, 9013, kAguardaSefaz, -1},
      {"ENVIO", 0, 9013, kAguardaSefaz, -1},
      // Received again (reprocessed before) or being served.
      {"EVENTO", 0, 9012, kAguardaServidor, -1},
      {"EVENTO", 1, 9012, "Em atendimento pelo servidor.", -1},
      {"ENVIO", 2, 103, "Aguardando o resultado do lote na SEFAZ: o servidor o consulta na próxima verificação.", -1},
      {"ENVIO", 4, 9025, "Aguardando a impressão pelo servidor.", -1},
      {"IMPRESSAO", 4, 9024, "Aguardando a impressão pelo servidor.", -1},
      {"AQUISICAO", 8, 9921, "Aguardando a finalização pelo servidor.", -1},
      // At 3, answered by the server at its next check.
      {"ENVIO", 3, 9012, kAguardaResposta, -1},
      {"ENVIO", 3, 215, kAguardaResposta, -1},
      {"EVENTO", 3, 9021, kAguardaResposta, -1},
      {"INUTILIZACAO", 3, 9021, kAguardaResposta, -1},
      {"AQUISICAO", 3, 9921, "Aguardando o servidor: a requisição é finalizada na próxima verificação.", -1},
      // At 3 with no answer: offered, back to its kind's pass.
      {"EVENTO", 3, 9012, kOferecida, 0},
      {"EVENTO", 3, 9029, kOferecida, 0},
      {"CANCELAMENTO", 3, 9012, kOferecida, 0},
      {"INUTILIZACAO", 3, 9030, kOferecida, 0},
      {"CANCINUT", 3, 9031, kOferecida, 0},
      {"CONSULTA", 3, 9012, kOferecida, 0},
      {"IMPRESSAO", 3, 9024, kOferecida, 4},
      // Kinds no pass takes, and states the server does not keep.
      {"CONSULTADEST", 3, 9021, "O servidor não reprocessa requisições do tipo CONSULTADEST." + kNovaRequisicao, -1},
      {"", 3, 9011, "O servidor não reprocessa requisições sem tipo." + kNovaRequisicao, -1},
      {"EVENTO", 5, 9012, "Situação 5 desconhecida: a requisição não pode ser reprocessada.", -1},
      {"EVENTO", -1, 9012, "Requisição sem situação definida: não pode ser reprocessada.", -1},
  };
  auto& botao = Controle<QPushButton>("btnReprocessar");
  auto& acao = Controle<QAction>("ReprocessarRequisicao1");
  auto& rotulo = Controle<QLabel>("lblReprocessamento");
  int sequencia = 0;
  for (const auto& caso : casos) {
    const std::string nome = std::string(caso.tipoKind) + " " + std::to_string(caso.situacao) + "/" +
                             std::to_string(caso.codigo);
    const bool oferecido = caso.depois >= 0;
    // Each case adds its row and leaves it there, so the list grows through the loop and every
    // case has a sequence of its own.
    Insere({.sequencia = ++sequencia, .tipoKind = caso.tipoKind, .codigo = caso.codigo, .situacao = caso.situacao});
    Seleciona(sequencia);
    EXPECT_EQ(botao.isEnabled(), oferecido) << nome;
    EXPECT_EQ(acao.isEnabled(), oferecido) << nome;
    EXPECT_EQ(rotulo.text().toStdString(), caso.motivo) << nome;
    EXPECT_EQ(botao.toolTip().toStdString(), caso.motivo) << nome;

    prompter.avisos.clear();
    // Yes is ready even for rows that are not offered. If the screen asked by mistake, the answer
    // would let the change through and the checks on the warnings and on the state would both
    // catch it.
    prompter.confirmacoes = {true};
    if (oferecido) {
      botao.click();
      EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"confirma", "Confirme o reprocessamento da solicitação?"}}))
          << nome;
      EXPECT_EQ(Coluna(sequencia, "SITUACAO"), std::to_string(caso.depois)) << nome;
      // Only the state changes: the row keeps its result until the server
      // handles it again, and so stays in the list, now waiting.
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), std::to_string(caso.codigo)) << nome;
      // Lists again and returns to the row, which is now at 0 or 4 and so is one the server has to
      // handle: it must not be offered a second time.
      Seleciona(sequencia);
      EXPECT_FALSE(botao.isEnabled()) << nome;
      continue;
    }
    botao.click();
    EXPECT_TRUE(prompter.avisos.empty()) << nome << ": a disabled button does nothing";
    // Calls the action past the disabled button. The one expected entry is the warning with the
    // reason, so no question may come before it, and the state must be what was inserted, null
    // included.
    tela->Reprocessar();
    EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", caso.motivo}})) << nome;
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), caso.situacao < 0 ? "" : std::to_string(caso.situacao)) << nome;
  }
  // None of the rows left the list, neither those sent back nor those refused.
  EXPECT_EQ(Sequencias().size(), std::size(casos));
}

// A reprocessing the database refuses is said in Portuguese, the row left
// as it was and the database's words logged; it may be tried again.
TEST_F(AndamentoTeste, AReprocessingTheDatabaseRefusesIsSaidAndMayBeTriedAgain) {
  auto& botao = Controle<QPushButton>("btnReprocessar");
  Insere({.sequencia = 1, .tipoKind = "EVENTO", .codigo = 9012, .situacao = 3});
  // The trigger makes SQLite abort the update itself, so the failure comes at the write, after the
  // row was read, found fit and confirmed.
  instalacao.Executa("create trigger recusa before update on QZEV_REQANDAMENTO"
                     " begin select raise(abort, 'tabela em uso'); end");
  Seleciona(1);
  prompter.confirmacoes = {true};
  botao.click();
  // The last entry is taken because the question comes before it. The operator sees only the
  // general sentence, while the words from the trigger are looked for in the log.
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"avisa", AvisoFalhaGravacao("O reprocessamento não foi gravado.")}));
  EXPECT_NE(TextoLog().find("O reprocessamento não foi gravado. [tabela em uso"), std::string::npos) << TextoLog();
  EXPECT_EQ(Coluna(1, "SITUACAO"), "3");
  instalacao.Executa("drop trigger recusa");
  Seleciona(1);
  prompter.confirmacoes = {true};
  botao.click();
  EXPECT_EQ(Coluna(1, "SITUACAO"), "0");
}

TEST_F(AndamentoTeste, ReprocessingReadsTheRowAgainAndLeavesARowThatMovedMeanwhile) {
  auto& botao = Controle<QPushButton>("btnReprocessar");
  Insere({.sequencia = 1, .tipoKind = "EVENTO", .codigo = 9012, .situacao = 3});
  Seleciona(1);
  // No answer was prepared, which the prompter takes as No, so the state stays at 3.
  botao.click();  // No
  EXPECT_EQ(Coluna(1, "SITUACAO"), "3");

  // The list is read again after reprocessing: a row added since shows.
  Insere({.sequencia = 2, .tipoKind = "CANCELAMENTO", .codigo = 9012, .situacao = 3});
  prompter.confirmacoes = {true};
  botao.click();
  EXPECT_EQ(Coluna(1, "SITUACAO"), "0");
  // There is no Consulta between the insertion of row 2 and this check: it can appear only because
  // the reprocessing itself read the list again.
  EXPECT_EQ(Sequencias(), (std::vector<int>{1, 2}));

  // Listed while offered; the server then answered it (a settled event's
  // line written with state 9): the stale button resends nothing.
  Insere({.sequencia = 3, .tipoKind = "EVENTO", .codigo = 9012, .situacao = 3});
  Seleciona(3);
  ASSERT_TRUE(botao.isEnabled());
  // The screen still holds the row as 3/9012 with its button enabled, while the table now says
  // 9/573. The click is expected to give only the warning and no question, so the row has to be
  // read and judged again before the operator is asked.
  instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 9, CODIGO_STATUS = 573 where SEQUENCIA = 3");
  prompter.avisos.clear();
  prompter.confirmacoes = {true};
  botao.click();
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", kRespondida + "573)." + kNovaRequisicao}}));
  EXPECT_EQ(Coluna(3, "SITUACAO"), "9");
  // The list shows the row as it is now.
  Seleciona(3);
  EXPECT_FALSE(botao.isEnabled());
  EXPECT_EQ(Controle<QLabel>("lblReprocessamento").text().toStdString(), kRespondida + "573)." + kNovaRequisicao);

  // Another operator's monitor reprocessed it first.
  Insere({.sequencia = 4, .tipoKind = "INUTILIZACAO", .codigo = 9012, .situacao = 3, .chave = kInutilizacao});
  Seleciona(4);
  instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 0 where SEQUENCIA = 4");
  prompter.avisos.clear();
  botao.click();
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", kAguardaServidor}}));
  EXPECT_EQ(Coluna(4, "SITUACAO"), "0");

  // Moved between the question and the answer: taken by the server, or
  // still at 3 but with its answer line now due (9021). The update is
  // guarded by what was judged, so neither is touched.
  const struct {
    // The changed columns as they go into the UPDATE, with the state the row must keep afterwards.
    // The second case is the reason the guard cannot look at the state alone: the row goes from
    // 3/9029 to 3/9021, the state is the same and only the code tells that it is no longer free to
    // be sent back.
    const char* mudanca;
    const char* situacao;
  } mudancas[] = {
      {"SITUACAO = 1", "1"},
      {"CODIGO_STATUS = 9021", "3"},
      {"SITUACAO = 9, CODIGO_STATUS = 136", "9"},
  };
  int sequencia = 10;
  for (const auto& m : mudancas) {
    Insere({.sequencia = ++sequencia, .tipoKind = "EVENTO", .codigo = 9029, .situacao = 3});
    Seleciona(sequencia);
    prompter.avisos.clear();
    // The function holds the loop's variables by reference and runs during the click below, so it
    // is valid only within this turn of the loop.
    prompter.aoConfirmar = [&] {
      instalacao.Executa(std::string("update QZEV_REQANDAMENTO set ") + m.mudanca +
                         " where SEQUENCIA = " + std::to_string(sequencia));
    };
    prompter.confirmacoes = {true};
    botao.click();
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), m.situacao) << m.mudanca;
    EXPECT_EQ(prompter.avisos.back(),
              (Aviso{"avisa", "A requisição foi tomada pelo servidor antes do reprocessamento e não foi alterada."}))
        << m.mudanca;
  }
  // The prompter outlives the loop. If the hook stayed, the next question would run it with a
  // reference to a case that is gone.
  prompter.aoConfirmar = nullptr;

  // A row whose code was emptied meanwhile is still one that ended without
  // an answer: the guard matches the empty code too.
  Insere({.sequencia = 20, .tipoKind = "CONSULTA", .codigo = 9012, .situacao = 3});
  Seleciona(20);
  // In SQL a comparison with null is never true, so a plain equality on the code would match no
  // row and report it as taken by the server. The state is still 3, and the row must go back to 0.
  instalacao.Executa("update QZEV_REQANDAMENTO set CODIGO_STATUS = null where SEQUENCIA = 20");
  prompter.confirmacoes = {true};
  botao.click();
  EXPECT_EQ(Coluna(20, "SITUACAO"), "0");

  // A row gone from the table.
  Seleciona(2);
  // Row 2 was never reprocessed, so it is still offered when it is deleted. The click must find it
  // gone before asking anything, and the list is read again without a query from the test.
  instalacao.Executa("delete from QZEV_REQANDAMENTO where SEQUENCIA = 2");
  prompter.avisos.clear();
  botao.click();
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", "A requisição não existe mais."}}));
  const std::vector<int> listadas = Sequencias();
  EXPECT_EQ(std::count(listadas.begin(), listadas.end(), 2), 0);
}

TEST_F(AndamentoTeste, ToolbarButtonsNeedACurrentRowAndReprocessingAnOfferedOne) {
  const char* salvar[] = {"btnSalvaTXT", "btnSalvaXMLRec", "btnSalvaXMLRet"};
  auto& reprocessar = Controle<QPushButton>("btnReprocessar");
  auto& rotulo = Controle<QLabel>("lblReprocessamento");
  // The screen opens with no current row, so nothing can be saved or reprocessed and there is no
  // reason to show.
  EXPECT_FALSE(reprocessar.isEnabled());
  for (const char* botao : salvar) EXPECT_FALSE(Controle<QPushButton>(botao).isEnabled()) << botao;
  EXPECT_TRUE(rotulo.text().isEmpty());

  Insere({.sequencia = 1, .codigo = 539, .situacao = 9});
  Insere({.sequencia = 2, .tipoKind = "EVENTO", .codigo = 9012, .situacao = 3});
  Seleciona(1);
  // Saving needs only a current row: these rows have no text or XML stored, and that is told at
  // the click, not by a disabled button.
  for (const char* botao : salvar) EXPECT_TRUE(Controle<QPushButton>(botao).isEnabled()) << botao;
  EXPECT_FALSE(reprocessar.isEnabled());
  EXPECT_EQ(rotulo.text().toStdString(), kRespondida + "539)." + kNovaRequisicao);

  // Moving to another row updates the button, the menu item and the line.
  auto& grade = Controle<QTableView>("grdCadastro");
  // Only the current row changes here, with no new query, so the controls have to follow the
  // selection itself.
  grade.setCurrentIndex(grade.model()->index(LinhaDe(2), 0));
  EXPECT_TRUE(reprocessar.isEnabled());
  EXPECT_TRUE(Controle<QAction>("ReprocessarRequisicao1").isEnabled());
  EXPECT_EQ(rotulo.text().toStdString(), kOferecida);

  // Clearing the list takes the current row away, and with it the offer and its explanation.
  Controle<QPushButton>("btnLimpar").click();
  EXPECT_FALSE(reprocessar.isEnabled());
  EXPECT_FALSE(Controle<QAction>("ReprocessarRequisicao1").isEnabled());
  EXPECT_TRUE(rotulo.text().isEmpty());
}

TEST_F(AndamentoTeste, SavesTheTxtInWindows1252AndTheXmlAsStoredNeverReplacingWithoutAsking) {
  Insere({.sequencia = 1});
  Insere({.sequencia = 2, .tipoKind = "INUTILIZACAO", .chave = kInutilizacao});
  const std::string txt = "0000|ENVIO\r\n1000|Informação complementar: São Paulo";
  const std::string enviado = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><xNome>Ação Ótica</xNome></NFe>";
  const std::string retorno = "<retEnviNFe><xMotivo>Rejeição: Duplicidade</xMotivo></retEnviNFe>";
  TParams params;
  params.Add("TXT").SetAsMemo(txt);
  params.Add("ENVIADO").SetAsMemo(enviado);
  params.Add("RETORNO").SetAsMemo(retorno);
  // There is no where clause, so both rows receive the three texts. They go as parameters, which
  // keeps the accents and quotes exactly as written.
  ConfiguracaoNFe->BancoSrv().Conexao()->Executa(
      "update QZEV_REQANDAMENTO set MSG_ENTRADA = :TXT, XML_ENVIADO = :ENVIADO, XML_RETORNO = :RETORNO", params);

  const std::string pasta = instalacao / "salvos";
  std::filesystem::create_directories(pasta);
  Seleciona(1);
  prompter.arquivos = {pasta + "/envio.txt", pasta + "/envio.xml", pasta + "/retorno.xml"};
  Controle<QPushButton>("btnSalvaTXT").click();
  Controle<QPushButton>("btnSalvaXMLRec").click();
  Controle<QPushButton>("btnSalvaXMLRet").click();
  // The text file is the stored UTF-8 turned into Windows-1252, with a line break added after its
  // last line. The two XML files below must be equal to the stored bytes, since converting them
  // would contradict the encoding the document declares.
  EXPECT_EQ(LeArquivo(pasta + "/envio.txt"), Utf8ToAnsi(txt) + "\r\n");
  // Looks for the bytes of "ç" and "ã" in Windows-1252, so the check does not rest only on
  // Utf8ToAnsi, which the line above also uses.
  EXPECT_NE(LeArquivo(pasta + "/envio.txt").find("Informa\xE7\xE3o"), std::string::npos);
  EXPECT_EQ(LeArquivo(pasta + "/envio.xml"), enviado);
  EXPECT_EQ(LeArquivo(pasta + "/retorno.xml"), retorno);
  // The text and the sent XML are offered the same name and differ only by the suffix the dialog
  // is given.
  EXPECT_EQ(prompter.nomesSugeridos, (std::vector<std::string>{kChave + "-envio", kChave + "-envio", kChave + "-retorno"}));
  EXPECT_EQ(prompter.filtros, (std::vector<std::string>{"Documento de Texto (*.txt)|txt", "Documento XML (*.xml)|xml",
                                                        "Documento XML (*.xml)|xml"}));

  // The context menu's items do the same; a file that exists is replaced
  // only when the operator says so.
  prompter.avisos.clear();
  // One path for each of the two attempts. The first is refused at the question and must leave
  // "anterior" in the file; the second is accepted and replaces it.
  prompter.arquivos = {pasta + "/envio.xml", pasta + "/envio.xml"};
  GravaArquivo(pasta + "/envio.xml", "anterior");
  Controle<QAction>("SalvarXMLEnviado1").trigger();  // No
  EXPECT_EQ(LeArquivo(pasta + "/envio.xml"), "anterior");
  prompter.confirmacoes = {true};
  Controle<QAction>("SalvarXMLEnviado1").trigger();
  EXPECT_EQ(LeArquivo(pasta + "/envio.xml"), enviado);
  // Entry 0 is the save dialog and entry 1 the question, so the operator chooses the file first
  // and is asked about replacing it after.
  EXPECT_EQ(prompter.avisos[1], (Aviso{"confirma", "O arquivo [" + pasta + "/envio.xml] já existe.\r\nDeseja substituí-lo?"}));

  // A key that is not an access key does not name the file; a cancelled
  // dialog writes nothing.
  prompter.nomesSugeridos.clear();
  // Row 2 holds a voiding identifier, 41 digits and not 44, so the name falls back on the
  // sequence: "Req2".
  Seleciona(2);
  Controle<QAction>("SalvarTXT1").trigger();
  Controle<QAction>("SalvarXMLRetornado1").trigger();
  EXPECT_EQ(prompter.nomesSugeridos, (std::vector<std::string>{"Req2-envio", "Req2-retorno"}));

  // Nothing stored: a warning and no dialog.
  instalacao.Executa("update QZEV_REQANDAMENTO set XML_RETORNO = null where SEQUENCIA = 2");
  prompter.avisos.clear();
  Controle<QPushButton>("btnSalvaXMLRet").click();
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", "A requisição não tem XML retornado."}}));

  // A folder that cannot be written is said, not only logged.
  prompter.avisos.clear();
  prompter.arquivos = {pasta + "/nao-existe/envio.txt"};
  Controle<QPushButton>("btnSalvaTXT").click();
  // The dialog was answered and the folder does not exist, so the failure comes at the writing:
  // the dialog's entry is followed by a warning that names the whole path.
  EXPECT_EQ(prompter.avisos,
            (std::vector<Aviso>{{"salva", "Salvar TXT"},
                                {"avisa", "Não foi possível gravar o arquivo " + pasta + "/nao-existe/envio.txt."}}));
}

namespace {

// The signed NFe element of a real authorised 4.00 document.
std::string NfeReal400() {
  const std::string proc = LeArquivo(PastaFontes() + "/../shared/realdocs/nfe.xml");
  const auto inicio = proc.find("<NFe ");
  // Copies the element byte by byte, from its opening tag to the end of "</NFe>", whose 6
  // characters are added to the position found. The search has a space after the name, so the
  // document's NFe must carry an attribute, such as its namespace. If it is not found, substr
  // throws and the test fails here.
  return proc.substr(inicio, proc.find("</NFe>") + 6 - inicio);
}

}  // namespace

TEST_F(AndamentoTeste, SchemaDetailOnlyForSchemaRefusalsAndOnlyWithTheSchemaFolder) {
  Insere({.sequencia = 1, .codigo = 204});
  Insere({.sequencia = 2, .codigo = 215});
  Insere({.sequencia = 3, .codigo = 225});
  QAction& detalhe = Controle<QAction>("Detalhedoerrodeschema1");
  // The menu's state is worked out when it is about to open, and no real menu opens in the test,
  // so the call is made by hand before each look at the item.
  tela->PopupMenu1Popup();
  EXPECT_FALSE(detalhe.isVisible()) << "no list yet";

  const struct {
    // Two separate questions: the code decides whether the item is shown, and the folder whether
    // it can be used. Code 204 hides it even with the schemas at hand, while 215 and 225 show it
    // disabled when the folder is empty.
    int sequencia;
    std::string pasta;
    bool visivel, habilitado;
  } casos[] = {
      {1, TEZMO_SCHEMA_DIR, false, false},
      {2, "", true, false},
      {3, "", true, false},
      {2, TEZMO_SCHEMA_DIR, true, true},
      {3, TEZMO_SCHEMA_DIR, true, true},
  };
  for (const auto& caso : casos) {
    ConfiguracaoNFe->SetPastaSchema(caso.pasta);
    Seleciona(caso.sequencia);
    tela->PopupMenu1Popup();
    EXPECT_EQ(detalhe.isVisible(), caso.visivel) << caso.sequencia << caso.pasta;
    EXPECT_EQ(detalhe.isEnabled(), caso.habilitado) << caso.sequencia << caso.pasta;
  }
}

TEST_F(AndamentoTeste, SchemaDetailShowsTheErrorsOfTheSentNFeByItsVersion) {
  ConfiguracaoNFe->SetPastaSchema(TEZMO_SCHEMA_DIR);
  std::string comErro = NfeReal400();
  // Skips the 7 characters of "<xNome>", so the 70 letters go to the start of the first name in
  // the document and make it longer than the 60 characters the layout allows.
  const auto nome = comErro.find("<xNome>") + 7;
  comErro.insert(nome, std::string(70, 'X'));
  const struct {
    int codigo;
    std::string xml, versao;
    // Only the beginning is compared, as what follows is the validator's own description. A valid
    // document shows nothing at all, and one that is not well formed has no field to name, so its
    // text goes from the heading straight to " - ".
    std::string inicio;  // the start of the text shown; "" for nothing shown
  } casos[] = {
      {215, comErro, "4.00", "Erro de validação do XML:\r\nFalha no campo 'xNome'"},
      {225, comErro, "4.00", "Erro de validação do XML:\r\nFalha no campo 'xNome'"},
      {225, NfeReal400(), "4.00", ""},
      // The same valid 4.00 document read as 3.10 breaks the 3.10 schema.
      {225, NfeReal400(), "3.10", "Erro de validação do XML:\r\nFalha no campo 'infNFe', attribute 'versao'"},
      {215, "<NFe><infNFe></NFe>", "4.00", "Erro de validação do XML:\r\n - "},
  };
  int sequencia = 0;
  for (const auto& caso : casos) {
    Insere({.sequencia = ++sequencia, .codigo = caso.codigo});
    TParams params;
    params.Add("XML").SetAsMemo(caso.xml);
    params.Add("VERSAO").SetAsString(caso.versao);
    params.Add("SEQUENCIA").SetAsInteger(sequencia);
    // Replaces the 4.00 that Insere writes with the case's version, which is what chooses the
    // schema: the same document passes as 4.00 and fails as 3.10.
    ConfiguracaoNFe->BancoSrv().Conexao()->Executa(
        "update QZEV_REQANDAMENTO set XML_ENVIADO = :XML, VERSAO = :VERSAO where SEQUENCIA = :SEQUENCIA", params);
    Seleciona(sequencia);
    prompter.avisos.clear();
    tela->PopupMenu1Popup();
    Controle<QAction>("Detalhedoerrodeschema1").trigger();
    if (caso.inicio.empty()) {
      EXPECT_TRUE(prompter.avisos.empty()) << sequencia;
      continue;
    }
    ASSERT_EQ(prompter.avisos.size(), 1u) << sequencia;
    EXPECT_EQ(prompter.avisos[0].tipo, "informa");
    // A search backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(prompter.avisos[0].texto.rfind(caso.inicio, 0), 0u) << prompter.avisos[0].texto;
  }
}

TEST_F(AndamentoTeste, TheMenuButtonShowsTheScreenWithTheCompanies) {
  // The fixture opened the database directly, without a connection file; the window is started as
  // the program would be, so the file is written before it.
  instalacao.GravaConexao(instalacao.banco);
  // The fixture's own screen goes first, so the one found below is the one the menu made. TearDown
  // then resets an empty pointer, which does nothing.
  tela.reset();
  PrompterRoteiro avisos;
  LancadorFalso lancador;
  TfrmRimuMenu janela(avisos, lancador, instalacao.programa);
  // Shown for real because a child control counts as visible only when its window is, and the
  // button's visibility is checked below.
  janela.show();
  ASSERT_TRUE(janela.FormShow());
  EXPECT_TRUE(janela.Botao(TfrmRimuMenu::btnErros).isVisible());
  EXPECT_TRUE(janela.Botao(TfrmRimuMenu::btnErros).isEnabled());
  janela.Botao(TfrmRimuMenu::btnErros).click();
  // The cast gives null if the button opened some other screen, and the assertion stops the test
  // before the pointer is used.
  auto* erros = qobject_cast<TfrmRimuAndamento*>(janela.TelaAtual());
  ASSERT_NE(erros, nullptr);
  EXPECT_EQ(erros->findChild<CheckComboBox*>("cbEmitente")->count(), 3);
  janela.close();
}
