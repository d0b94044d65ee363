// The event request reader: the `evento` element of each event type, the
// authority taken from the company's state, values escaped where they enter
// the XML, the older cancellation request rewritten to an event, and both
// kinds through the pipeline's intake into work rows ready to sign.

#include <gtest/gtest.h>

#include "foundation/texto/uPexoCodigos.h"
#include "server/mensagens/uMensagem.h"
#include "ServidorTeste.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

// These are plain pointers, so a test wraps them in std::string before adding a literal; two C
// strings cannot be joined with +.
constexpr const char* kEmpresa = "11222333000181";
// A 44-digit key that starts with state 35 and holds the company's CNPJ in digits 7 to 20.
constexpr const char* kChave = "35241211222333000181550010000012341000012349";

// The fixed text every correction letter carries.
const std::string kCondUso =
    "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
    "dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, "
    "desde que o erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: "
    "base de calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao "
    "de dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de "
    "saida.</xCondUso>";

std::string Linha2100(const std::string& tipo, const std::string& autor = kEmpresa,
                      const std::string& sequencia = "1") {
  // The Id is "ID", the type, the key and the sequence, padded by a fixed "0": type 110110 with
  // sequence 1 ends in "01". The padding fits sequences of one digit only. The 35 is the authority
  // the request claims, which the reader replaces with the one it works out from the
  // configuration.
  return "2100;ID" + tipo + kChave + "0" + sequencia + ";35;2;" + autor + ";" + kChave +
         ";2024-12-10T10:15:30-03:00;" + tipo + ";" + sequencia + ";1.00\n";
}

// A detail record each event type of these tests takes.
std::string Detalhe(const std::string& tipo) {
  // A type without a line here falls through to the 3500 record, which belongs to 210240. A test
  // that uses another type, such as 210220, must add its own line or write the record itself.
  if (tipo == "110110") return "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido\n";
  if (tipo == "110111") return "3100;1.00;Cancelamento;135240000000001;Pedido cancelado pelo cliente\n";
  if (tipo == "210200") return "3200;1.00;Confirmacao da Operacao\n";
  if (tipo == "210210") return "3300;1.00;Ciencia da Operacao\n";
  return "3500;1.00;Operacao nao Realizada;Mercadoria devolvida na portaria\n";
}

// The 4.00 here is the version of the request, which Versao() gives back; the event built from it
// carries 1.00.
std::string Requisicao(const std::string& corpo) { return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n" + corpo; }

// The event with everything but its detail as the reader writes it.
std::string Evento(const std::string& tipo, const std::string& orgao, const std::string& detalhe,
                   const std::string& autor = "<CNPJ>11222333000181</CNPJ>") {
  // The Id's ending, the date and the sequence are fixed to what Linha2100 writes by default, so
  // this helper fits events of sequence 1 dated 10:15:30. The author comes as a whole element, so
  // a caller can swap CNPJ for CPF.
  return "<evento versao=\"1.00\"><infEvento Id=\"ID" + tipo + kChave + "01\"><cOrgao>" + orgao +
         "</cOrgao><tpAmb>2</tpAmb>" + autor + "<chNFe>" + kChave +
         "</chNFe><dhEvento>2024-12-10T10:15:30-03:00</dhEvento><tpEvento>" + tipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>" + detalhe + "</infEvento></evento>";
}

class EventoXML : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed clock makes the dates of rewritten cancellations predictable to the second.
    agendador.agora = EncodeDate(2024, 12, 10) + EncodeTime(14, 5, 9);
    // Stored with "1" and "1" to match the "@1@1" key that Leitor gives the reader, and with state
    // 35, from which the authority is derived.
    instalacao.InsereEmpresa(kEmpresa, "1", "1", "Empresa Teste", 35, "", "", 2);
    // Set 1 is the state's own authoriser, set 2 the national environment.
    instalacao.Executa("insert into QZEV_WEBSERVICE (COD_WEBSERVICE, TIPO_AUTORIZADOR) values (1, 0)");
    instalacao.Executa("insert into QZEV_WEBSERVICE (COD_WEBSERVICE, TIPO_AUTORIZADOR) values (2, 2)");
    // The starting point is the state's own authoriser for both groups, so the authority is 35
    // unless a test calls this again.
    Enderecos(1, 1);
  }
  // The sets state 35 uses for the manifestations and for the events kept by
  // the state (correction letter, cancellation).
  void Enderecos(int eventos, int eventoUf) {
    // An update, not an insert: it relies on state 35 already having its row, and would silently
    // change nothing without one.
    instalacao.Executa("update QZEV_ESTADOS set WS_EVENTOS = :E, WS_EVENTO_UF = :U where COD_UF = 35",
                       {{"E", TValor::Inteiro(eventos)}, {"U", TValor::Inteiro(eventoUf)}});
  }
  std::unique_ptr<TEventoXML> Leitor() {
    auto leitor = std::make_unique<TEventoXML>();
    // Opened on first use and then shared by every reader of the test. Configuration changed
    // between two reads is still seen, which the authority cases depend on.
    if (!banco) {
      banco = ConexaoSQLite(instalacao.BancoConfiguracao(), "", "");
      banco->Open();
    }
    leitor->SetBaseConfiguracao(banco);
    leitor->SetEmpresa(std::string(kEmpresa) + "@1@1");  // the inbox row's key, as the reader gives it
    // The lambda reads the clock on each call, so a test may move the time after creating the
    // reader. It captures the fixture, so the reader must not outlive it.
    leitor->SetRelogio([this] { return agendador.Agora(); });  // as the pipeline gives it
    return leitor;
  }
  std::string Le(const std::string& texto) {
    auto leitor = Leitor();
    // A refusal is recorded as a failure but does not stop the helper, which then returns whatever
    // XML the reader holds.
    EXPECT_NO_THROW(leitor->LerRequisicao(texto));
    return leitor->Xml();
  }

  TInstalacaoTeste instalacao;
  // Declared after the installation, and so released before it: members are destroyed in reverse
  // order, and the connection lets go of the database ahead of the installation that provides it.
  std::shared_ptr<TConexao> banco;
  TAgendadorTeste agendador;  // the program's clock, fixed by SetUp
};

