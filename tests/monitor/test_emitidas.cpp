// The issued documents screen over a real SQLite configuration database:
// each tab's filters as a table of cases (a CNPJ with a leading zero, the
// date rules, number and series, the key patterns), the status and DANFE
// flags of a cancelled NF-e, the operations of an NF-e and their detail
// tabs, the saves, and the e-mail request (its row, its failure, and two
// writers numbering at once).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "danfe/RelKelvoDanfe400.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uOptionalDateEdit.h"
#include "foundation/requisicao/uSequenciaRequisicao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "monitor/uAquisicaoEmail.h"
#include "monitor/uRimuEmitidas.h"
#include "monitor/uVisualizaXml.h"

using namespace tezmo::test;

namespace {

// Access key layout, 44 digits: state (2), year and month (4), CNPJ (14), model (2), series (3),
// number (9), emission type (1), numeric code (8), check digit (1). This one reads 35, 2403,
// 01234567000195, 55, 001, 000000123, 1, 00000123, 6. The three keys overlap on purpose: A and C
// share the number 123, A and B the series 1, so a filter on one part alone matches two of them.
const std::string kChaveA = "35240301234567000195550010000001231000001236";  // nº 123, série 1
const std::string kChaveB = "35240312345678000195550010000001241000001247";  // nº 124, série 1
const std::string kChaveC = "41240398765432000198550020000001231000001230";  // nº 123, série 2
// A voiding identifier: state, year, CNPJ, model, series 1, numbers 130 to 140.
const std::string kInutilizacao = "3524" "01234567000195" "55" "001" "000000130" "000000140";
// A company id is CNPJ, server and instance joined by @. InsereNota cuts the CNPJ out as the first
// 14 characters, so that part must stay first and keep its leading zero.
const std::string kEmpresaA = "01234567000195@ERP01@MATRIZ";
const std::string kEmpresaB = "12345678000195@ERP01@MATRIZ";
const std::string kEmpresaC = "98765432000198@ERP02@FILIAL_PR";

std::string Fixture(const std::string& nome) { return LeArquivo(PastaFontes() + "/tests/fixtures/" + nome); }

// Cancellation event, type 110111, whose outcome is the cStat in the retEvento part. The tests
// vary only that code: stored with an NF-e, 155 makes it show as cancelled while 101 leaves it
// authorised.
std::string Cancelamento(const char* cStat) {
  return std::string("<procEventoNFe versao=\"1.00\"><evento><infEvento><tpEvento>110111</tpEvento>"
                     "<detEvento><descEvento>Cancelamento</descEvento><xJust>Pedido cancelado pelo cliente</xJust>"
                     "</detEvento></infEvento></evento><retEvento><infEvento><cStat>") +
         cStat + "</cStat><tpEvento>110111</tpEvento></infEvento></retEvento></procEventoNFe>";
}

// Event of any type with the reply code fixed at 135. The text in detalhe goes inside detEvento
// after the description, which is where a correction puts its xCorrecao element.
std::string Evento(const char* tipo, const char* descricao, const std::string& detalhe = "") {
  return std::string("<procEventoNFe versao=\"1.00\"><evento><infEvento><tpEvento>") + tipo +
         "</tpEvento><detEvento><descEvento>" + descricao + "</descEvento>" + detalhe +
         "</detEvento></infEvento></evento><retEvento><infEvento><cStat>135</cStat></infEvento></retEvento>"
         "</procEventoNFe>";
}

// The 4.00 document as an incoming one for an addressee with accents.
std::string NotaDeEntrada() {
  // Built from the authorised fixture, so it differs from it in direction, addressee and value
  // alone. Tests that list both documents can then tell from a cell which XML it was read from.
  std::string xml = Fixture("nfe400/nfeProc_autorizada.xml");
  const std::pair<std::string, std::string> trocas[] = {
      {"<tpNF>1</tpNF>", "<tpNF>0</tpNF>"},
      {"NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL", "Razão Ação Ltda"},
      {"<vNF>418.00</vNF>", "<vNF>1234.50</vNF>"}};
  // Each text is replaced at its first occurrence. If the fixture loses one of them, find gives
  // npos and replace throws out_of_range, so the test stops there instead of running on an
  // unchanged document.
  for (const auto& [de, para] : trocas) xml.replace(xml.find(de), de.size(), para);
  return xml;
}

// A Windows bitmap for the company logo.
std::string Bitmap() {
  // The image is the same on each call, so the bytes stored by SetUp can later be compared with a
  // fresh call of this function.
  QImage imagem(8, 8, QImage::Format_RGB32);
  imagem.fill(Qt::darkBlue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer has to be open for writing before save, which encodes into the byte array behind
  // it.
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "BMP");
  return bytes.toStdString();
}

// Fixture shared by the screen tests. GoogleTest builds a new one for each test, so the inserts,
// deletes and triggers of one test start from the same three NF-e as the next. Tests act on the
// controls by object name, then read the screen's models or query the database to see the effect.
class EmitidasTeste : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order of declaration. The screen is built with the prompter
  // and the clock and works on the installation's database, so it stays last here and goes first.
  InstalacaoMonitor instalacao;
  PrompterRoteiro prompter;
  ClockFixo relogio;
  std::unique_ptr<TfrmRimuEmitidas> tela;

  void SetUp() override {
    // A fatal failure inside a helper only leaves that helper. This wrapper also ends SetUp, so
    // nothing is inserted through a connection that did not open.
    ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao());

