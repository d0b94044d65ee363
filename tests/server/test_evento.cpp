// The event operation (TPexoEvento::ExecutaEnvio) against the SEFAZ
// stand-in over real TLS with the company's test certificate, and against
// the Zandor stand-in, on a real SQLite configuration database. The events
// come from ERP requests read by the real reader, and refer to an NF-e the
// emission road authorised first; every case checks the work row, qzevnotas,
// the DF-e register and the ERP's result line field by field.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "FakeZandor.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "server/uEventoXML.h"
#include "server/uPexoEvento.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRequisicaoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kDescCCe = "Carta de Correcao";

class Evento : public ::testing::Test {
 protected:
  // Each case starts on the 4.00 event service; one that needs the older road calls Enderecos
  // again before running.
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa);
    Enderecos("4.00");
  }

  // The event services of set 1 (used by state 35 for every kind of event).
  void Enderecos(const std::string& versao) {
    // Service path, service name and version have to agree. 4.00 gives evtuf, NFeRecepcaoEvento4
    // and 4.00; another value gives evt, RecepcaoEvento and 1.00.
    const bool v400 = versao == "4.00";
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = :VER where COD_WEBSERVICE = 1",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", v400 ? "evtuf" : "evt",
                                                   v400 ? "NFeRecepcaoEvento4" : "RecepcaoEvento"))},
         {"VER", TValor::Texto(v400 ? "4.00" : "1.00")}});
  }

  // The NF-e authorised and stored by the emission road.
  void AutorizaNfe() {
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    auto envio = estrada.Operacao(sequencia);
    ASSERT_TRUE(envio->ExecutaEnvio()) << envio->CStat() << " " << envio->XMotivo();
    // With exactly one stored note, Nota can read qzevnotas without naming a key.
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  }

  // A work row for the ERP request, as the intake writes it.
  std::int64_t Requisicao(const std::string& texto) {
    TEventoXML leitor;
    leitor.SetBaseIntegracao(ConfiguracaoNFe->BancoSrv().Conexao());
    leitor.SetEmitente(kCnpjEmpresa);
    leitor.SetIdServer("1");
    leitor.SetIdInstancia("1");
    // Both steps are checked with EXPECT because the function returns a value; the row's number is
    // read after the write.
    EXPECT_TRUE(leitor.LerRequisicao(texto));
    EXPECT_TRUE(leitor.GravaRequisicao(1, "EVENTO")) << leitor.XMotivo();
    return leitor.Sequencia();
  }
  // The sequence appears twice, padded to two digits inside the ID and plain in its own field: 2
  // gives an ID ending in 02 and a field of 2. Both come from the same argument and so can't
  // disagree.
  static std::string Pedido(const std::string& tipo, const std::string& detalhe, int sequencia = 1,
                            const std::string& chave = kChave400) {
    const std::string seq = std::to_string(sequencia);
    return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + chave + (sequencia < 10 ? "0" : "") + seq +
           ";35;2;" + kCnpjEmpresa + ";" + chave + ";2024-12-10T10:15:30-03:00;" + tipo + ";" + seq + ";1.00\n" +
           detalhe + "\n";
  }
  // The sequence is a parameter because a second letter for the same NF-e needs its own number.
  static std::string CartaCorrecao(int sequencia, const std::string& texto) {
    return Pedido("110110", "3000;1.00;" + std::string(kDescCCe) + ";" + texto, sequencia);
  }
  // The protocol number is a constant here and isn't read from the stored note.
  static std::string Cancelamento() {
    return Pedido("110111", "3100;1.00;Cancelamento;135240000000001;Cancelamento por erro de digitacao");
  }

  // Runs the operation of the row as the pipeline does.
  bool Executa(std::int64_t sequencia, std::string* cStat = nullptr) {
    TPexoEvento evento;
    evento.SetSequencia(sequencia);
    evento.SetBaseIntegracao(ConfiguracaoNFe->BancoSrv().Conexao());
    const bool resultado = evento.ExecutaEnvio();
    if (cStat) *cStat = evento.CStat() + " " + evento.XMotivo();
    return resultado;
  }

  std::vector<TRequisicaoSefaz> Eventos() {
    std::vector<TRequisicaoSefaz> r;
    for (const auto& requisicao : estrada.Sefaz().Requisicoes())
      if (requisicao.RaizMensagem == "envEvento") r.push_back(requisicao);
    return r;
  }
  // The column name is joined into the statement because SQL can't bind a name as a parameter.
  std::string Nota(const std::string& coluna) {
    return estrada.Instalacao().Valor("select " + coluna + " from qzevnotas");
  }
  // The highest rowid comes first, so this is the latest line, even if the authorisation wrote one
  // before it.
  std::string Saida(const std::string& coluna) {
    return estrada.Instalacao().Valor("select " + coluna + " from qzevsaida order by rowid desc");
  }
  // The schema also catches wrong order or missing elements, which the text searches in the cases
  // would not notice.
  void ProcValido(const std::string& xml) {
    std::string erros;
    EXPECT_TRUE(ValidaSchema(xml, "procEventoNFe_v1.00.xsd", erros)) << erros << "\n" << xml;
  }

  // gtest builds a new fixture for each test, so scripted answers and recorded calls don't pass
  // from one case to another.
  TEstradaEnvio estrada;
};