TEST_F(EventoXML, CorrectionLetterCarriesTheFixedConditionsAndTheRequestsKeyAndAuthor) {
  auto leitor = Leitor();
  // The request brings just the correction text; the long conditions expected below are added by
  // the reader. Record 10501 leaves no trace in the event.
  ASSERT_NO_THROW(leitor->LerRequisicao(Requisicao(Linha2100("110110") +
                                               "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido\n"
                                               "10501;Emissor\n")));
  EXPECT_EQ(leitor->Xml(), Evento("110110", "35",
                                  "<detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento>"
                                  "<xCorrecao>Endereco do destinatario corrigido</xCorrecao>" +
                                      kCondUso + "</detEvento>"));
  EXPECT_EQ(leitor->ChaveNfe(), kChave);
  EXPECT_EQ(leitor->Emitente(), kEmpresa);
  EXPECT_EQ(leitor->Versao(), "4.00");
}

TEST_F(EventoXML, EachTypeGetsItsOwnDetailAndEveryVersionIs100) {
  // The first two rows give record versions 4.00 and 2.00 and still expect detEvento version 1.00,
  // so the version in the detail record is not copied. A reason made only of blanks counts as
  // missing.
  const struct {
    std::string tipo, detalhe, esperado;
  } casos[] = {
      {"110111", "3100;4.00;Cancelamento;135240000000001;Pedido cancelado pelo cliente",
       "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
       "<xJust>Pedido cancelado pelo cliente</xJust></detEvento>"},
      {"210200", "3200;2.00;Confirmacao da Operacao",
       "<detEvento versao=\"1.00\"><descEvento>Confirmacao da Operacao</descEvento></detEvento>"},
      {"210210", "3300;1.00;Ciencia da Operacao",
       "<detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento></detEvento>"},
      {"210220", "3400;1.00;Desconhecimento da Operacao;Nao reconhecemos esta compra",
       "<detEvento versao=\"1.00\"><descEvento>Desconhecimento da Operacao</descEvento>"
       "<xJust>Nao reconhecemos esta compra</xJust></detEvento>"},
      // A denial without a reason has no xJust.
      {"210220", "3400;1.00;Desconhecimento da Operacao;   ",
       "<detEvento versao=\"1.00\"><descEvento>Desconhecimento da Operacao</descEvento></detEvento>"},
      {"210240", "3500;1.00;Operacao nao Realizada;Mercadoria devolvida na portaria",
       "<detEvento versao=\"1.00\"><descEvento>Operacao nao Realizada</descEvento>"
       "<xJust>Mercadoria devolvida na portaria</xJust></detEvento>"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tipo + " " + caso.detalhe);
    // Compares the complete event, so a change in element order or a stray element outside the
    // detail fails here as well.
    EXPECT_EQ(Le(Requisicao(Linha2100(caso.tipo) + caso.detalhe + "\n")), Evento(caso.tipo, "35", caso.esperado));
  }
}

