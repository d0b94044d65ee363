// The received documents screen over register rows of a real SQLite
// configuration database: the filters as a table of cases, the columns, the
// manifestation buttons, the exact request a manifestation leaves for the
// server (read back by the server's own event reader), the justification
// checks, and the conversion of one received XML file.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <set>

#include "EntradaTeste.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uOptionalDateEdit.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "monitor/uManifestoDestinatario.h"
#include "monitor/uRimuEntrada.h"
#include "monitor/uRimuMenu.h"
#include "server/tipos/evento/uEventoXML.h"
#include "xml2txt/uArquivoEntrada.h"
#include "xml2txt/uConversaoEntrada.h"

using namespace tezmo::test;

namespace {

// The addressee with a leading zero, and a second one in a state without an
// event endpoint set.
constexpr const char* kMatriz = "01234567000195";
constexpr const char* kFilial = "98765432000198";
// Each key is the 44 digits of an NF-e: state, year and month, issuer CNPJ, model, series, number,
// emission type, code and check digit. kChaveA splits as 35, 2403, 11222333000181, 55, 001,
// 000001001, 1, 00001001, 0. The keys must agree with the CNPJ_EMITENTE and NRO_DOCUMENTO values
// inserted in SetUp; A and C share an issuer, which the issuer filters rely on.
constexpr const char* kChaveA = "35240311222333000181550010000010011000010010";
constexpr const char* kChaveB = "35240344555666000120550010000020021000020029";
constexpr const char* kChaveC = "41240311222333000181550010000010051000010058";
constexpr const char* kChaveD = "41240377888999000110550020000000071000000073";

// The notice that ends a recorded manifestation. Several tests compare it whole, so a change of
// wording in the screen is made here once.
const std::string kManifestacaoGravada = "Manifestação gravada: o servidor a envia à SEFAZ na próxima verificação.";

// Fixture with two companies and four register rows whose differences drive the tests. The
// prompter, the clock and the installation come from the base class; a test queues its answers in
// the prompter, clicks buttons by object name and then reads the prompter's notices and the
// request table.
class EntradaTeste : public TelaEntradaTeste {
 protected:
  void SetUp() override {
    // The base runs first because the inserts below need the installation it sets up.
    TelaEntradaTeste::SetUp();
    // The state code is what separates the companies: 35 is given an event endpoint set by the
    // update below, 41 is not, so a manifestation for FILIAL_PR has nowhere to go.
    InsereEmpresa("ERP01", "MATRIZ", kMatriz, "Comercial Andorinha Matriz", 35, "");
    InsereEmpresa("ERP02", "FILIAL_PR", kFilial, "Comercial Andorinha Filial PR", 41, "");
    // The rows sit on the edges of the filters. A is at 00:00:00 and B at 23:59:59 of 5 March, so
    // a one-day filter must take in both ends; C falls on the next day and D on the day before.
    // Their last events are none, 210210, 210200 and the unknown 999999. Changing a date also
    // changes the order C, B, A, D that tests use as row positions.
    instalacao.Executa(
        "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, TIPO_AUTORIZADOR, HOM_RECEPCAOEVENTO_VER,"
        " PRO_RECEPCAOEVENTO_VER) values (1, 0, '1.00', '1.00');"
        "update QZEV_ESTADOS set WS_EVENTOS = 1 where COD_UF = 35;"
        "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO,"
        " VAL_DOCUMENTO, DT_EMISSAO, STATUS_DOCTO, CNPJ_EMITENTE, IE_EMITENTE, RAZAO_SOCIAL, AMBIENTE,"
        " NFE_DOWNLOAD, ULTIMO_EVENTO) values"
        " ('01234567000195', 'ERP01', 'MATRIZ', '" + std::string(kChaveA) + "', 1001, 1, 1234.56,"
        "  '2024-03-05 00:00:00', '1', '11222333000181', '', 'DISTRIBUIDORA SERRA AZUL LTDA', 2, 'N', NULL),"
        " ('01234567000195', 'ERP01', 'MATRIZ', '" + kChaveB + "', 2002, 1, 89.9,"
        "  '2024-03-05 23:59:59', '2', '44555666000120', '', 'O''BRIEN TECIDOS LTDA', 2, 'S', '210210'),"
        " ('98765432000198', 'ERP02', 'FILIAL_PR', '" + kChaveC + "', 1005, 1, 15000,"
        "  '2024-03-06 08:30:00', '1', '11222333000181', '', 'DISTRIBUIDORA SERRA AZUL LTDA', 2, 'S', '210200'),"
        " ('98765432000198', 'ERP02', 'FILIAL_PR', '" + kChaveD + "', 7, 2, 320.4,"
        "  '2024-03-04 17:45:00', '1', '77888999000110', '', 'PAPELARIA PONTO CERTO', 1, 'N', '999999')");
  }

  // Builds the screen and calls onShown by hand, as no menu does it here. The list starts empty,
  // so a test that needs rows must click BitBtn1 first. The injected clock stands at 2024-12-10
  // 10:15:30, which is why requests and file names can be compared exactly.
  std::unique_ptr<TfrmRimuEntrada> Tela() {
    auto tela = std::make_unique<TfrmRimuEntrada>(prompter, relogio);
    tela->onShown();
    return tela;
  }

  // Finds the button by object name at any depth and clicks it as a user would; Qt ignores the
  // click when the button is disabled. The function returns void because ASSERT_NE needs that, and
  // a failed assertion leaves this helper but not the calling test.
  static void Clica(QWidget& tela, const char* nome) {
    auto* botao = tela.findChild<QPushButton*>(nome);
    ASSERT_NE(botao, nullptr) << nome;
    botao->click();
  }

  // Returns the stored keys in list order, not the grouped text the key column displays, so they
  // compare directly with the kChave constants.
  static std::vector<std::string> Chaves(TfrmRimuEntrada& tela) {
    std::vector<std::string> chaves;
    for (const LinhaRowSet& linha : tela.cdsCadEntrada().Linhas()) chaves.push_back(linha[kEntradaChave].AsString());
    return chaves;
  }