TEST_F(Evento, CorrectionLetterIsRegisteredAndStoredWithTheNfeAndASecondReplacesIt) {
  AutorizaNfe();
  const auto primeira = Requisicao(CartaCorrecao(1, "Endereco de entrega: Rua das Flores, 100"));
  ASSERT_TRUE(Executa(primeira));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  ASSERT_EQ(Eventos().size(), 1u);
  // The 4.00 road: no header, the signed lot of the reader's evento.
  EXPECT_FALSE(Eventos()[0].TemCabecalho);
  EXPECT_NE(Eventos()[0].Mensagem.find("<idLote>"), std::string::npos);

  EXPECT_EQ(estrada.Situacao(primeira), 9);
  EXPECT_EQ(estrada.Coluna(primeira, "CODIGO_STATUS"), "135");
  const std::string proc = estrada.Coluna(primeira, "XML_RETORNO");
  EXPECT_EQ(proc.rfind("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento", 0), 0u);
  ProcValido(proc);
  EXPECT_NE(estrada.Coluna(primeira, "XML_ENVIADO").find("<Signature"), std::string::npos);
  // The note gets the same document as the row, in XML_EVENTO. XML_CANC stays empty, since a
  // correction letter doesn't cancel anything.
  EXPECT_EQ(Nota("XML_EVENTO"), proc);
  EXPECT_EQ(Nota("XML_CANC"), "");
  // KIND separates the ERP's answers: 4 for this letter, 1 for a cancellation and 9 for a
  // manifestation in the cases below.
  EXPECT_EQ(Saida("KIND"), "4");

  const auto segunda = Requisicao(CartaCorrecao(2, "Endereco de entrega: Rua das Palmeiras, 200"));
  ASSERT_TRUE(Executa(segunda));
  EXPECT_EQ(estrada.Coluna(segunda, "CODIGO_STATUS"), "135");
  EXPECT_NE(Nota("XML_EVENTO").find("Rua das Palmeiras"), std::string::npos);
  // The note keeps one letter, so it must now match the second row's document and no longer the
  // first's.
  EXPECT_EQ(Nota("XML_EVENTO"), estrada.Coluna(segunda, "XML_RETORNO"));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

TEST_F(Evento, CancellationOnThe310RoadGoesWithItsHeaderAndIsStoredAsXmlCanc) {
  AutorizaNfe();
  // Changed after the authorisation and before the event. Version 1.00 is what brings the header
  // with the state and the data version checked below.
  Enderecos("1.00");
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  ASSERT_EQ(Eventos().size(), 1u);
  EXPECT_TRUE(Eventos()[0].TemCabecalho);
  EXPECT_EQ(Eventos()[0].cUF, "35");
  EXPECT_EQ(Eventos()[0].versaoDados, "1.00");
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  const std::string proc = Nota("XML_CANC");
  EXPECT_EQ(proc, estrada.Coluna(sequencia, "XML_RETORNO"));
  ProcValido(proc);
  EXPECT_EQ(Saida("KIND"), "1");
}

TEST_F(Evento, OlderCancellationRequestIsSentAsACancellationEvent) {
  AutorizaNfe();
  // This form has no record 2100: the key, protocol number and reason come in record 1100, and the
  // event of type 110111 is made from them.
  const auto sequencia = Requisicao("0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + std::string(kChave400) +
                                    ";135240000000001;Cancelamento por erro de digitacao\n");
  EXPECT_EQ(estrada.Coluna(sequencia, "VERSAO"), "4.00");
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_NE(Nota("XML_CANC").find("<tpEvento>110111</tpEvento>"), std::string::npos);
}

// No NF-e is authorised here. The event refers to a document known by its row in QZEV_DESTDFE, and
// that row receives the status and the event type.
TEST_F(Evento, ManifestationMarksTheReceivedDocument) {
  const std::string recebida = "35241299888777000166550010000000501000000508";
  estrada.Instalacao().Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values (:C, '1', '1', :K)",
      {{"C", TValor::Texto(kCnpjEmpresa)}, {"K", TValor::Texto(recebida)}});
  const auto sequencia =
      Requisicao(Pedido("210200", "3200;1.00;Confirmacao da Operacao", 1, recebida));
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_EQ(estrada.Instalacao().Valor("select STATUS_EVENTO from QZEV_DESTDFE"), "135");
  EXPECT_EQ(estrada.Instalacao().Valor("select ULTIMO_EVENTO from QZEV_DESTDFE"), "210200");
  EXPECT_EQ(Saida("KIND"), "9");
}