    // Only the first company gets a logo, which gives the DANFE test one preview with a logo and
    // one without. The companies go in before the screen is built and shown, as its company lists
    // hold one item for each.
    Executa("insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, LOGO) values"
            " ('ERP01', 'MATRIZ', '01234567000195', 'COMERCIAL ZERO LTDA', :LOGO),"
            " ('ERP01', 'MATRIZ', '12345678000195', 'COMERCIAL ANDORINHA LTDA', null),"
            " ('ERP02', 'FILIAL_PR', '98765432000198', 'ANDORINHA FILIAL PR', null)",
            {{"LOGO", TValor::Bytes(Bitmap())}});
    // Ids 501, 502 and 503 follow the issue dates of 5, 6 and 7 March, so a full list, newest
    // first, reads 503,502,501. The three documents also cover the cancellation codes 155 and 101
    // and no cancellation at all.
    InsereNota(kEmpresaA, 501, kChaveA, 123, 1, "2024-03-05 10:00:00", Fixture("nfe400/nfeProc_autorizada.xml"),
               Cancelamento("155"));
    // Issued at the last second of 6 March, so a filter on that day finds it only if the day's
    // upper bound reaches its very end.
    InsereNota(kEmpresaB, 502, kChaveB, 124, 1, "2024-03-06 23:59:59", NotaDeEntrada(), Cancelamento("101"));
    InsereNota(kEmpresaC, 503, kChaveC, 123, 2, "2024-03-07 08:30:00",
               Fixture("nfe310/nfeProc310_autorizada.xml"), "");
    tela = std::make_unique<TfrmRimuEmitidas>(prompter, relogio);
    tela->onShown();
  }

  // Runs a statement on the same configuration connection that the tests query, binding each pair
  // by its name without the colon. Binding keeps the accents, quotes and bytes of the XML and the
  // logo out of the SQL text.
  void Executa(const std::string& sql, const std::vector<std::pair<std::string, TValor>>& valores = {}) {
    TParams params;
    for (const auto& [nome, valor] : valores) params.Add(nome).SetValue(valor);
    ConfiguracaoNFe->BancoSrv().Conexao()->Executa(sql, params);
  }

  // First column of the first row as text. No row at all gives a marker text, so a query that
  // finds nothing cannot be mistaken for an empty column or a count of 0.
  std::string Valor(const std::string& sql) {
    const TResultado r = ConfiguracaoNFe->BancoSrv().Conexao()->Consulta(sql);
    return r.linhas.empty() ? "<nenhuma>" : r.linhas.front().front().AsString();
  }

  // The CNPJ is bound as text from the company id, which preserves a leading zero. An empty
  // xmlCanc is bound as a default TValor and not as an empty memo, for an NF-e that has no
  // cancellation.
  void InsereNota(const std::string& empresa, int id, const std::string& chave, int numero, int serie,
                  const std::string& emissao, const std::string& xml, const std::string& xmlCanc) {
    Executa("insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, CNPJ, CHAVE_NFE, NRO_DOCUMENTO,"
            " SERIE_DOCUMENTO, XML_CANC) values (:E, :I, :X, :D, :C, :K, :N, :S, :XC)",
            {{"E", TValor::Texto(empresa)}, {"I", TValor::Inteiro(id)}, {"X", TValor::Memo(xml)},
             {"D", TValor::Texto(emissao)}, {"C", TValor::Texto(empresa.substr(0, 14))},
             {"K", TValor::Texto(chave)}, {"N", TValor::Inteiro(numero)}, {"S", TValor::Inteiro(serie)},
             {"XC", xmlCanc.empty() ? TValor() : TValor::Memo(xmlCanc)}});
  }

  // Inserts a finished request, with SITUACAO 9. KIND is 3 whatever tipoKind says, so the screen
  // has to tell the kinds apart by TIPO_KIND. The list tabs are tested through xmlRetorno, the
  // detail tabs of an operation through xmlEnviado. Server and instance default to those of the
  // first two companies; rows for the third must pass both.
  void InsereRequisicao(int sequencia, const std::string& tipoKind, int codigo, const std::string& chave,
                        const std::string& emitente, const std::string& dataHora, const std::string& xmlRetorno,
                        const std::string& xmlEnviado = "", const std::string& email = "",
                        const std::string& server = "ERP01", const std::string& instancia = "MATRIZ") {
    Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, EMITENTE, DATA_HORA,"
            " CODIGO_STATUS, DESCR_STATUS, SITUACAO, XML_RETORNO, XML_ENVIADO, EMAIL_ENVIO, ID_SERVER,"
            " ID_INSTANCIA) values (:S, 3, :T, :K, :E, :D, :C, :DS, 9, :XR, :XE, :M, :SV, :I)",
            {{"S", TValor::Inteiro(sequencia)}, {"T", TValor::Texto(tipoKind)}, {"K", TValor::Texto(chave)},
             {"E", TValor::Texto(emitente)}, {"D", TValor::Texto(dataHora)}, {"C", TValor::Inteiro(codigo)},
             {"DS", TValor::Texto(codigo == 102 ? "Inutilização de número homologado" : "Evento registrado")},
             {"XR", TValor::Memo(xmlRetorno)}, {"XE", TValor::Memo(xmlEnviado)}, {"M", TValor::Texto(email)},
             {"SV", TValor::Texto(server)}, {"I", TValor::Texto(instancia)}});
  }

  template <class T>
  T& Controle(const char* nome) {
    // Looks the control up by type and object name. A renamed or retyped control ends the test
    // with an exception that names it, where a null reference would crash the whole run.
    T* controle = tela->findChild<T*>(nome);
    if (!controle) throw std::runtime_error(std::string("controle ausente: ") + nome);
    return *controle;
  }
  void Clica(const char* nome) { Controle<QPushButton>(nome).click(); }

  // Sets a tab's filter (`sufixo` NFe, Evento, Cancel, Inut) and runs its query.
  void Consulta(const char* sufixo, const char* consultar, const std::string& numero, const std::string& serie,
                std::optional<QDate> inicio, std::optional<QDate> fim, const std::vector<std::string>& empresas) {
    const std::string s = sufixo;
    Controle<QLineEdit>(("edtNumero" + s).c_str()).setText(QString::fromStdString(numero));
    Controle<QLineEdit>(("edtSerie" + s).c_str()).setText(QString::fromStdString(serie));
    Controle<OptionalDateEdit>(("edtEmissaoIni" + s).c_str()).SetData(inicio);
    Controle<OptionalDateEdit>(("edtEmissaoFim" + s).c_str()).SetData(fim);
    // Each item marked alone in turn tells its CNPJ (the last of Checked()).
    CheckComboBox& emitente = Controle<CheckComboBox>(("cbEmitente" + s).c_str());
    // All marks go first because the next loop reads the last entry of Checked(). An item further
    // down still marked by an earlier call would be that last entry and give the wrong CNPJ.
    for (int i = 0; i < emitente.count(); ++i) emitente.SetMarcado(i, false);
    for (int i = 0; i < emitente.count(); ++i) {
      emitente.SetMarcado(i, true);
      const std::string cnpj = emitente.Checked().back();
      // The final state of the item: marked if its CNPJ was asked for. Items already passed may
      // stay marked, as they come before the current one in Checked(). An empty empresas leaves
      // none marked, which the screen takes as all companies.
      emitente.SetMarcado(i, std::find(empresas.begin(), empresas.end(), cnpj) != empresas.end());
    }
    Clica(consultar);
  }

  // The text as the grid displays it, with masks and formats applied: the key with dots, the value
  // as 418,00. Coluna and SelecionaNota read the raw values of the row instead.
  static std::string Celula(const RowSetModel& modelo, int linha, int coluna) {
    return modelo.data(modelo.index(linha, coluna)).toString().toStdString();
  }
  // One column of every row, "a,b".
  static std::string Coluna(const RowSetModel& modelo, int coluna) {
    std::string texto;
    for (int i = 0; i < modelo.rowCount(); ++i) texto += (i ? "," : "") + modelo.Linha(i)[coluna].AsString();
    return texto;
  }
  // The NF-e of `chave` made the current row (the list shows the newest
  // first).
  void SelecionaNota(const std::string& chave) {
    const RowSetModel& notas = tela->cdsCadEmitida();
    // Compares the raw key, since the displayed one is masked. If the key is not listed, the
    // failure recorded below does not stop the test, which goes on with the row that was current
    // before.
    for (int linha = 0; linha < notas.rowCount(); ++linha)
      if (notas.Linha(linha)[cnChave].AsString() == chave) return Seleciona("grdNFe", linha);
    ADD_FAILURE() << "no NF-e " << chave;
  }
  void Seleciona(const char* grade, int linha) {
    QTableView& g = Controle<QTableView>(grade);
    // Moves the view's current index, as a click on the row would. The lists, tabs and buttons
    // that depend on a current row follow from this, so it must come before the click that uses
    // the row.
    g.setCurrentIndex(g.model()->index(linha, 0));
  }
  bool AbaVisivel(const char* nome) {
    QTabWidget& detalhe = Controle<QTabWidget>("pgcDetalhe");
    // A name that is not a page of the tab widget gives index -1, which Qt reports as not visible.
    // A false result therefore says something only if the name is spelled as in the screen.
    return detalhe.isTabVisible(detalhe.indexOf(tela->findChild<QWidget*>(nome)));
  }
};

}  // namespace

// The patterns are for an SQL LIKE, where each underscore stands for exactly one character, so a
// pattern has the length of the key it matches.
TEST(PadroesChave, NumberAndSeriesPaddedAndUnsetPartsAsWildcards) {
  // For a 44-digit key, 22 covers state, year and month, CNPJ and model (2+4+14+2) and 10 covers
  // emission type, code and check digit (1+8+1). For a voiding identifier, 20 covers state, year,
  // CNPJ and model (2+2+14+2) and 9 the final number. The 9 also stands in for an unset number.
  const std::string u22(22, '_'), u10(10, '_'), u20(20, '_'), u9(9, '_');
  EXPECT_EQ(PadroesChave(lrEventos, "123", "1"), std::vector<std::string>{u22 + "001" + "000000123" + u10});
  EXPECT_EQ(PadroesChave(lrCancelamentos, "", "7"), std::vector<std::string>{u22 + "007" + u9 + u10});
  // A series of 0 counts as unset and becomes three underscores, while 45 is padded to 000000045.
  EXPECT_EQ(PadroesChave(lrEventos, "45", "0"), std::vector<std::string>{u22 + "___" + "000000045" + u10});
  // With neither part set there is no pattern, hence no condition on the key, in place of one made
  // only of wildcards.
  EXPECT_TRUE(PadroesChave(lrEventos, "0", "").empty());
  // The voidings list holds both identifiers and access keys, so each filter needs one pattern per
  // layout: 20+3+9+9 is 41 characters, 22+3+9+10 is 44.
  EXPECT_EQ(PadroesChave(lrInutilizacoes, "130", "1"),
            (std::vector<std::string>{u20 + "001" + "000000130" + u9, u22 + "001" + "000000130" + u10}));
  EXPECT_EQ(PadroesChave(lrEventos, "123", "1").front().size(), 44u);
  EXPECT_EQ(PadroesChave(lrInutilizacoes, "1", "1").front().size(), 41u);
}