  // Shows the row with key `chave` as the current one.
  static void Seleciona(TfrmRimuEntrada& tela, const std::string& chave) {
    // Chaves walks the rows in order, so a position in its result is also the row number in the
    // model.
    const auto chaves = Chaves(tela);
    const auto achada = std::find(chaves.begin(), chaves.end(), chave);
    ASSERT_NE(achada, chaves.end()) << chave;
    // The manifestation buttons act on the grid's current row. The column given here just has to
    // be a valid one.
    tela.grdCadastro().setCurrentIndex(tela.cdsCadEntrada().index(int(achada - chaves.begin()), kEntradaRazaoSocial));
  }

  // One row of the request table the server reads. The field order matters to the braced
  // initialisation in Envios.
  struct Envio {
    std::string arquivo, empresa;
    int kind, status;
  };
  // Reads the table afresh on each call, so a test sees what is really stored and not what the
  // screen believes it wrote. Rows come by ID_ENVIO, and the tests take back() as the newest
  // request, which needs later requests to get higher numbers.
  std::vector<Envio> Envios() {
    TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
    consulta.SQL().Add("select KIND, ARQUIVO, STATUS, ID_EMPRESA from qzeventrada order by ID_ENVIO");
    consulta.Open();
    std::vector<Envio> envios;
    // Fields are fetched by name, so the column order of the select may differ from the order of
    // the struct, as it does here.
    for (; !consulta.Eof(); consulta.Next())
      envios.push_back({consulta.FieldByName("ARQUIVO").AsString(), consulta.FieldByName("ID_EMPRESA").AsString(),
                        consulta.FieldByName("KIND").AsInteger(), consulta.FieldByName("STATUS").AsInteger()});
    return envios;
  }
};

// Gives the text the user sees in a cell, after the model's formatting, where Chaves gives the raw
// value.
std::string Celula(const RowSetModel& modelo, int linha, int coluna) {
  return modelo.data(modelo.index(linha, coluna)).toString().toStdString();
}

}  // namespace

TEST_F(EntradaTeste, FiltersSelectTheRegisterRowsOfEachCase) {
  // Each case names the filter and the keys it must leave. With 5 to 6 March, B at 23:59:59 and C
  // at 08:30 on the last day are in, while D on the 4th is out. With just a start of the 5th, C is
  // out too, because a lone start date means that single day. The name that is SQL must match no
  // row, which shows it is taken as text.
  const struct {
    const char* caso;
    std::vector<int> empresas;  // checked items of the addressee combo
    const char* emitente;
    const char* razaoSocial;
    // An empty optional leaves the date field blank, which is different from any date.
    std::optional<QDate> inicio, fim;
    // A set, because these cases are about which rows come back; the order has its own test.
    std::set<std::string> chaves;
  } casos[] = {
      {"no filter", {}, "", "", {}, {}, {kChaveA, kChaveB, kChaveC, kChaveD}},
      {"addressee with a leading zero", {0}, "", "", {}, {}, {kChaveA, kChaveB}},
      {"both addressees", {0, 1}, "", "", {}, {}, {kChaveA, kChaveB, kChaveC, kChaveD}},
      {"the other addressee", {1}, "", "", {}, {}, {kChaveC, kChaveD}},
      {"issuer CNPJ", {}, "11222333000181", "", {}, {}, {kChaveA, kChaveC}},
      {"issuer name, any case", {}, "", "serra", {}, {}, {kChaveA, kChaveC}},
      {"issuer name with a quote", {}, "", "O'BRIEN", {}, {}, {kChaveB}},
      {"issuer name that is SQL", {}, "", "' or '1'='1", {}, {}, {}},
      {"blank name is no filter", {}, "", "   ", {}, {}, {kChaveA, kChaveB, kChaveC, kChaveD}},
      {"issuer CNPJ and name", {}, "11222333000181", "PAPELARIA", {}, {}, {}},
      {"start date alone is that day", {}, "", "", QDate(2024, 3, 5), {}, {kChaveA, kChaveB}},
      {"end date alone is no date filter", {}, "", "", {}, QDate(2024, 3, 5), {kChaveA, kChaveB, kChaveC, kChaveD}},
      {"both dates, last day whole", {}, "", "", QDate(2024, 3, 5), QDate(2024, 3, 6), {kChaveA, kChaveB, kChaveC}},
      {"addressee and date", {1}, "", "", QDate(2024, 3, 6), QDate(2024, 3, 6), {kChaveC}},
      {"an end before the start is no day", {}, "", "", QDate(2024, 3, 6), QDate(2024, 3, 5), {}},
  };
  // One screen serves all the cases, so a filter left over from the case before would show up as a
  // wrong result.
  auto tela = Tela();
  for (const auto& caso : casos) {
    // BitBtn2 clears the filters, so each case sets its fields from a blank form. BitBtn1 below
    // runs the search.
    Clica(*tela, "BitBtn2");
    for (int item : caso.empresas) tela->cbDestinatario().SetMarcado(item, true);
    tela->edtCnpjEmitente().setText(caso.emitente);
    tela->edtRazaoSocial().setText(QString::fromUtf8(caso.razaoSocial));
    tela->edtEmissaoInicial().SetData(caso.inicio);
    tela->edtEmissaoFinal().SetData(caso.fim);
    Clica(*tela, "BitBtn1");
    const auto chaves = Chaves(*tela);
    EXPECT_EQ(std::set<std::string>(chaves.begin(), chaves.end()), caso.chaves) << caso.caso;
  }
  // A query that failed could also leave an empty list, which is just what some cases expect. The
  // log tells the two apart.
  EXPECT_EQ(TextoLog().find("Falha"), std::string::npos) << TextoLog();
}