// A type of no row of the table would reach SEFAZ without the detail its
// schema asks for: it is refused by its field, and no event is built.
TEST_F(EventoXML, ATypeTheTableDoesNotHaveIsRefused) {
  // Created outside the try block, so its XML can still be inspected after the refusal.
  auto leitor = Leitor();
  try {
    leitor->LerRequisicao(Requisicao(Linha2100("110140") + "3200;1.00;EPEC\n"));
    // Reached only when nothing was thrown; without it, a reader that accepted the type would skip
    // the checks in the handler.
    ADD_FAILURE() << "lida";
  } catch (const EErroPexo& recusa) {
    EXPECT_EQ(recusa.Codigo(), TCodigoPexo::cpMontagemXml);
    // Matches only the start of the text, leaving the rest of the accepted types free to change.
    EXPECT_NE(std::string(recusa.what()).find("campo tpEvento: esperado um tipo de evento entre 110110"),
              std::string::npos)
        << recusa.what();
  }
  EXPECT_TRUE(leitor->Xml().empty());
}

TEST_F(EventoXML, DetailRecordsActOnlyOnTheDetailTheEventChose) {
  // The expected detail is the same for the first two requests: the stray record, placed too early
  // or of another type, must neither add to it nor replace any part.
  const std::string cancelamento =
      "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
      "<xJust>Justificativa do cancelamento</xJust></detEvento>";
  // Before 2100, a detail record has no effect.
  EXPECT_EQ(Le(Requisicao("3100;1.00;Outra;135240000000009;Outra justificativa qualquer\n" + Linha2100("110111") +
                          "3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento\n")),
            Evento("110111", "35", cancelamento));
  // Nor has the detail record of another type, whatever it holds.
  EXPECT_EQ(Le(Requisicao(Linha2100("110111") + "3000;1.00;Carta de Correcao;Outro texto\n" +
                          "3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento\n")),
            Evento("110111", "35", cancelamento));
  // A second detail record of the type would name a second protocol: the
  // request is refused by the record, as a second 2100 is.
  for (const std::string& repetido :
       {Linha2100("110111") + "3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento\n" +
            "3100;1.00;Outra;135240000000009;Outra justificativa qualquer\n",
        Linha2100("110111") + Linha2100("110111", "12345678000195") +
            "3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento\n"}) {
    // A new reader for each text, so the empty XML checked at the end cannot be confused with the
    // result of an earlier read.
    auto leitor = Leitor();
    try {
      leitor->LerRequisicao(Requisicao(repetido));
      ADD_FAILURE() << "lida: " << repetido;
    } catch (const EErroPexo& recusa) {
      EXPECT_EQ(recusa.Codigo(), TCodigoPexo::cpMontagemXml);
      // The second author, 12345678000195, appears only in the request with two 2100 records, so
      // finding it selects which record the message must name. EXPECT_STREQ compares the
      // characters and not the pointers.
      EXPECT_STREQ(recusa.what(), repetido.find("12345678000195") == std::string::npos ? "Registro 3100 repetido"
                                                                                      : "Registro 2100 repetido");
    }
    EXPECT_TRUE(leitor->Xml().empty());
  }
}

TEST_F(EventoXML, AuthorityComesFromTheCompanysStateAndItsEndpointSetForTheType) {
  // Each row holds WS_EVENTOS, WS_EVENTO_UF, the type and the authority expected. In {1, 2,
  // "110110"} the correction letter looks at WS_EVENTO_UF, finds set 2, whose authoriser type is
  // 2, and gets 90. In {2, 1, "110110"} the same lookup finds set 1, of type 0, and keeps 35
  // although WS_EVENTOS points to the national set.
  const struct {
    int eventos, eventoUf;
    std::string tipo, orgao;
  } casos[] = {
      {1, 1, "110110", "35"}, {1, 1, "110111", "35"}, {1, 1, "210200", "35"},
      // The national environment for the state's events: correction 90, cancellation 91.
      {1, 2, "110110", "90"}, {1, 2, "110111", "91"}, {1, 2, "210210", "35"},
      // ... and for the manifestations, looked up in WS_EVENTOS.
      {2, 1, "110110", "35"}, {2, 1, "210200", "91"}, {2, 1, "210240", "91"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tipo + " " + std::to_string(caso.eventos) + "/" + std::to_string(caso.eventoUf));
    Enderecos(caso.eventos, caso.eventoUf);
    // The request says 35 in every case, so an expected 90 or 91 can only come from the endpoint
    // sets.
    const std::string xml = Le(Requisicao(Linha2100(caso.tipo) + Detalhe(caso.tipo)));
    EXPECT_NE(xml.find("<cOrgao>" + caso.orgao + "</cOrgao>"), std::string::npos) << xml;
  }
  // A company the reader does not find gets authority 0.
  instalacao.Executa("delete from QZEV_EMPRESAS");
  EXPECT_NE(Le(Requisicao(Linha2100("110110") + Detalhe("110110"))).find("<cOrgao>0</cOrgao>"), std::string::npos);
}