// The key comes from stored data and becomes part of a path, so its length must be one of tamanhos
// and each character a digit. Otherwise the result is an empty name. The path-like case has 17
// characters plus 27 zeros, exactly 44, so it is refused for its characters and not for its
// length. The 41-digit identifier passes only where 41 is among the allowed lengths.
TEST(NomeArquivoChave, OnlyWholeKeysOfDigitsNameAFile) {
  const struct {
    std::string chave;
    std::vector<std::size_t> tamanhos;
    std::string nome;
  } casos[] = {
      {kChaveA, {44}, kChaveA + "-procNFe.xml"},
      {kChaveA.substr(1), {44}, ""},
      {kChaveA + "1", {44}, ""},
      {"../../../../tmp/x" + std::string(27, '0'), {44}, ""},
      {std::string(43, '1') + "/", {44}, ""},
      {"", {44}, ""},
      {kChaveA.substr(0, 41), {41, 44}, kChaveA.substr(0, 41) + "-procNFe.xml"},
      {kChaveA.substr(0, 41), {44}, ""},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(NomeArquivoChave(caso.chave, "-procNFe.xml", caso.tamanhos), caso.nome) << caso.chave;
}

TEST_F(EmitidasTeste, NFeTabFiltersSelectTheRightDocuments) {
  // One document was issued on each of these days, so the expected ids show which days a filter
  // let through.
  const QDate d5(2024, 3, 5), d6(2024, 3, 6), d7(2024, 3, 7);
  // The last field is the expected ID_NFCAPA of each row in list order, so a case checks the sort
  // as well as the selection. A number or series of 0 filters nothing, the same as a blank.
  const struct {
    std::string numero, serie;
    std::optional<QDate> inicio, fim;
    std::vector<std::string> empresas;
    const char* ids;
  } casos[] = {
      {"", "", {}, {}, {}, "503,502,501"},
      {"", "", {}, {}, {"01234567000195"}, "501"},  // the leading zero is kept
      {"", "", {}, {}, {"01234567000195", "98765432000198"}, "503,501"},
      {"123", "", {}, {}, {}, "503,501"},
      {"0", "0", {}, {}, {}, "503,502,501"},
      {"", "2", {}, {}, {}, "503"},
      {"123", "1", {}, {}, {}, "501"},
      {"", "", d6, {}, {}, "502"},      // a start date alone is that day (to its last fraction)
      {"", "", d5, d6, {}, "502,501"},
      {"", "", {}, d5, {}, "503,502,501"},  // an end date alone filters nothing
      {"", "", d7, d5, {}, ""},             // an end before the start: no day
      {"999", "", {}, {}, {}, ""},
  };
  for (const auto& caso : casos) {
    // Consulta sets every filter of the tab, blanks included, so no case inherits anything from
    // the one before.
    Consulta("NFe", "btnConsultaNFe", caso.numero, caso.serie, caso.inicio, caso.fim, caso.empresas);
    EXPECT_EQ(Coluna(tela->cdsCadEmitida(), cnIdCapa), caso.ids)
        << caso.numero << "/" << caso.serie << " " << (caso.inicio ? caso.inicio->toString().toStdString() : "-");
  }
}

// The dates typed as an operator types them, each field left with Tab;
// Enter in a field runs the query; a text that is no date is said and
// nothing is listed as if the field were blank.
TEST_F(EmitidasTeste, TypedDatesFilterTheListAndAnInvalidOneIsSaid) {
  // Qt gives keyboard focus only inside an active window. Without these two calls the hasFocus
  // check below would fail whatever the tab order is.
  tela->show();
  QApplication::setActiveWindow(tela.get());
  auto& inicio = Controle<OptionalDateEdit>("edtEmissaoIniNFe");
  auto& fim = Controle<OptionalDateEdit>("edtEmissaoFimNFe");
  // A null aviso means the operator must see no message. The eight digits 06032024 are read as 6
  // March without separators, whereas 7/3/24 is refused for its short form.
  const struct {
    const char* inicio;
    const char* fim;
    const char* ids;
    const char* aviso;
  } casos[] = {
      {"05/03/2024", "06/03/2024", "502,501", nullptr},
      {"06032024", "", "502", nullptr},
      {"", "", "503,502,501", nullptr},
      {"31/02/2024", "", "", "Data inválida: [31/02/2024]. Informe a data como dd/mm/aaaa."},
      {"05/03/2024", "7/3/24", "", "Data inválida: [7/3/24]. Informe a data como dd/mm/aaaa."},
  };
  for (const auto& caso : casos) {
    // The prompter keeps collecting messages, so it is emptied to compare only those of this case.
    prompter.avisos.clear();
    // Typed keys add to the text already there, so both fields must be blank before the typing
    // begins.
    inicio.clear();
    fim.clear();
    inicio.setFocus();
    QTest::keyClicks(&inicio, caso.inicio);
    // Tab leaves the field as an operator would, and the check after it fixes the tab order: the
    // end date comes right after the start date.
    QTest::keyClick(&inicio, Qt::Key_Tab);
    EXPECT_TRUE(fim.hasFocus()) << caso.inicio;
    QTest::keyClicks(&fim, caso.fim);
    QTest::keyClick(&fim, Qt::Key_Return);
    // The invalid 31/02/2024 follows a case that listed all three, so the expected empty list
    // proves that the old rows are removed and not just left unrefreshed.
    EXPECT_EQ(Coluna(tela->cdsCadEmitida(), cnIdCapa), caso.ids) << caso.inicio << " " << caso.fim;
    if (caso.aviso) {
      // The whole list is compared, so a second message, or the same one given twice, fails too.
      EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"avisa", caso.aviso}}));
    } else {
      EXPECT_TRUE(prompter.avisos.empty()) << caso.inicio;
    }
  }
  // Enter in the number runs the query too.
  Controle<QLineEdit>("edtNumeroNFe").setText("124");
  // The last case left an invalid end date in its field, which would stop this query as it stopped
  // that one.
  inicio.clear();
  fim.clear();
  QTest::keyClick(&Controle<QLineEdit>("edtNumeroNFe"), Qt::Key_Return);
  EXPECT_EQ(Coluna(tela->cdsCadEmitida(), cnIdCapa), "502");
}