// A received NF-e its issuer cancelled (the server's distribution marks its
// register row so) shows as cancelled, with the cancellation as its event.
TEST_F(EntradaTeste, ACancelledNfeShowsCancelledWithItsEvent) {
  // Sets status and last event together on D alone, so the untouched A can serve as the contrast
  // in the same list.
  instalacao.Executa("update QZEV_DESTDFE set STATUS_DOCTO = '3', STATUS_EVENTO = 135, ULTIMO_EVENTO = '110111'"
                     " where CHAVE_NFE = '" + std::string(kChaveD) + "'");
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  // Fixes the positions used below: newest first puts D, of 4 March, at row 3 and A at row 2.
  ASSERT_EQ(Chaves(*tela), (std::vector<std::string>{kChaveC, kChaveB, kChaveA, kChaveD}));
  const RowSetModel& lista = tela->cdsCadEntrada();
  EXPECT_EQ(Celula(lista, 3, kEntradaStatus), "Cancelada");
  EXPECT_EQ(Celula(lista, 3, kEntradaEvento), "Cancelamento");
  EXPECT_EQ(Celula(lista, 2, kEntradaStatus), "Uso autorizado");
}

// Whether the whole NF-e reached the entry folder: awaited, delivered, or
// refused by the server's distribution (not proved as its issuer signed it,
// or not addressed to the company).
TEST_F(EntradaTeste, TheWholeNfeShowsAwaitedDeliveredOrRefused) {
  // SetUp has rows with 'S' and 'N' but none with 'R', so D is changed to cover the third state.
  instalacao.Executa("update QZEV_DESTDFE set NFE_DOWNLOAD = 'R' where CHAVE_NFE = '" + std::string(kChaveD) + "'");
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  ASSERT_EQ(Chaves(*tela), (std::vector<std::string>{kChaveC, kChaveB, kChaveA, kChaveD}));
  const RowSetModel& lista = tela->cdsCadEntrada();
  EXPECT_EQ(lista.headerData(kEntradaDownload, Qt::Horizontal).toString().toStdString(), "NF-e");
  // Row 0 is C, stored with 'S'; row 2 is A, stored with 'N'; row 3 is D, just set to 'R'.
  EXPECT_EQ(Celula(lista, 0, kEntradaDownload), "Entregue");
  EXPECT_EQ(Celula(lista, 2, kEntradaDownload), "Aguardando");
  EXPECT_EQ(Celula(lista, 3, kEntradaDownload), "Recusada");
  EXPECT_FALSE(tela->grdCadastro().isColumnHidden(kEntradaDownload));
}

TEST_F(EntradaTeste, ListsNewestFirstWithReadableColumnsAndClearEmptiesIt) {
  auto tela = Tela();
  // The combo is filled before any search, one item for each company of SetUp, and shows the
  // company name rather than the CNPJ.
  ASSERT_EQ(tela->cbDestinatario().count(), 2);
  EXPECT_EQ(tela->cbDestinatario().itemText(0).toStdString(), "Comercial Andorinha Matriz");
  Clica(*tela, "BitBtn1");
  EXPECT_EQ(Chaves(*tela), (std::vector<std::string>{kChaveC, kChaveB, kChaveA, kChaveD}));
  // A reference to the screen's own model: it stays in use through the later clear and searches,
  // so the row counts below are always current.
  const RowSetModel& lista = tela->cdsCadEntrada();
  const int linha = 2;  // kChaveA
  // Pairs of column and displayed text for A. The stored 1234.56 becomes 1.234,56, the date loses
  // its time and turns to day/month/year, the CNPJ keeps its leading zero, and a NULL last event
  // shows as empty text.
  const std::pair<int, const char*> celulas[] = {
      {kEntradaServer, "ERP01"},
      {kEntradaInstancia, "MATRIZ"},
      {kEntradaDestinatario, "01.234.567/0001-95"},
      {kEntradaEmitente, "11.222.333/0001-81"},
      {kEntradaRazaoSocial, "DISTRIBUIDORA SERRA AZUL LTDA"},
      {kEntradaNumero, "1001"},
      {kEntradaSerie, "1"},
      {kEntradaDataEmissao, "05/03/2024"},
      // The key in the groups of its parts, as the issued documents show it.
      {kEntradaChave, "35.2403.11222333000181.55.001.000001001.1.00001001.0"},
      {kEntradaValor, "1.234,56"},
      {kEntradaStatus, "Uso autorizado"},
      {kEntradaEvento, ""},
  };
  for (const auto& [coluna, texto] : celulas) EXPECT_EQ(Celula(lista, linha, coluna), texto) << coluna;
  // Row 1 is B, whose stored status '2' reads as denied. Known event codes are shown by name,
  // while a code without a name, like the 999999 of D, is shown as it is stored.
  EXPECT_EQ(Celula(lista, 1, kEntradaStatus), "Uso denegado");
  EXPECT_EQ(Celula(lista, 1, kEntradaEvento), "Ciência da Emissão");
  EXPECT_EQ(Celula(lista, 0, kEntradaEvento), "Confirmação da Operação");
  EXPECT_EQ(Celula(lista, 3, kEntradaEvento), "999999");
  // These two columns are hidden from the user but remain in the model, where code can still read
  // them.
  EXPECT_TRUE(tela->grdCadastro().isColumnHidden(kEntradaOpcao));
  EXPECT_TRUE(tela->grdCadastro().isColumnHidden(kEntradaAmbiente));
  EXPECT_EQ(lista.headerData(kEntradaDestinatario, Qt::Horizontal).toString().toStdString(), "CNPJ Destinatário");
  EXPECT_TRUE(tela->lblAviso().text().isEmpty());

  // Sets one filter of each kind, so the clear below has to reset the combo, the text and the
  // date.
  tela->cbDestinatario().SetMarcado(0, true);
  tela->edtRazaoSocial().setText("SERRA");
  tela->edtEmissaoInicial().SetData(QDate(2024, 3, 5));
  Clica(*tela, "BitBtn2");
  EXPECT_EQ(lista.rowCount(), 0);
  EXPECT_TRUE(tela->cbDestinatario().Todos());
  EXPECT_TRUE(tela->edtRazaoSocial().text().isEmpty());
  EXPECT_FALSE(tela->edtEmissaoInicial().Data());
  // Searching again proves the filters were really emptied: had one survived, fewer than the four
  // rows would return.
  Clica(*tela, "BitBtn1");
  EXPECT_EQ(lista.rowCount(), 4);
  tela->onShown();  // shown again: an empty list
  EXPECT_EQ(lista.rowCount(), 0);
}