TEST_F(Evento, OutOfTimeRegistrationKeepsTheDocumentInTheRowOnly) {
  AutorizaNfe();
  TRoteiroSefaz roteiro;
  // This is the status of the event inside the answer, not that of the lot. With 155 the row
  // finishes and keeps its document, but the note's XML_CANC isn't filled as it is with 135.
  roteiro.CStatInterno = "155";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, roteiro);
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "155");
  ProcValido(estrada.Coluna(sequencia, "XML_RETORNO"));
  EXPECT_EQ(Nota("XML_CANC"), "");
}

TEST_F(Evento, RejectionsEndTheRowWithTheAnswerAsReceived) {
  AutorizaNfe();
  // Two answers are scripted and used in order: the first refuses the whole lot with 489, the
  // second refuses only the event, with 573. The loop below expects them in that order.
  TRoteiroSefaz lote;
  lote.CStat = "489";
  lote.XMotivo = "Rejeição: CNPJ informado inválido";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, lote);
  TRoteiroSefaz evento;
  evento.CStatInterno = "573";
  evento.XMotivoInterno = "Rejeição: Duplicidade de evento";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, evento);
  for (const char* cStat : {"489", "573"}) {
    SCOPED_TRACE(cStat);
    const auto sequencia = Requisicao(CartaCorrecao(1, "Texto da correcao do endereco"));
    // A rejection is still an answer, so the operation returns true and the row ends at 9.
    ASSERT_TRUE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), cStat);
    // Nothing was registered, so there is no procEventoNFe to build and the row holds the answer
    // itself.
    EXPECT_EQ(estrada.Coluna(sequencia, "XML_RETORNO").rfind("<retEnvEvento", 0), 0u);
    EXPECT_EQ(Nota("XML_EVENTO"), "");
  }
}

TEST_F(Evento, AFailedCallEndsIn9012WithTheRowAt3AndNoLine) {
  AutorizaNfe();
  TRoteiroSefaz roteiro;
  roteiro.Falha = TFalhaFake::Reset;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, roteiro);
  const auto sequencia = Requisicao(Cancelamento());
  std::string resultado;
  EXPECT_FALSE(Executa(sequencia, &resultado));
  // Unlike a rejection, a call without an answer returns false and leaves the row at 3.
  EXPECT_EQ(estrada.Situacao(sequencia), 3);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9012");
  // Only the start is compared: it names the key and the row's number, while what follows the last
  // bracket is left open.
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS").rfind("Erro ao enviar Evento: [" + std::string(kChave400) +
                                                                "] - Req: [" + std::to_string(sequencia) + "] - [",
                                                            0),
            0u)
      << estrada.Coluna(sequencia, "DESCR_STATUS");
  // Limited to KIND 1, the kind a cancellation's line would have.
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 1"), "0");
  EXPECT_EQ(Nota("XML_CANC"), "");
}

}  // namespace