// Row 2 is the oldest NF-e, 501, row 1 is 502 and row 0 is 503. The client, value and direction
// have no column in the inserted row, so those cells come from the stored XML.
TEST_F(EmitidasTeste, NFeListColumnsAndCancelledStatusFromTheStoredDocuments) {
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  const RowSetModel& notas = tela->cdsCadEmitida();
  ASSERT_EQ(notas.rowCount(), 3);  // the newest first
  EXPECT_EQ(Celula(notas, 2, cnServer), "ERP01");
  EXPECT_EQ(Celula(notas, 2, cnInstancia), "MATRIZ");
  EXPECT_EQ(Celula(notas, 2, cnDocumento), "123");
  EXPECT_EQ(Celula(notas, 2, cnSerie), "1");
  EXPECT_EQ(Celula(notas, 2, cnEmissao), "05/03/2024");
  EXPECT_EQ(Celula(notas, 2, cnStatus), "NF-e Cancelada");  // 110111 with 155
  EXPECT_EQ(Celula(notas, 1, cnStatus), "NF-e Autorizada");  // 110111 with 101
  EXPECT_EQ(Celula(notas, 0, cnStatus), "NF-e Autorizada");  // no cancellation
  // The mask splits the key into its parts, so the padded number 000000123 and the check digit 6
  // can be read off directly.
  EXPECT_EQ(Celula(notas, 2, cnChave), "35.2403.01234567000195.55.001.000000123.1.00000123.6");
  // The XML has a decimal point and no grouping; the list shows a decimal comma and a dot for
  // thousands, so 1234.50 becomes 1.234,50.
  EXPECT_EQ(Celula(notas, 2, cnValor), "418,00");
  EXPECT_EQ(Celula(notas, 1, cnValor), "1.234,50");
  // Taken from tpNF: 1 is outgoing and 0 is incoming.
  EXPECT_EQ(Celula(notas, 2, cnTipo), "Saída");
  EXPECT_EQ(Celula(notas, 1, cnTipo), "Entrada");
  EXPECT_EQ(Celula(notas, 2, cnCliente), "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  EXPECT_EQ(Celula(notas, 1, cnCliente), "Razão Ação Ltda");
  EXPECT_EQ(Celula(notas, 0, cnCliente), "COMERCIAL MINEIRA DE MATERIAIS DE CONSTRUCAO S.A.");
  QTableView& grade = Controle<QTableView>("grdNFe");
  // These columns are hidden from the grid but stay in the model, where other code can still read
  // them, as the filter test does with cnIdCapa.
  for (int hidden : {cnIdCapa, cnIdEmpresa, cnCnpj}) EXPECT_TRUE(grade.isColumnHidden(hidden));
  EXPECT_EQ(notas.headerData(cnTipo, Qt::Horizontal).toString().toStdString(), "Entrada/Saída");
}

// The status is the stored protocol's: a denied NF-e (kept with the
// protocol of its denial) shows as denied, one authorised out of time (150)
// as authorised.
TEST_F(EmitidasTeste, ADeniedNfeShowsAsDeniedAndOneAuthorisedOutOfTimeAsAuthorised) {
  // Removes the three NF-e of SetUp, whose keys are used again below with other protocols.
  Executa("delete from qzevnotas");
  const auto comProtocolo = [](const char* cStat) {
    std::string xml = Fixture("nfe400/nfeProc_autorizada.xml");
    // 18 is the length of the searched element: 7 for the opening tag, 3 for the code, 8 for the
    // closing tag. It must change along with that text.
    xml.replace(xml.find("<cStat>100</cStat>"), 18, std::string("<cStat>") + cStat + "</cStat>");
    return xml;
  };
  // The codes 302, 150 and 110 go in from oldest to newest, so they are read back in reverse: row
  // 0 is 110, row 1 is 150 and row 2 is 302.
  InsereNota(kEmpresaA, 601, kChaveA, 123, 1, "2024-03-05 10:00:00", comProtocolo("302"), "");
  InsereNota(kEmpresaB, 602, kChaveB, 124, 1, "2024-03-06 10:00:00", comProtocolo("150"), "");
  InsereNota(kEmpresaC, 603, kChaveC, 123, 2, "2024-03-07 10:00:00", comProtocolo("110"), "");
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  const RowSetModel& notas = tela->cdsCadEmitida();
  ASSERT_EQ(notas.rowCount(), 3);
  EXPECT_EQ(Celula(notas, 0, cnStatus), "NF-e Denegada");
  EXPECT_EQ(Celula(notas, 1, cnStatus), "NF-e Autorizada");
  EXPECT_EQ(Celula(notas, 2, cnStatus), "NF-e Denegada");
}

// Each request is there to be taken or refused for one reason. The events tab takes 11 and 17
// (codes 135 and 136) and refuses 12 for its type 110111, 14 for its code 573, 18 for its kind
// ENVIO, and 19 and 20 for an event type that is absent or empty. The cancellations tab takes 12
// and 13, the voidings tab 15 and 16.
TEST_F(EmitidasTeste, RequestTabsFilterByKindCodeEventTypeKeyAndCompany) {
  InsereRequisicao(11, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 11:00:00",
                   Evento("110110", "Carta de Correcao"));
  InsereRequisicao(12, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 12:00:00", Cancelamento("135"));
  // CANCINUT serves two tabs: with a cancellation event and code 155 it belongs to the
  // cancellations, with code 102, as in request 16, to the voidings.
  InsereRequisicao(13, "CANCINUT", 155, kChaveB, "12345678000195", "2024-03-06 09:00:00", Cancelamento("155"));
  InsereRequisicao(14, "EVENTO", 573, kChaveB, "12345678000195", "2024-03-06 10:00:00",
                   Evento("110110", "Carta de Correcao"));
  InsereRequisicao(15, "INUTILIZACAO", 102, kInutilizacao, "01234567000195", "2024-03-06 11:00:00",
                   "<procInutNFe/>");
  InsereRequisicao(16, "CANCINUT", 102, kChaveC, "98765432000198", "2024-03-07 11:00:00", "<procInutNFe/>",
                   "", "", "ERP02", "FILIAL_PR");
  InsereRequisicao(17, "EVENTO", 136, kChaveC, "98765432000198", "2024-03-07 12:00:00",
                   Evento("210200", "Confirmacao da Operacao"), "", "", "ERP02", "FILIAL_PR");
  InsereRequisicao(18, "ENVIO", 100, kChaveC, "98765432000198", "2024-03-07 08:30:00", Evento("110110", "x"));
  // Both this row and the next have an accepted code and the right kind, so only the event type
  // can keep them out of the list.
  InsereRequisicao(19, "EVENTO", 135, kChaveB, "12345678000195", "2024-03-06 13:00:00", "<semTipo/>");
  InsereRequisicao(20, "EVENTO", 135, kChaveB, "12345678000195", "2024-03-06 14:00:00",
                   "<procEventoNFe><evento><infEvento><tpEvento></tpEvento></infEvento></evento></procEventoNFe>");

  // There is no end date here because a start date alone selects that single day. The last field
  // lists the expected SEQUENCIA values, newest first.
  const struct {
    const char* sufixo;
    const char* botao;
    std::string numero, serie;
    std::optional<QDate> inicio;
    std::vector<std::string> empresas;
    const char* sequencias;
  } casos[] = {
      {"Evento", "btnConsultaEvento", "", "", {}, {}, "17,11"},
      {"Evento", "btnConsultaEvento", "", "", {}, {"01234567000195"}, "11"},
      {"Evento", "btnConsultaEvento", "123", "1", {}, {}, "11"},
      {"Evento", "btnConsultaEvento", "123", "", {}, {}, "17,11"},
      {"Evento", "btnConsultaEvento", "", "", QDate(2024, 3, 7), {}, "17"},
      {"Cancel", "btnCancelamento", "", "", {}, {}, "13,12"},
      {"Cancel", "btnCancelamento", "124", "", {}, {}, "13"},
      {"Inut", "btnConsultaInut", "", "", {}, {}, "16,15"},
      {"Inut", "btnConsultaInut", "130", "1", {}, {}, "15"},  // the voiding identifier's pattern
      {"Inut", "btnConsultaInut", "123", "2", {}, {}, "16"},  // an access key
      {"Inut", "btnConsultaInut", "", "", {}, {"98765432000198"}, "16"},
  };
  for (const auto& caso : casos) {
    Consulta(caso.sufixo, caso.botao, caso.numero, caso.serie, caso.inicio, {}, caso.empresas);
    // Picks the model that belongs to the tab just queried. It has to be read before the next
    // query, which empties the lists of the other tabs.
    RowSetModel& modelo = std::string(caso.sufixo) == "Evento" ? tela->cdsEventos()
                          : std::string(caso.sufixo) == "Cancel" ? tela->cdsCancel()
                                                                 : tela->cdsInut();
    EXPECT_EQ(Coluna(modelo, ceSequencia), caso.sequencias) << caso.sufixo << " " << caso.numero << "/" << caso.serie;
  }

  // The loop ended on the voidings tab, so the events are queried again. Row 0 is request 17 and
  // row 1 is request 11.
  Consulta("Evento", "btnConsultaEvento", "", "", {}, {}, {});
  const RowSetModel& eventos = tela->cdsEventos();
  // Code and description both come from the stored event XML, while the status below joins the
  // CODIGO_STATUS and DESCR_STATUS columns.
  EXPECT_EQ(Celula(eventos, 1, ceTipoEvento), "110110-Carta de Correcao");
  EXPECT_EQ(Celula(eventos, 1, ceStatus), "135-Evento registrado");
  // Cut from the access key, as the request has no number column: 000000123 loses its zeros.
  EXPECT_EQ(Celula(eventos, 1, ceDocumento), "123");
  EXPECT_EQ(Celula(eventos, 1, ceData), "05/03/2024");
  EXPECT_EQ(Celula(eventos, 0, ceServer), "ERP02");

  Consulta("Inut", "btnConsultaInut", "", "", {}, {}, {});
  // Row 0 is request 16 with a 44-digit key, row 1 is request 15 with a 41-digit identifier. The
  // number sits at a different place in each: 4+14+2+3 characters come before it in the
  // identifier, 2+4+14+2+3 in the key.
  const RowSetModel& inut = tela->cdsInut();
  EXPECT_EQ(Celula(inut, 1, ceDocumento), "130");  // identifier: from position 24
  EXPECT_EQ(Celula(inut, 1, ceSerie), "1");
  EXPECT_EQ(Celula(inut, 1, ceChave), kInutilizacao);  // no mask
  EXPECT_EQ(Celula(inut, 0, ceDocumento), "123");  // access key: from position 26
  EXPECT_EQ(Celula(inut, 0, ceSerie), "2");
  EXPECT_TRUE(Controle<QTableView>("grdInut").isColumnHidden(ceTipoEvento));
}

// The tabs depend on each other: a query on one empties the lists of the rest, so rows from two
// different queries are not on screen together.
TEST_F(EmitidasTeste, OneTabsQueryOrClearEmptiesEveryListAndClearResetsItsFilter) {
  InsereRequisicao(11, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 11:00:00",
                   Evento("110110", "Carta de Correcao"));
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  ASSERT_EQ(tela->cdsCadEmitida().rowCount(), 3);
  // Number, series, start date and company are all set here so that the clear below has something
  // to reset in each of them.
  Consulta("Evento", "btnConsultaEvento", "123", "1", QDate(2024, 3, 5), {}, {"01234567000195"});
  EXPECT_EQ(tela->cdsCadEmitida().rowCount(), 0);
  // The operations list belongs to the current NF-e, so it has to empty when the NF-e list does.
  EXPECT_EQ(tela->qryResumo().rowCount(), 0);
  ASSERT_EQ(tela->cdsEventos().rowCount(), 1);

  Clica("btnLimpaEvento");
  EXPECT_EQ(tela->cdsEventos().rowCount(), 0);
  EXPECT_EQ(Controle<QLineEdit>("edtNumeroEvento").text(), "");
  EXPECT_EQ(Controle<QLineEdit>("edtSerieEvento").text(), "");
  EXPECT_FALSE(Controle<OptionalDateEdit>("edtEmissaoIniEvento").Data());
  EXPECT_TRUE(Controle<CheckComboBox>("cbEmitenteEvento").Checked().empty());

  // Closing the screen empties the NF-e list only; showing it again keeps
  // one item per company in each list.
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  tela->onClosed();
  EXPECT_EQ(tela->cdsCadEmitida().rowCount(), 0);
  tela->onShown();
  // A second showing without a close in between must not add the companies again: three companies
  // still give three items.
  tela->onShown();
  for (const char* lista : {"cbEmitenteNFe", "cbEmitenteEvento", "cbEmitenteCancel", "cbEmitenteInut"})
    EXPECT_EQ(Controle<CheckComboBox>(lista).count(), 3) << lista;
}

// Master and detail in two steps: the current NF-e decides which requests are listed, and the
// current request decides which detail tabs are visible and what they show.
TEST_F(EmitidasTeste, OperationsOfTheCurrentNFeAndTheirDetailTabs) {
  const std::string nfe = Fixture("nfe400/nfeProc_autorizada.xml");
  // The detail tabs read the sent XML and the address, so the returned XML stays empty in these
  // rows.
  InsereRequisicao(21, "ENVIO", 100, kChaveA, "01234567000195", "2024-03-05 10:00:00", "", nfe,
                   "compras@cliente.com.br");
  InsereRequisicao(22, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 11:00:00", "",
                   Evento("110110", "Carta de Correcao", "<xCorrecao>Peso bruto 12kg</xCorrecao>"));
  InsereRequisicao(23, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 12:00:00", "", Cancelamento("135"));
  // An e-mail request has an address but no XML. Its code is 0, like that of the next row, yet
  // this one is listed and the CANCINUT one is not.
  InsereRequisicao(24, "AQUISICAO", 0, kChaveA, "01234567000195", "2024-03-05 13:00:00", "", "",
                   "a@x.com;b@y.com");
  InsereRequisicao(25, "CANCINUT", 0, kChaveA, "01234567000195", "2024-03-05 14:00:00", "", "");
  // Same key and issuer as request 21 but on server ERP09, so it is not an operation of this NF-e,
  // whose company is on ERP01.
  InsereRequisicao(26, "ENVIO", 100, kChaveA, "01234567000195", "2024-03-05 10:00:00", "", "", "", "ERP09");

  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  const RowSetModel& operacoes = tela->qryResumo();
  // Oldest first, the opposite of the NF-e list. Rows 0 to 3 below are therefore requests 21 to
  // 24.
  EXPECT_EQ(Coluna(operacoes, coSequencia), "21,22,23,24");
  EXPECT_EQ(Celula(operacoes, 0, coOperacao), "Autorização de uso");  // the kind in words
  EXPECT_EQ(Celula(operacoes, 3, coOperacao), "Envio de Email");
  EXPECT_EQ(Celula(operacoes, 0, coData), "05/03/2024 10:00:00");

  // What a row holds decides its tabs. Request 21 has an XML and an address, 22 and 23 have an
  // event XML and no address, and 24 has only an address.
  const struct {
    int linha;
    bool eventos, xml, email;
  } casos[] = {{0, false, true, true}, {1, true, true, false}, {2, true, true, false}, {3, false, false, true}};
  for (const auto& caso : casos) {
    Seleciona("grdResumo", caso.linha);
    EXPECT_EQ(AbaVisivel("tbEventos"), caso.eventos) << caso.linha;
    EXPECT_EQ(AbaVisivel("tbXMLEnvio"), caso.xml) << caso.linha;
    EXPECT_EQ(AbaVisivel("tbEmail"), caso.email) << caso.linha;
  }
  Seleciona("grdResumo", 3);
  EXPECT_EQ(Controle<QLabel>("lblEmail").text(), "a@x.com;b@y.com");
  Seleciona("grdResumo", 1);
  EXPECT_EQ(Controle<QLabel>("lblTipoEvento").text(), "110110 - Carta de Correcao");
  // The caption follows the event: a correction shows its xCorrecao text under this one, a
  // cancellation its xJust text under Motivo.
  EXPECT_EQ(Controle<QLabel>("lblRotuloMotivo").text(), "Correção:");
  EXPECT_EQ(Controle<QLabel>("lblMotivo").text(), "Peso bruto 12kg");
  Seleciona("grdResumo", 2);
  EXPECT_EQ(Controle<QLabel>("lblRotuloMotivo").text(), "Motivo:");
  EXPECT_EQ(Controle<QLabel>("lblMotivo").text(), "Pedido cancelado pelo cliente");

  // The sent XML of the ENVIO is shown when its tab comes up.
  Seleciona("grdResumo", 0);
  QTabWidget& detalhe = Controle<QTabWidget>("pgcDetalhe");
  detalhe.setCurrentWidget(tela->findChild<QWidget*>("tbXMLEnvio"));
  const QAbstractItemModel& xmlEnviado = *Controle<TVisualizadorXml>("wbXmlEnvio").model();
  // The viewer shows the XML as a tree, so the search goes down into the children. It stops at the
  // first hit, which makes the size 1 for found and 0 for not found.
  EXPECT_EQ(xmlEnviado
                .match(xmlEnviado.index(0, 0), Qt::DisplayRole, "NF-E EMITIDA EM AMBIENTE", 1,
                       Qt::MatchContains | Qt::MatchRecursive)
                .size(),
            1);

  // "Salvar" writes the sent XML of the current request.
  PastaTemporaria pasta;
  // The answer to a dialog is placed in the prompter before the click that opens it, as the click
  // runs the whole save before it returns.
  prompter.arquivos = {pasta / "enviado.xml"};
  Clica("SpeedButton1");
  EXPECT_EQ(LeArquivo(pasta / "enviado.xml"), nfe);
  // The suffix carries the request number in five digits, 21 as 00021, so several requests on one
  // key get different file names.
  EXPECT_EQ(NomeArquivoChave(kChaveA, "_00021.xml"), kChaveA + "_00021.xml");

  // Another NF-e without requests: an empty list, no detail tab.
  Seleciona("grdNFe", 0);
  // The reference taken earlier still points to the screen's own list, so it shows the rows of the
  // newly selected NF-e without being fetched again.
  EXPECT_EQ(operacoes.rowCount(), 0);
  EXPECT_FALSE(AbaVisivel("tbXMLEnvio"));
}

TEST_F(EmitidasTeste, DanfePreviewFormWatermarkAndLogo) {
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  struct Previa {
    bool v400, marca, logo;
  };
  std::vector<Previa> previas;
  // Takes the place of showing the form. What the test needs is copied into plain values during
  // the call, so nothing refers to the form once it has returned.
  tela->SetMostraDanfe([&](TfrmKelvoDanfeBase& danfe) {
    previas.push_back({dynamic_cast<TfrmKelvoDanfe400*>(&danfe) != nullptr, danfe.ImpMarcaAguaCancel(),
                       !danfe.Logotipo().empty()});
  });
  for (int linha : {2, 1, 0}) {  // the oldest first
    Seleciona("grdNFe", linha);
    Clica("btnImprimeDanfe");
  }
  // Stops the test if a preview was not shown, since the lines below index the vector.
  ASSERT_EQ(previas.size(), 3u);
  EXPECT_TRUE(previas[0].v400);
  EXPECT_TRUE(previas[0].marca);  // 110111 with 155
  EXPECT_TRUE(previas[0].logo);
  EXPECT_FALSE(previas[1].marca);  // 110111 with 101
  EXPECT_FALSE(previas[1].logo);   // the company has no logo
  EXPECT_FALSE(previas[2].v400);   // 3.10
  EXPECT_FALSE(previas[2].marca);

  // The same decisions taken without a form, directly from a row of the list: version, watermark,
  // logo and XML. Row 2 is the cancelled 4.00 NF-e of the company with a logo.
  const TPreviaDanfe previa = MontaPreviaDanfe(ConfiguracaoNFe->BancoSrv().Conexao(), tela->cdsCadEmitida().Linha(2));
  EXPECT_TRUE(previa.versao400);
  EXPECT_TRUE(previa.marcaAguaCancel);
  EXPECT_EQ(previa.logotipo, Bitmap());
  EXPECT_EQ(previa.xml, Fixture("nfe400/nfeProc_autorizada.xml"));
}

// Two NF-e of one company with the same invoice id (the cNF, which the
// ERP often draws at random): both listed, each with the status, client
// and value of its own document, each previewed and mailed as its own.
TEST_F(EmitidasTeste, TwoNfeOfACompanyWithOneCnfAreEachListedPreviewedAndMailedAsTheirOwn) {
  // Differs from kChaveA only in the number, 125, and the check digit; the code 00000123 is the
  // same.
  const std::string kOutraChave = "35240301234567000195550010000001251000001234";
  // Company and ID_NFCAPA 501 equal those of the first NF-e, so the pair does not identify a
  // document and only the key does. The other XML and the absence of a cancellation make a mix-up
  // visible in the cells.
  InsereNota(kEmpresaA, 501, kOutraChave, 125, 1, "2024-03-05 16:20:00", NotaDeEntrada(), "");
  Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, SITUACAO) values (41, 9)");
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  const RowSetModel& notas = tela->cdsCadEmitida();
  ASSERT_EQ(notas.rowCount(), 4);
  // -1 means not found, which the two checks after the loop turn into a stop before the rows are
  // used.
  int primeira = -1, segunda = -1;
  for (int linha = 0; linha < notas.rowCount(); ++linha) {
    if (notas.Linha(linha)[cnChave].AsString() == kChaveA) primeira = linha;
    if (notas.Linha(linha)[cnChave].AsString() == kOutraChave) segunda = linha;
  }
  ASSERT_GE(primeira, 0);
  ASSERT_GE(segunda, 0);
  EXPECT_EQ(Celula(notas, primeira, cnStatus), "NF-e Cancelada");
  EXPECT_EQ(Celula(notas, segunda, cnStatus), "NF-e Autorizada");
  EXPECT_EQ(Celula(notas, segunda, cnDocumento), "125");
  EXPECT_EQ(Celula(notas, segunda, cnCliente), "Razão Ação Ltda");
  EXPECT_EQ(Celula(notas, segunda, cnValor), "1.234,50");
  EXPECT_EQ(Celula(notas, primeira, cnValor), "418,00");

  std::vector<bool> marcas;
  tela->SetMostraDanfe([&](TfrmKelvoDanfeBase& danfe) { marcas.push_back(danfe.ImpMarcaAguaCancel()); });
  for (int linha : {primeira, segunda}) {
    Seleciona("grdNFe", linha);
    Clica("btnImprimeDanfe");
  }
  // The watermark belongs to the first NF-e only. Looking the cancellation up by company and id
  // alone would give it to both or to neither.
  EXPECT_EQ(marcas, (std::vector<bool>{true, false}));
  EXPECT_EQ(MontaPreviaDanfe(ConfiguracaoNFe->BancoSrv().Conexao(), notas.Linha(segunda)).xml, NotaDeEntrada());

  Seleciona("grdNFe", segunda);
  prompter.textos = {std::string("fiscal@cliente.com.br")};
  Clica("btnEnvioEmail");
  // The seeded request 41 has no TIPO_KIND, so this selects only the e-mail request just written.
  const TResultado pedido = ConfiguracaoNFe->BancoSrv().Conexao()->Consulta(
      "select ID_ENVIO, CHAVE_NFE, XML_ORIGINAL from QZEV_REQANDAMENTO where TIPO_KIND = 'AQUISICAO'");
  ASSERT_EQ(pedido.linhas.size(), 1u);
  EXPECT_EQ(pedido.linhas[0][0].AsInteger(), 501);
  // ID_ENVIO is 501 for either NF-e, so it is the key and the XML that show the right document was
  // queued.
  EXPECT_EQ(pedido.linhas[0][1].AsString(), kOutraChave);
  EXPECT_EQ(pedido.linhas[0][2].AsString(), NotaDeEntrada());
}

TEST_F(EmitidasTeste, SavesWriteTheStoredBytesAndAskBeforeReplacing) {
  PastaTemporaria pasta;
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  // Replaces the selection made just above. Row 1 is NF-e 502, the one with accents, which a
  // change of encoding on the way to the file would alter.
  Seleciona("grdNFe", 1);
  const std::string arquivo = pasta / "nota.xml";
  prompter.arquivos = {arquivo};
  Clica("btnSalvaNFe");
  const std::string esperado = Valor("select XML from qzevnotas where ID_NFCAPA = 502");
  EXPECT_EQ(LeArquivo(arquivo), esperado);  // UTF-8, as stored
  // Guards the comparison above: it shows that the document really holds an accented text in
  // UTF-8.
  EXPECT_NE(esperado.find("Razão"), std::string::npos);

  // An existing file is replaced only when the operator says so.
  GravaArquivo(arquivo, "antigo");
  prompter.arquivos = {arquivo};
  // The answer to the question about replacing. With false the old content must survive, and with
  // true, further down, the same steps write the file.
  prompter.confirmacoes = {false};
  Clica("btnSalvaNFe");
  EXPECT_EQ(LeArquivo(arquivo), "antigo");
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"confirma", "O arquivo [" + arquivo + "] já existe.\r\nDeseja substituí-lo?"}));
  prompter.arquivos = {arquivo};
  prompter.confirmacoes = {true};
  Clica("btnSalvaNFe");
  EXPECT_EQ(LeArquivo(arquivo), esperado);

  // A cancelled dialog writes nothing.
  prompter.avisos.clear();
  Clica("btnSalvaNFe");
  // No file was queued, which stands for a cancelled dialog. The one entry is the dialog itself,
  // so neither a question nor an error followed it.
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"salva", "Salvar XML"}}));
}