TEST_F(EntradaTeste, ALongRegisterShowsTheFirstRowsAndSaysHowManyThereAre) {
  // The recursive query makes 5001 rows, one more than the list shows. printf('%044d', i) pads the
  // counter to 44 digits, which gives each row a different key of the right length.
  instalacao.Executa(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5001)"
      " insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, DT_EMISSAO, CNPJ_EMITENTE, RAZAO_SOCIAL)"
      " select '55666777000188', 'ERP01', 'MATRIZ', printf('%044d', i), '2023-01-01 10:00:00', '55666777000188',"
      " 'ATACADO' from n");
  auto tela = Tela();
  tela->edtRazaoSocial().setText("ATACADO");
  Clica(*tela, "BitBtn1");
  // The list stops at 5000 rows, yet the notice must still give the full count, 5.001, written
  // with Brazilian thousands separators.
  EXPECT_EQ(tela->cdsCadEntrada().rowCount(), 5000);
  EXPECT_EQ(tela->lblAviso().text().toStdString(),
            "Mostrando as 5.000 mais recentes de 5.001 linhas (por data de emissão, da mais recente à mais antiga). "
            "Refine o filtro para ver as demais.");
  EXPECT_FALSE(tela->lblAviso().isHidden());
  // A search that fits must take away the notice of the one before, both its text and its place on
  // the screen.
  tela->edtRazaoSocial().setText("SERRA");
  Clica(*tela, "BitBtn1");
  EXPECT_TRUE(tela->lblAviso().text().isEmpty());
  EXPECT_TRUE(tela->lblAviso().isHidden());
}

TEST_F(EntradaTeste, TheButtonOfTheRowsLastEventIsDisabled) {
  // The number is the position in TTipoManifesto. B last had 210210, awareness, so button 0 is
  // off; C had 210200, confirmation, so button 1 is off. A has no event and D has a code that
  // belongs to none of the buttons, so all four stay on.
  const struct {
    const char* chave;
    int desabilitado;  // -1: all four enabled
  } casos[] = {{kChaveA, -1}, {kChaveB, 0}, {kChaveC, 1}, {kChaveD, -1}};
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  for (const auto& caso : casos) {
    // Moving the current row is what updates the buttons; no new search runs inside this loop.
    Seleciona(*tela, caso.chave);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(tela->Botao(static_cast<TTipoManifesto>(i)).isEnabled(), i != caso.desabilitado)
          << caso.chave << " button " << i;
  }
  // The list holds the values of the last search, so the change in the table reaches the buttons
  // after searching and selecting the row again.
  instalacao.Executa("update QZEV_DESTDFE set ULTIMO_EVENTO = '210240' where CHAVE_NFE = '" + std::string(kChaveA) + "'");
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  EXPECT_FALSE(tela->findChild<QPushButton*>("btnOpeNaoRealizada")->isEnabled());
  EXPECT_TRUE(tela->findChild<QPushButton*>("btnDescOperacao")->isEnabled());
}

// The argument is the offset from UTC in minutes. For -150 the hours are 2 and the minutes 30,
// with one sign in front: the minutes must not carry a sign of their own. Zero takes a plus. The
// function needs no database, so this is a plain TEST without the fixture.
TEST(ManifestoDestinatario, FusoHorarioCarriesTheSignAndMinutesOfTheZone) {
  EXPECT_EQ(FusoHorario(-180), "-03:00");
  EXPECT_EQ(FusoHorario(-150), "-02:30");
  EXPECT_EQ(FusoHorario(0), "+00:00");
  EXPECT_EQ(FusoHorario(60), "+01:00");
  EXPECT_EQ(FusoHorario(330), "+05:30");
}

TEST_F(EntradaTeste, AwarenessRequestIsTheFiveLinesTheServerReads) {
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  // One queued Yes for the one question the button asks. With no answer queued, the prompter
  // answers No.
  prompter.confirmacoes = {true};
  Clica(*tela, "btnCienciaOperacao");
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"confirma",
                                                  "Confirme a emissão do manifesto do destinatário:\r\n"
                                                  "210210-Ciência da Emissão\r\nNota: [1001-1]"},
                                                 {"informa", kManifestacaoGravada}}));
  const auto envios = Envios();
  ASSERT_EQ(envios.size(), 1u) << TextoLog();
  // Kind 4 marks the request as an event and status 0 is its state when left for the server. The
  // company is written as CNPJ, server and instance joined by "@".
  EXPECT_EQ(envios[0].kind, 4);
  EXPECT_EQ(envios[0].status, 0);
  EXPECT_EQ(envios[0].empresa, "01234567000195@ERP01@MATRIZ");
  const std::string k = kChaveA;
  // The Id in record 2100 is "ID", the event code 210210, the 44-digit key and the sequence 01, 54
  // characters in all. After it come the state 35, the environment 2 taken from the register row,
  // the CNPJ, the key, the time with its zone, the event code, the sequence and the version. The
  // description has no accents here, unlike the text shown to the operator.
  EXPECT_EQ(envios[0].arquivo,
            "0000;1.00;EVENTO\r\n"
            "1000;000000000000001\r\n"
            "2000;1.00\r\n"
            "2100;ID210210" + k + "01;35;2;01234567000195;" + k + ";2024-12-10T10:15:30-03:00;210210;1;1.00\r\n"
            "3300;1.00;Ciencia da Operacao\r\n");

  // The server's intake reads it into the event it signs and sends.
  TEventoXML leitor;
  // The reader is given its database and company before it reads the request, in the order used
  // here.
  leitor.SetBaseConfiguracao(ConfiguracaoNFe->BancoSrv().Conexao());
  leitor.SetEmpresa(envios[0].empresa);
  ASSERT_NO_THROW(leitor.LerRequisicao(envios[0].arquivo));
  EXPECT_EQ(leitor.ChaveNfe(), k);
  EXPECT_EQ(leitor.Emitente(), kMatriz);
  // The fields of record 2100 must land one by one in the matching XML elements, so a field moved
  // in the request shows up here as a wrong element.
  EXPECT_EQ(leitor.Xml(),
            "<evento versao=\"1.00\"><infEvento Id=\"ID210210" + k + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
            "<CNPJ>01234567000195</CNPJ><chNFe>" + k + "</chNFe><dhEvento>2024-12-10T10:15:30-03:00</dhEvento>"
            "<tpEvento>210210</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
            "<detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento></detEvento></infEvento></evento>");
}