TEST_F(EventoXML, RequestValuesAreEscapedAndNeverReadAsPlaceholders) {
  // The correction text contains words shaped like the reader's own markers. If values were
  // searched for markers after being inserted, @ORGAO@ would come out as 35; it must arrive
  // exactly as typed, with only the XML characters escaped.
  const std::string xml =
      Le(Requisicao(Linha2100("110110") +
                    "3000;1.00;Carta de Correcao;Peso <bruto> > \"liquido\" @DETALHE_EVENTO@ @CORRECAO@ @ORGAO@\n"));
  // ("&" never arrives: reading a field turns it into "e".)
  EXPECT_NE(xml.find("<xCorrecao>Peso &lt;bruto&gt; &gt; &quot;liquido&quot; @DETALHE_EVENTO@ @CORRECAO@ @ORGAO@"
                     "</xCorrecao>"),
            std::string::npos)
      << xml;
}

TEST_F(EventoXML, AnAuthorWithACpfGoesIntoCpf) {
  // The author has 11 digits, which is what moves it from the CNPJ element to CPF. This company is
  // also in state 35, so the authority does not change.
  instalacao.InsereEmpresa("12345678909", "1", "1", "Produtor Rural", 35, "", "", 2);
  EXPECT_EQ(Le(Requisicao(Linha2100("210210", "12345678909") + "3300;1.00;Ciencia da Operacao\n")),
            Evento("210210", "35",
                   "<detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento></detEvento>",
                   "<CPF>12345678909</CPF>"));
}

TEST_F(EventoXML, OlderCancellationBecomesACancellationEventDatedNowWithTheRealOffset) {
  // Record 1100 carries the environment, the key, the protocol and the reason, but no author, date
  // or authority. The reader has to supply those three.
  const std::string pedido =
      "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + std::string(kChave) +
      ";135240000000777;Cancelamento por erro de digitacao\n10501;Emissor\n";
  auto leitor = Leitor();
  ASSERT_NO_THROW(leitor->LerRequisicao(pedido));
  EXPECT_EQ(leitor->Versao(), "4.00");
  // The message kept is the request as received, not the event lines it was rewritten to.
  EXPECT_EQ(leitor->MsgRequisicao(), pedido);
  EXPECT_EQ(leitor->Emitente(), kEmpresa);
  EXPECT_EQ(leitor->ChaveNfe(), kChave);
  // Written out in full because Evento fixes the date at 10:15:30, while this event takes 14:05:09
  // from the clock.
  EXPECT_EQ(leitor->Xml(),
            "<evento versao=\"1.00\"><infEvento Id=\"ID110111" + std::string(kChave) +
                "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
                "</chNFe><dhEvento>2024-12-10T14:05:09-03:00</dhEvento><tpEvento>110111</tpEvento>"
                "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                "<descEvento>Cancelamento</descEvento><nProt>135240000000777</nProt>"
                "<xJust>Cancelamento por erro de digitacao</xJust></detEvento></infEvento></evento>");

  // The lines it was rewritten to; a 3.10 request gives VERSAO 1.00, and the
  // national environment makes the authority 91.
  Enderecos(1, 2);
  auto nacional = Leitor();
  // The qualified call runs only the base class's reading, which loads the lines without building
  // anything. MontaXmlCancel is then called by hand, so the rewritten lines can be examined as it
  // leaves them.
  ASSERT_NO_THROW(nacional->TMensagem::LerRequisicao("0000;3.10;CANCELAMENTO\n1100;1;CANCELAR;" + std::string(kChave) +
                                                 ";135240000000001;Justificativa do cancelamento\n"));
  nacional->MontaXmlCancel();
  EXPECT_EQ(nacional->Versao(), "1.00");
  // The 1 after CANCELAR's record number becomes the environment in the 2100 line, and every
  // version turns into 1.00. A 1000 line is written even though this request had none. The
  // protocol and reason move to a 3100 line, the same record an ordinary cancellation event uses.
  EXPECT_EQ(nacional->Linhas(), (std::vector<std::string>{
                                    "0000;1.00;EVENTO",
                                    "1000;000000000000001",
                                    "2000;1.00",
                                    "2100;ID110111" + std::string(kChave) + "01;91;1;11222333000181;" + kChave +
                                        ";2024-12-10T14:05:09-03:00;110111;1;1.00",
                                    "3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento",
                                }));

  // The offset is that of the instant: Brasília summer time in January 2018.
  auto verao = Leitor();
  // Set after the reader was created, which works because the clock is asked during the read. The
  // same state gives -03:00 in December 2024 and -02:00 here, so a constant offset would fail one
  // of the two.
  agendador.agora = EncodeDate(2018, 1, 15) + EncodeTime(9, 0, 0);
  ASSERT_NO_THROW(verao->LerRequisicao(pedido));
  EXPECT_NE(verao->Xml().find("<dhEvento>2018-01-15T09:00:00-02:00</dhEvento>"), std::string::npos) << verao->Xml();
}