// The folder is asked for once and each listed NF-e then gets a file named by its key. Refusing to
// replace one file skips that NF-e alone and the run goes on.
TEST_F(EmitidasTeste, SaveAllWritesOneFilePerNFeNamedByItsKey) {
  PastaTemporaria pasta;
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  GravaArquivo(pasta / (kChaveB + "-procNFe.xml"), "antigo");

  prompter.arquivos = {pasta.Caminho()};
  // Only the file of kChaveB exists at this point, so the refusal concerns that one, and 2 of the
  // 3 NF-e are counted as saved.
  prompter.confirmacoes = {false};
  Clica("SpeedButton2");
  EXPECT_EQ(prompter.avisos.front(), (Aviso{"pasta", "Seleciona pasta para salvar as NFe"}));
  EXPECT_EQ(LeArquivo(pasta / (kChaveA + "-procNFe.xml")), Fixture("nfe400/nfeProc_autorizada.xml"));
  EXPECT_EQ(LeArquivo(pasta / (kChaveB + "-procNFe.xml")), "antigo");
  EXPECT_EQ(LeArquivo(pasta / (kChaveC + "-procNFe.xml")), Fixture("nfe310/nfeProc310_autorizada.xml"));
  // The count of what was written closes the run.
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"informa", "2 NF-e salva(s) na pasta [" + pasta.Caminho() + "]."}));

  prompter.arquivos = {pasta.Caminho()};
  // This time the files of all three NF-e exist, the other two from the first run. With the yes,
  // all three count as saved.
  prompter.confirmacoes = {true};
  Clica("SpeedButton2");
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"informa", "3 NF-e salva(s) na pasta [" + pasta.Caminho() + "]."}));
  EXPECT_EQ(LeArquivo(pasta / (kChaveB + "-procNFe.xml")), Valor("select XML from qzevnotas where ID_NFCAPA = 502"));
  int arquivos = 0;
  for ([[maybe_unused]] const auto& entrada : std::filesystem::directory_iterator(pasta.Caminho())) ++arquivos;
  // Counts everything in the folder, so an extra file left behind by either run would show.
  EXPECT_EQ(arquivos, 3);

  // A cancelled folder picker writes nothing.
  std::filesystem::remove_all(pasta.Caminho());
  // The folder is made again and empty, so that anything written after the cancelled picker can be
  // noticed.
  std::filesystem::create_directory(pasta.Caminho());
  Clica("SpeedButton2");
  EXPECT_TRUE(std::filesystem::is_empty(pasta.Caminho()));
}