// The request the monitor leaves takes a number of the programs' own,
// below zero: the ERP's inserts around it, numbered as the highest plus one
// or by the column itself, all go in, each with its own number.
TEST_F(EntradaTeste, TheManifestationTakesNoNumberTheErpUsesNext) {
  TConexao& banco = *ConfiguracaoNFe->BancoSrv().Conexao();
  // Inserts as an ERP would, in one of two ways: with the highest number plus one, where coalesce
  // makes the first number of an empty table 1, or by leaving the number to the column.
  const auto insereDoErp = [&banco](bool maisUm) {
    TParams params;
    params.Add("ARQUIVO").SetAsMemo("0000;4.00;CONSULTA\n");
    banco.Executa(maisUm ? "insert into qzeventrada (ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA)"
                           " select coalesce(max(ID_ENVIO), 0) + 1, 0, :ARQUIVO, 0, '01234567000195@ERP01@MATRIZ'"
                           " from qzeventrada"
                         : "insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA)"
                           " values (0, :ARQUIVO, 0, '01234567000195@ERP01@MATRIZ')",
                  params);
  };
  // Leaves number 1 in the table before the manifestation is made.
  insereDoErp(true);
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  prompter.confirmacoes = {true};
  Clica(*tela, "btnCienciaOperacao");
  // The manifestation's row lies far below zero, so the highest number is still 1 and this insert
  // gets 2. The next one, numbered by the column, gets 3.
  ASSERT_NO_THROW(insereDoErp(true));
  ASSERT_NO_THROW(insereDoErp(false));
  std::vector<std::pair<std::int64_t, int>> linhas;
  for (const auto& l : banco.Consulta("select ID_ENVIO, KIND from qzeventrada order by ID_ENVIO").linhas)
    linhas.emplace_back(l[0].AsLargeInt(), static_cast<int>(l[1].AsInteger()));
  // Ordered by number, the manifestation comes first, with kind 4, and the three ERP rows of kind
  // 0 follow without a gap.
  EXPECT_EQ(linhas, (std::vector<std::pair<std::int64_t, int>>{{-2000000000, 4}, {1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(EntradaTeste, ConfirmationRequestAndAnswerNoWritesNothing) {
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  // No answer has been queued yet, which the prompter takes as No.
  Clica(*tela, "btnConfOperacao");  // answered No
  EXPECT_TRUE(Envios().empty());
  prompter.confirmacoes = {true};
  Clica(*tela, "btnConfOperacao");
  ASSERT_EQ(Envios().size(), 1u);
  const std::string k = kChaveA;
  // Differs from the awareness request in the event code, inside the Id and as a field, and in the
  // last record, which is 3200 instead of 3300.
  EXPECT_EQ(Envios()[0].arquivo,
            "0000;1.00;EVENTO\r\n1000;000000000000001\r\n2000;1.00\r\n"
            "2100;ID210200" + k + "01;35;2;01234567000195;" + k + ";2024-12-10T10:15:30-03:00;210200;1;1.00\r\n"
            "3200;1.00;Confirmacao da Operacao\r\n");
  // The notices were not cleared, so they hold both questions and the final message; the last but
  // one is the question that was answered Yes.
  EXPECT_EQ(prompter.avisos.end()[-2].texto,
            "Confirme a emissão do manifesto do destinatário:\r\n210200-Confirmação da Operação\r\nNota: [1001-1]");
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"informa", kManifestacaoGravada}));
}

// Another program holds the database: the operator is told, in Portuguese,
// that the manifestation was not recorded and may try again; the
// database's own words go to the log only. Once the database is free, the
// same action records it.
TEST_F(EntradaTeste, AManifestationOnALockedDatabaseIsSaidNotRecordedAndMayBeTriedAgain) {
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  // A second connection to the same database file stands in for the other program. Its exclusive
  // transaction keeps the screen's connection from writing until the rollback.
  auto outroPrograma = ConexaoSQLite(instalacao.banco, "", "");
  outroPrograma->Open();
  outroPrograma->Executa("begin exclusive");
  prompter.confirmacoes = {true};
  Clica(*tela, "btnCienciaOperacao");
  // The question and then the failure. The lock is met when writing, after the operator has
  // confirmed.
  ASSERT_EQ(prompter.avisos.size(), 2u);
  EXPECT_EQ(prompter.avisos[1].tipo, "avisa");
  EXPECT_EQ(prompter.avisos[1].texto,
            "A manifestação não foi gravada.\r\nO banco de dados não aceitou a gravação agora (pode estar em uso por "
            "outro programa). Tente novamente; o motivo técnico foi registrado no log.");
  EXPECT_NE(TextoLog().find("A manifestação não foi gravada. [database is locked"), std::string::npos) << TextoLog();
  // Released before Envios is called, because the exclusive lock can hold up readers as well.
  outroPrograma->Executa("rollback");
  EXPECT_TRUE(Envios().empty());

  prompter.avisos.clear();
  // The first Yes was used up by the failed attempt, so the retry needs its own. The selected row
  // is still current and need not be chosen again.
  prompter.confirmacoes = {true};
  Clica(*tela, "btnCienciaOperacao");
  EXPECT_EQ(Envios().size(), 1u);
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"informa", kManifestacaoGravada}));
}