// Through the pipeline: the server's own catalogue reads both kinds into
// work rows of kind EVENTO.
class EventoXMLPipeline : public EventoXML {
 protected:
  void SetUp() override {
    // The base set-up comes first, so the company, the endpoint sets and the fixed clock are in
    // place before the menu starts.
    EventoXML::SetUp();
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
    menu->FormShow({});
    // Forgets the start-up events, leaving only those of the test.
    saida.eventos.clear();
  }
  void TearDown() override {
    // Released before the environment it was built on.
    menu.reset();
    ambiente.reset();
  }
  std::string Coluna(const std::string& coluna, std::int64_t idEnvio) {
    // Filtered by the inbox id, because this test leaves two work rows. The id is bound as a
    // parameter, while the column name is spliced into the text and must come from the test
    // itself.
    return instalacao.Valor("select " + coluna + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                            {{"ID", TValor::Inteiro(idEnvio)}});
  }

  TSaidaEventosTeste saida;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(EventoXMLPipeline, EventAndOlderCancellationRequestsBecomeEventWorkRows) {
  const std::string evento = Requisicao(Linha2100("210200") + "3200;1.00;Confirmacao da Operacao\n");
  // A 3.10 request, so that its work row's version can be told apart from the 4.00 of the ordinary
  // event.
  const std::string cancelamento = "0000;3.10;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + std::string(kChave) +
                                   ";135240000000777;Cancelamento por erro de digitacao\n";
  // Both requests enter the inbox before the single pass below, which has to take the two kinds
  // together.
  const std::int64_t idEvento = instalacao.InsereEntrada(evento.c_str(), std::string(kEmpresa) + "@1@1");
  const std::int64_t idCancelamento = instalacao.InsereEntrada(cancelamento.c_str(), std::string(kEmpresa) + "@1@1");
  menu->dmPexoServicos().BuscaRequisicoes();
  // An ASSERT, since the column checks that follow mean nothing if either row is absent.
  ASSERT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "2");
  for (const std::int64_t id : {idEvento, idCancelamento}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(instalacao.StatusEntrada(id), 7);
    // The cancellation is stored under the same kind as the event, so from here on nothing in
    // TIPO_KIND separates them.
    EXPECT_EQ(Coluna("TIPO_KIND", id), "EVENTO");
    EXPECT_EQ(Coluna("SITUACAO", id), "0");
    EXPECT_EQ(Coluna("CHAVE_NFE", id), kChave);
    EXPECT_EQ(Coluna("EMITENTE", id), kEmpresa);
  }
  EXPECT_EQ(Coluna("VERSAO", idEvento), "4.00");
  // The 3.10 of the request does not reach the row: the rewriting to an event replaces it with
  // 1.00.
  EXPECT_EQ(Coluna("VERSAO", idCancelamento), "1.00");
  // Although the XML comes from rewritten lines, the row keeps the text the ERP sent.
  EXPECT_EQ(Coluna("MSG_ENTRADA", idCancelamento), cancelamento);
  EXPECT_EQ(Coluna("XML_ORIGINAL", idEvento),
            Evento("210200", "35",
                   "<detEvento versao=\"1.00\"><descEvento>Confirmacao da Operacao</descEvento></detEvento>"));
  // Checks the type, the key and the sequence in one go: 110111, the key of the cancelled note and
  // "01".
  EXPECT_NE(Coluna("XML_ORIGINAL", idCancelamento).find("<infEvento Id=\"ID110111" + std::string(kChave) + "01\">"),
            std::string::npos);
  // The rewritten cancellation is dated by the program's clock.
  EXPECT_NE(Coluna("XML_ORIGINAL", idCancelamento).find("<dhEvento>2024-12-10T14:05:09-03:00</dhEvento>"),
            std::string::npos)
      << Coluna("XML_ORIGINAL", idCancelamento);
}

}  // namespace