TEST_F(EmitidasTeste, EventAndVoidingSavesUseTheirSuffixes) {
  PastaTemporaria pasta;
  InsereRequisicao(12, "EVENTO", 135, kChaveA, "01234567000195", "2024-03-05 12:00:00", Cancelamento("135"));
  InsereRequisicao(15, "INUTILIZACAO", 102, kInutilizacao, "01234567000195",
                   "2024-03-06 11:00:00", "<procInutNFe versao=\"4.00\">inutilizada</procInutNFe>");
  // The query lists one request and no row is selected by hand, so the save has to work on the
  // first row as the list makes it current. The file must equal the returned XML of that request,
  // byte for byte.
  Consulta("Cancel", "btnCancelamento", "", "", {}, {}, {});
  prompter.arquivos = {pasta / "c.xml"};
  Clica("SpeedButton6");
  EXPECT_EQ(LeArquivo(pasta / "c.xml"), Cancelamento("135"));
  Consulta("Inut", "btnConsultaInut", "", "", {}, {}, {});
  prompter.arquivos = {pasta / "i.xml"};
  Clica("btnSalvaXmlInut");
  EXPECT_EQ(LeArquivo(pasta / "i.xml"), "<procInutNFe versao=\"4.00\">inutilizada</procInutNFe>");
}