TEST_F(EntradaTeste, JustificationIsAskedAndChecked) {
  // The last character is a space, so it counts towards the minimum: the 14-character case is the
  // same text without it.
  const std::string quinze = "Mercadoria nao ";  // 15 characters
  // Three accented letters take two bytes each, hence 18 bytes. Together with the 200 "ç", which
  // are 400 bytes, it shows that the limits of 15 and 255 count characters and not bytes.
  const std::string acentos = "Não reconheço é";  // 15 characters, 18 bytes
  const struct {
    const char* caso;
    // No value means the operator closed the text dialog, which is not the same as typing an empty
    // text.
    std::optional<std::string> justificativa;
    const char* aviso;  // nullptr: written
  } casos[] = {
      {"14 characters", quinze.substr(0, 14), "Tamanho da justificativa deve ter (15-255) caracteres"},
      {"15 characters", quinze, nullptr},
      {"15 characters, accented", acentos, nullptr},
      {"255 characters", std::string(255, 'x'), nullptr},
      {"256 characters", std::string(256, 'x'), "Tamanho da justificativa deve ter (15-255) caracteres"},
      {"200 two-byte characters", [] { std::string s; for (int i = 0; i < 200; ++i) s += "ç"; return s; }(), nullptr},
      {"a semicolon", "Mercadoria;nao pedida", "A justificativa não pode conter \";\" nem caracteres de controle"
                                               " (quebra de linha, tabulação)"},
      {"a line break", "Mercadoria nao\r\npedida", "A justificativa não pode conter \";\" nem caracteres de controle"
                                                   " (quebra de linha, tabulação)"},
      {"cancelled", std::nullopt, nullptr},
  };
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  Seleciona(*tela, kChaveA);
  // Requests pile up in the table over the cases, so each check compares with the number written
  // so far. Four cases write, which makes it 4 at the end of the loop.
  std::size_t escritas = 0;
  for (const auto& caso : casos) {
    prompter.avisos.clear();
    prompter.confirmacoes = {true};
    prompter.textos = {caso.justificativa};
    // The same row and button serve each case, since leaving a request does not change the row's
    // last event and so does not disable the button.
    Clica(*tela, "btnDescOperacao");
    // The question and the text dialog appear in each case; a warning or the final message makes a
    // third, and a cancelled dialog adds none.
    ASSERT_GE(prompter.avisos.size(), 2u) << caso.caso;
    EXPECT_EQ(prompter.avisos[1], (Aviso{"texto", "Desconhecimento da Operação"})) << caso.caso;
    const auto envios = Envios();
    if (caso.aviso) {
      EXPECT_EQ(prompter.avisos.back(), (Aviso{"avisa", caso.aviso})) << caso.caso;
      EXPECT_EQ(envios.size(), escritas) << caso.caso;
      continue;
    }
    // A cancelled dialog has no warning either, so it is told from a written case by the missing
    // text: nothing is recorded and nothing more is said.
    if (!caso.justificativa) {
      EXPECT_EQ(envios.size(), escritas) << caso.caso;
      continue;
    }
    // Counts the new request before comparing, so exactly one row must have been added.
    ASSERT_EQ(envios.size(), ++escritas) << caso.caso;
    const std::string& texto = envios.back().arquivo;
    // The line breaks on both sides make the match a whole record, so the justification must
    // arrive uncut, with its trailing space or accents, and with nothing after it.
    EXPECT_NE(texto.find("\r\n3400;1.00;Desconhecimento da Operacao;" + *caso.justificativa + "\r\n"),
              std::string::npos)
        << caso.caso;
  }
  // Operation not performed: its own title and record.
  prompter.avisos.clear();
  prompter.confirmacoes = {true};
  prompter.textos = {std::string("Mercadoria devolvida ao transportador")};
  Clica(*tela, "btnOpeNaoRealizada");
  EXPECT_EQ(prompter.avisos.at(1), (Aviso{"texto", "Operação não Realizada"}));
  ASSERT_EQ(Envios().size(), escritas + 1);
  // The event code must change together with the title and the final record 3500; a mismatch would
  // describe one event and announce another.
  EXPECT_NE(Envios().back().arquivo.find("\r\n2100;ID210240"), std::string::npos);
  EXPECT_NE(Envios().back().arquivo.find("\r\n3500;1.00;Operacao nao Realizada;Mercadoria devolvida ao transportador\r\n"),
            std::string::npos);
}

TEST_F(EntradaTeste, NoEventEndpointForTheCompanyWritesNothingAndSaysSo) {
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  // A request for the first company fills the endpoint record...
  Seleciona(*tela, kChaveA);
  // Two answers, one for each company's question.
  prompter.confirmacoes = {true, true};
  Clica(*tela, "btnCienciaOperacao");
  ASSERT_EQ(Envios().size(), 1u);
  // ...which must not lend its version and state to a company without one.
  Seleciona(*tela, kChaveD);
  prompter.avisos.clear();
  Clica(*tela, "btnCienciaOperacao");
  EXPECT_EQ(Envios().size(), 1u);
  // Unlike the key check, the endpoint check comes after the question, so the operator has
  // confirmed before the warning appears.
  ASSERT_EQ(prompter.avisos.size(), 2u);
  EXPECT_EQ(prompter.avisos[1], (Aviso{"avisa", "Não há web service de eventos configurado para a empresa: "
                                                "[98765432000198@ERP02@FILIAL_PR] (estado ou conjunto de web "
                                                "services). A manifestação não foi gravada."}));
}