TEST_F(EmitidasTeste, EmailRequestRowEndsInStateEightWithItsColumns) {
  // Sets the highest number in use to 41, so the next requests must be 42 and 43. Its SITUACAO of
  // 9 keeps it apart from the state 8 of a request handed to the server.
  Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, SITUACAO) values (41, 9)");
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  prompter.textos = {std::string("fiscal@cliente.com.br;compras@cliente.com.br")};
  Clica("btnEnvioEmail");
  // The label says what is asked, the field starts with the addressee's
  // address, and the operator is told where the mail goes.
  EXPECT_EQ(prompter.avisos,
            (std::vector<Aviso>{{"texto", "Envio de e-mail"},
                                {"informa", "E-mail colocado na fila do servidor, para: "
                                            "fiscal@cliente.com.br;compras@cliente.com.br."}}));
  EXPECT_EQ(prompter.rotulos.back(), "E-mail(s) para onde enviar (mais de um: separe com \";\"):");
  EXPECT_EQ(prompter.iniciais.back(), "compras@cliente.com.br");

  const TResultado r = ConfiguracaoNFe->BancoSrv().Conexao()->Consulta(
      "select KIND, TIPO_KIND, ID_ENVIO, CHAVE_NFE, EMITENTE, DATA_HORA, CODIGO_STATUS, DESCR_STATUS, VERSAO,"
      " SITUACAO, XML_ORIGINAL, EMAIL_ENVIO, IMPRESSORA, COPIA, ID_SERVER, ID_INSTANCIA from QZEV_REQANDAMENTO"
      " where SEQUENCIA = 42");
  // The columns are read by position below, so their order in the select and the indexes must
  // change together.
  ASSERT_EQ(r.linhas.size(), 1u);
  const auto& l = r.linhas.front();
  EXPECT_EQ(l[0].AsInteger(), 9);
  EXPECT_EQ(l[1].AsString(), "AQUISICAO");
  EXPECT_EQ(l[2].AsInteger(), 501);
  EXPECT_EQ(l[3].AsString(), kChaveA);
  EXPECT_EQ(l[4].AsString(), "01234567000195");
  // The moment comes from the fixed clock. It is compared with a small tolerance because a
  // floating-point value has been through its stored form and back.
  EXPECT_NEAR(l[5].AsDateTime(), relogio.agora, 1e-8);
  EXPECT_EQ(l[6].AsInteger(), 0);
  EXPECT_EQ(l[7].AsString(), "Envio de e-mail");
  EXPECT_EQ(l[8].AsString(), "4.00");
  EXPECT_EQ(l[9].AsInteger(), 8);
  // The request carries the whole stored document, not just a reference to the NF-e.
  EXPECT_EQ(l[10].AsString(), Fixture("nfe400/nfeProc_autorizada.xml"));
  EXPECT_EQ(l[11].AsString(), "fiscal@cliente.com.br;compras@cliente.com.br");
  EXPECT_EQ(l[12].AsString(), "");
  EXPECT_EQ(l[13].AsInteger(), 1);
  EXPECT_EQ(l[14].AsString(), "ERP01");
  EXPECT_EQ(l[15].AsString(), "MATRIZ");
  // The operations list shows the new request at once.
  EXPECT_EQ(Coluna(tela->qryResumo(), coSequencia), "42");

  // A 3.10 NF-e; a cancelled input box writes nothing.
  Seleciona("grdNFe", 0);
  prompter.textos = {std::string("a@b.com")};
  Clica("btnEnvioEmail");
  EXPECT_EQ(Valor("select VERSAO from QZEV_REQANDAMENTO where SEQUENCIA = 43"), "3.10");
  EXPECT_EQ(Valor("select ID_SERVER from QZEV_REQANDAMENTO where SEQUENCIA = 43"), "ERP02");
  Clica("btnEnvioEmail");
  // The rows are 41, 42 and 43. The last click had no address queued, which stands for a cancelled
  // box, and added nothing.
  EXPECT_EQ(Valor("select count(*) from QZEV_REQANDAMENTO"), "3");

  // From the cancellations tab: ID_ENVIO 0 and the stored event.
  InsereRequisicao(50, "EVENTO", 135, kChaveB, "12345678000195", "2024-03-06 12:00:00", Cancelamento("135"));
  Consulta("Cancel", "btnCancelamento", "", "", {}, {}, {});
  prompter.textos = {std::string("x@y.com")};
  Clica("SpeedButton7");
  EXPECT_EQ(Valor("select ID_ENVIO from QZEV_REQANDAMENTO where SEQUENCIA = 51"), "0");
  // What is mailed is the event the request got back, the XML shown in that tab, and not the NF-e
  // it cancels.
  EXPECT_EQ(Valor("select XML_ORIGINAL from QZEV_REQANDAMENTO where SEQUENCIA = 51"), Cancelamento("135"));
  EXPECT_EQ(Valor("select EMITENTE from QZEV_REQANDAMENTO where SEQUENCIA = 51"), "12345678000195");
  EXPECT_EQ(Valor("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = 51"), "8");
}

TEST_F(EmitidasTeste, AFailedEmailRequestLeavesNothingAndIsShown) {
  // The hand-over to the server is refused: the insert goes with it.
  Executa("create trigger recusa before update on QZEV_REQANDAMENTO when new.SITUACAO = 8"
          " begin select raise(abort, 'entrega recusada'); end");
  Consulta("NFe", "btnConsultaNFe", "", "", {}, {}, {});
  SelecionaNota(kChaveA);
  prompter.textos = {std::string("a@b.com")};
  Clica("btnEnvioEmail");
  EXPECT_EQ(Valor("select count(*) from QZEV_REQANDAMENTO"), "0");
  // The box asking for the address is also recorded, so the failure is looked for at the end of
  // the list.
  ASSERT_EQ(prompter.avisos.back().tipo, "avisa");
  EXPECT_EQ(prompter.avisos.back().texto,
            AvisoFalhaGravacao("O pedido de e-mail da chave [" + kChaveA + "] não foi gravado."));
  // The database's words go to the log, not to the operator.
  EXPECT_NE(TextoLog().find("entrega recusada"), std::string::npos);
  EXPECT_EQ(prompter.avisos.back().texto.find("entrega recusada"), std::string::npos);
  // The connection is usable afterwards (no transaction left open).
  Executa("drop trigger recusa");
  prompter.textos = {std::string("a@b.com")};
  Clica("btnEnvioEmail");
  // The table is empty again after the rollback, so numbering starts at 1 and the failed attempt
  // used up no number.
  EXPECT_EQ(Valor("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = 1"), "8");
}

// Reading the highest number and inserting the next must be one step for other writers. If they
// were not, two connections could read the same number and both use it.
TEST_F(EmitidasTeste, TwoWritersAtOnceGetDistinctNumbers) {
  constexpr int kPorEscritor = 25;
  // One slot per thread for results and errors, so the threads share no container and need no
  // lock.
  std::vector<std::int64_t> sequencias[2];
  std::string erros[2];
  std::vector<std::thread> escritores;
  for (int e = 0; e < 2; ++e) {
    // The thread index is captured by value, because the loop goes on changing its variable while
    // the thread runs.
    escritores.emplace_back([&, e] {
      try {
        // Each thread opens its own connection to the same database file, as two separate programs
        // would, so the database's locking between connections is what is tested.
        auto conexao = ConexaoSQLite(instalacao.banco, "", "");
        conexao->Open();
        TAquisicaoEmail pedido;
        pedido.chave = e ? kChaveB : kChaveA;
        pedido.versao = "4.00";
        pedido.email = "escritor" + std::to_string(e) + "@cliente.com.br";
        for (int i = 0; i < kPorEscritor; ++i)
          sequencias[e].push_back(GravaAquisicaoEmail(*conexao, pedido, relogio.agora));
      } catch (const std::exception& erro) {
        // An exception that leaves a thread function ends the whole program. It is kept as text
        // and checked on the main thread.
        erros[e] = erro.what();
      }
    });
  }
  // The vectors and error texts may be read only after both threads have ended.
  for (std::thread& escritor : escritores) escritor.join();
  EXPECT_EQ(erros[0], "");
  EXPECT_EQ(erros[1], "");
  std::set<std::int64_t> todas(sequencias[0].begin(), sequencias[0].end());
  todas.insert(sequencias[1].begin(), sequencias[1].end());
  // 25 numbers from each writer give 50 different ones; a number handed to both would make the set
  // smaller.
  EXPECT_EQ(todas.size(), 2u * kPorEscritor);
  EXPECT_EQ(Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 8"), std::to_string(2 * kPorEscritor));
  EXPECT_EQ(Valor("select count(distinct SEQUENCIA) from QZEV_REQANDAMENTO"), std::to_string(2 * kPorEscritor));
  // With 50 distinct numbers stored, a next number of 51 shows that they run from 1 to 50 without
  // a gap.
  EXPECT_EQ(SequenciaRequisicao(*ConfiguracaoNFe->BancoSrv().Conexao()), 2 * kPorEscritor + 1);
}

// A cut list of years of documents keeps the newest (today's), not the
// first stored.
TEST_F(EmitidasTeste, AListOfMoreThanTheLimitKeepsTheNewestAndSaysSo) {
  // Row i is issued i minutes after 1 April 10:00 and has the number i, so the newest is 100000
  // and the position in the list can be checked by number. A single recursive statement makes all
  // the rows.
  Executa("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
          " insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, CNPJ, CHAVE_NFE, NRO_DOCUMENTO,"
          " SERIE_DOCUMENTO) select :E, 10000 + i, '<nfeProc versao=\"4.00\"><vNF>10.00</vNF></nfeProc>',"
          " datetime('2024-04-01 10:00:00', '+' || i || ' minutes'), '12345678000195', :K, i, 9 from n",
          {{"E", TValor::Texto(kEmpresaB)}, {"K", TValor::Texto(kChaveB)}});
  // The generated rows carry a key of series 1 but a SERIE_DOCUMENTO of 9, so this finds them only
  // because the NF-e tab filters by the column and not by the key.
  Consulta("NFe", "btnConsultaNFe", "", "9", {}, {}, {});
  ASSERT_EQ(tela->cdsCadEmitida().rowCount(), 5000);
  EXPECT_EQ(Celula(tela->cdsCadEmitida(), 0, cnDocumento), "100000") << "the newest first";
  // 5000 rows counted down from 100000 end at 95001. Keeping the first stored would have shown the
  // lowest numbers instead.
  EXPECT_EQ(Celula(tela->cdsCadEmitida(), 4999, cnDocumento), "95001");
  EXPECT_EQ(Celula(tela->cdsCadEmitida(), 4999, cnValor), "10,00");  // the last batch was read too
  QLabel& aviso = Controle<QLabel>("lblAvisoNFe");
  // Uses isHidden because the window is not on screen in this test: isVisible would be false for
  // each control in it.
  EXPECT_FALSE(aviso.isHidden());
  EXPECT_EQ(aviso.text().toStdString(),
            "Mostrando as 5.000 mais recentes de 100.000 linhas (por data de emissão, da mais recente à mais antiga). "
            "Refine o filtro para ver as demais.");
  // Series 1 matches only NF-e 501 and 502. With the list below the limit, the notice of the
  // previous query must go away.
  Consulta("NFe", "btnConsultaNFe", "", "1", {}, {}, {});
  EXPECT_EQ(tela->cdsCadEmitida().rowCount(), 2);
  EXPECT_TRUE(aviso.isHidden());
}