// A register row whose key is not 44 digits (written there by hand or by an
// older server) never becomes a request: its ";" or line break would shift
// the request's fields or add a record to it.
TEST_F(EntradaTeste, AKeyThatIsNot44DigitsIsRefusedWithAClearMessage) {
  const std::string k = kChaveA;
  // The keys have 45, 53 and 43 characters. In the expected message the control characters appear
  // as the visible text \x0D\x0A, which is why the backslashes are doubled in the literal.
  const struct {
    const char* caso;
    std::string chave;
    std::string noAviso;
  } casos[] = {
      {"a semicolon", k.substr(0, 40) + ";3300", k.substr(0, 40) + ";3300"},
      {"CR LF", k.substr(0, 40) + "\r\n3300;1.00;X", k.substr(0, 40) + "\\x0D\\x0A3300;1.00;X"},
      {"43 digits", k.substr(0, 43), k.substr(0, 43)},
  };
  // Gives each row its own document number, from 5001 on.
  int nota = 5000;
  for (const auto& caso : casos)
    instalacao.Executa("insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, NRO_DOCUMENTO,"
                       " SERIE_DOCUMENTO, VAL_DOCUMENTO, DT_EMISSAO, STATUS_DOCTO, CNPJ_EMITENTE, RAZAO_SOCIAL,"
                       " AMBIENTE, NFE_DOWNLOAD) values ('01234567000195', 'ERP01', 'MATRIZ', '" + caso.chave +
                       "', " + std::to_string(++nota) + ", 1, 1, '2024-03-05 00:00:00', '1', '11222333000181',"
                       " 'FORNECEDOR', 2, 'N')");
  auto tela = Tela();
  Clica(*tela, "BitBtn1");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // Looks the row up by its raw key, which the list must therefore keep unchanged, line break
    // included.
    Seleciona(*tela, caso.chave);
    prompter.avisos.clear();
    prompter.confirmacoes = {true};
    Clica(*tela, "btnCienciaOperacao");
    // The warning is the one notice: the key is checked before the question, so the queued Yes is
    // not used and the operator is not asked to confirm something that cannot be sent.
    EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", "A chave de acesso do documento não é válida (deve ter 44"
                                                              " dígitos): [" + caso.noAviso +
                                                              "]. A manifestação não foi gravada."}}));
    EXPECT_TRUE(Envios().empty());
  }
}

TEST_F(EntradaTeste, ButtonsDoNothingWithoutACurrentRow) {
  // No search has run, so the list is empty and there is no current row for the buttons to act on.
  auto tela = Tela();
  for (const char* botao : {"btnCienciaOperacao", "btnConfOperacao", "btnDescOperacao", "btnOpeNaoRealizada"})
    Clica(*tela, botao);
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_TRUE(Envios().empty());
}

TEST_F(EntradaTeste, ConvertsOneReceivedFileIntoTheChosenFolderWithoutOverwriting) {
  PastaTemporaria origem;
  PastaTemporaria destino;
  const std::string xml = NfeDoEmitente();
  GravaArquivo(origem / "nota.xml", xml);
  // The name joins the key of the NF-e, the date and time of the fixed clock and the suffix
  // _env.txt. Two conversions in the same second therefore want the same name, which the second
  // half of the test uses.
  const std::string esperado =
      destino / "43180906929383000163550010000000261000010301_20241210_101530_env.txt";
  auto tela = Tela();

  // The queue feeds both dialogs in turn: first the XML file to open, then the folder to write to.
  prompter.arquivos = {origem / "nota.xml", destino.Caminho()};
  Clica(*tela, "btnSalvaNFe");
  // The two dialogs leave a notice each, so the outcome is the third.
  ASSERT_EQ(prompter.avisos.size(), 3u);
  EXPECT_EQ(prompter.avisos[2], (Aviso{"informa", "TXT montado com sucesso: \r\n[" + esperado + "]"}));
  // The same conversion called directly gives the expected content, so the test checks that the
  // screen writes that result and does not restate the layout.
  const auto resultado = xml2txt::ConverteNfeRecebida(xml, xml2txt::Variant::SingleFile);
  ASSERT_TRUE(resultado.Sucesso);
  EXPECT_EQ(LeArquivo(esperado), xml2txt::ConteudoArquivoEntrada(resultado.Linhas));

  // The same second again: the operator is asked, and No keeps the file.
  GravaArquivo(esperado, "do ERP");
  prompter.avisos.clear();
  prompter.arquivos = {origem / "nota.xml", destino.Caminho()};
  Clica(*tela, "btnSalvaNFe");
  ASSERT_EQ(prompter.avisos.size(), 3u);
  // No answer is queued for this question, so it counts as No and the file keeps the text put
  // there above.
  EXPECT_EQ(prompter.avisos[2],
            (Aviso{"confirma", "O arquivo [" + esperado + "] já existe.\r\nDeseja substituí-lo?"}));
  EXPECT_EQ(LeArquivo(esperado), "do ERP");
  prompter.arquivos = {origem / "nota.xml", destino.Caminho()};
  // With Yes queued, the same file is replaced by the converted text.
  prompter.confirmacoes = {true};
  Clica(*tela, "btnSalvaNFe");
  EXPECT_EQ(LeArquivo(esperado), xml2txt::ConteudoArquivoEntrada(resultado.Linhas));

  // Cancelling either dialog ends quietly.
  prompter.avisos.clear();
  // With nothing queued, the first dialog is cancelled and leaves one notice. The next attempt has
  // a file but no folder, so it leaves two, three in all and none with an outcome.
  Clica(*tela, "btnSalvaNFe");
  prompter.arquivos = {origem / "nota.xml"};
  Clica(*tela, "btnSalvaNFe");
  EXPECT_EQ(prompter.avisos.size(), 3u);
  EXPECT_EQ(prompter.avisos[0].tipo, "abre");
  EXPECT_EQ(prompter.avisos[2].tipo, "pasta");
  // However many attempts were made, the folder holds the one file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destino.Caminho()), {}), 1);
}

TEST_F(EntradaTeste, AFileThatIsNoAuthorisedNfeIsWarnedAndWritesNothing) {
  PastaTemporaria origem;
  PastaTemporaria destino;
  // The XML ends with its elements still open, so it cannot be parsed at all; the next file is a
  // complete document that lacks the authorisation protocol.
  GravaArquivo(origem / "malformado.xml", "<nfeProc versao=\"4.00\"><NFe>");
  GravaArquivo(origem / "sem-protocolo.xml", DocumentoReal("nfe_layout4_contingencia_sem_assinatura.xml"));
  auto tela = Tela();
  for (const char* nome : {"malformado.xml", "sem-protocolo.xml"}) {
    prompter.avisos.clear();
    prompter.arquivos = {origem / nome, destino.Caminho()};
    Clica(*tela, "btnSalvaNFe");
    ASSERT_EQ(prompter.avisos.size(), 3u) << nome;
    EXPECT_EQ(prompter.avisos[2].tipo, "avisa") << nome;
    // rfind with position 0 looks at the start alone, so a result of 0 means the text begins with
    // this phrase. The reason that follows it is left open.
    EXPECT_EQ(prompter.avisos[2].texto.rfind("Erro ao montar TXT da nota - ", 0), 0u) << prompter.avisos[2].texto;
  }
  EXPECT_TRUE(std::filesystem::is_empty(destino.Caminho()));
}

TEST_F(EntradaTeste, AnAlteredNfeIsRefusedNamingTheFileAndTheCheckAndWritesNothing) {
  PastaTemporaria origem;
  PastaTemporaria destino;
  auto tela = Tela();
  // Each entry brings a file name, the altered XML and the start of the reason with which it must
  // be refused.
  for (const NfeAlterada& alterada : NfesAlteradas()) {
    SCOPED_TRACE(alterada.arquivo);
    GravaArquivo(origem / alterada.arquivo, alterada.xml);
    prompter.avisos.clear();
    prompter.arquivos = {origem / alterada.arquivo, destino.Caminho()};
    Clica(*tela, "btnSalvaNFe");
    ASSERT_EQ(prompter.avisos.size(), 3u);
    EXPECT_EQ(prompter.avisos[2].tipo, "avisa");
    // Compares just the beginning: file and failed check must match, and further detail may
    // follow.
    const std::string inicio = "NF-e recusada: [" + (origem / alterada.arquivo) + "] - " + alterada.recusa;
    EXPECT_EQ(prompter.avisos[2].texto.substr(0, inicio.size()), inicio) << prompter.avisos[2].texto;
  }
  EXPECT_TRUE(std::filesystem::is_empty(destino.Caminho()));
}

// A real NF-e with its total raised and signed anew, and the real document
// as its issuer signed it: converted only when an authority of PATH_CA
// issued its certificate to the issuer, valid at its date of issue, that
// may sign documents, and its key is its own.
TEST_F(EntradaTeste, ADocumentSignedAnewIsConvertedOnlyWhenATrustedAuthorityIssuedItsCertificateToTheIssuer) {
  PastaTemporaria origem;
  auto tela = Tela();
  for (const NfeAlterada& caso : NfesReassinadas()) {
    SCOPED_TRACE(caso.arquivo);
    // A new folder for each case. Accepted documents write the same file name, so a shared folder
    // would bring up the overwrite question, and a refused case could not check that its folder is
    // empty.
    PastaTemporaria destino;
    GravaArquivo(origem / caso.arquivo, caso.xml);
    prompter.avisos.clear();
    prompter.arquivos = {origem / caso.arquivo, destino.Caminho()};
    Clica(*tela, "btnSalvaNFe");
    ASSERT_EQ(prompter.avisos.size(), 3u);
    // An empty refusal marks a document that must be converted.
    if (caso.recusa.empty()) {
      const std::string txt = destino / "43180906929383000163550010000000261000010301_20241210_101530_env.txt";
      EXPECT_EQ(prompter.avisos[2], (Aviso{"informa", "TXT montado com sucesso: \r\n[" + txt + "]"}));
      // Looks for the raised total in the text, which shows that the signed values were the ones
      // converted.
      EXPECT_NE(LeArquivo(txt).find("50000.00"), std::string::npos);
      continue;
    }
    EXPECT_EQ(prompter.avisos[2].tipo, "avisa");
    const std::string inicio = "NF-e recusada: [" + (origem / caso.arquivo) + "] - " + caso.recusa;
    EXPECT_EQ(prompter.avisos[2].texto.substr(0, inicio.size()), inicio) << prompter.avisos[2].texto;
    EXPECT_TRUE(std::filesystem::is_empty(destino.Caminho()));
  }
}

TEST_F(EntradaTeste, TheMenuButtonShowsTheScreen) {
  LancadorFalso lancador;
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  // Goes through the menu instead of Tela(), so the filled combo below shows that the menu makes
  // the screen ready without the test calling onShown.
  janela.MostraTela(TfrmRimuMenu::btnDestinados);
  // The cast gives null if the menu holds another kind of screen under this button, and the
  // assertion then stops the test before the pointer is used.
  auto* tela = qobject_cast<TfrmRimuEntrada*>(janela.Tela(TfrmRimuMenu::btnDestinados));
  ASSERT_NE(tela, nullptr);
  EXPECT_EQ(tela->cbDestinatario().count(), 2);
  EXPECT_EQ(janela.pnlOpcao().text().toStdString(), "Documentos destinados");
}
