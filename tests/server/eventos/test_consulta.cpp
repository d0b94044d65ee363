// The consultation of a key (TConsultaXML and TPexoConsulta::ExecutaConsulta)
// against the SEFAZ stand-in over real TLS, which checks each consSitNFe
// against its official schema, and against the Zandor stand-in.

#include <gtest/gtest.h>

#include "FakeZandor.h"
#include "OperacoesSefazTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/consulta/uPexoConsulta.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

std::string Pedido(const std::string& chave, const std::string& versao = "4.00", const std::string& tpAmb = "2") {
  return "0000;" + versao + ";CONSULTA\n1000;" + chave + ";1\n" + (tpAmb.empty() ? "" : "1100;" + tpAmb + "\n") +
         "10501;ERP\n";
}

class Consulta : public TTesteOperacao<TConsultaXML> {
 protected:
  Consulta() : TTesteOperacao("CONSULTA") {}
};

// Runs the reader alone, with no fixture and no call to a service. The message is compared as one
// whole string, so a change in the order of its attributes or elements fails here even when the
// schema would still accept it.
TEST(ConsultaXML, TheMessageCarriesTheKeyUnchangedTheEnvironmentAndTheVersion) {
  TConsultaXML leitor;
  ASSERT_NO_THROW(leitor.LerRequisicao(Pedido(kChave400, "3.10", "1")));
  EXPECT_EQ(leitor.ChaveNfe(), kChave400);
  EXPECT_EQ(leitor.Versao(), "3.10");
  EXPECT_EQ(leitor.Xml(), std::string("<consSitNFe versao=\"3.10\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                                      "<tpAmb>1</tpAmb><xServ>CONSULTAR</xServ><chNFe>") +
                              kChave400 + "</chNFe></consSitNFe>");
  std::string erros;
  // The schema file has to be the one of the version asked for above, 3.10; change both together.
  EXPECT_TRUE(ValidaSchema(leitor.Xml(), "consSitNFe_v3.10.xsd", erros)) << erros;

}

TEST_F(Consulta, AnAuthorisedKeyAnswers100WithItsProtocolAndTheRowEndsAt9WithTheAnswer) {
  ops.AutorizaNfe();
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();
  const auto pedidos = ops.Pedidos("consSitNFe");
  // Stops the test here when a call is missing, because the lines below index the second one.
  ASSERT_EQ(pedidos.size(), 2u);  // the emission's own, then this one
  EXPECT_EQ(pedidos[1].Sufixo, "NFeConsultaProtocolo4");
  EXPECT_FALSE(pedidos[1].TemCabecalho);
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS"), "Autorizado o uso da NF-e");
  const std::string resposta = Coluna(sequencia, "XML_RETORNO");
  EXPECT_EQ(SeparaTagXml(resposta, "nProt", false), SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false));
  // Two empty protocols would also pass the comparison above, so the value itself is checked too.
  EXPECT_FALSE(SeparaTagXml(resposta, "nProt", false).empty());
  EXPECT_TRUE(ops.Estrada().Linhas().empty());  // a consultation answers the ERP with no line
}

TEST_F(Consulta, AnUnknownKeyAnswers217AndACancelledOne101) {
  const auto desconhecida = Requisicao(Pedido(kChaveNaoEnviada));
  ASSERT_TRUE(Executa(desconhecida));
  EXPECT_EQ(ops.Estrada().Situacao(desconhecida), 9);
  EXPECT_EQ(Coluna(desconhecida, "CODIGO_STATUS"), "217");
  EXPECT_EQ(SeparaTagXml(Coluna(desconhecida, "XML_RETORNO"), "cStat", false), "217");

  TRoteiroSefaz cancelada;
  cancelada.CStat = "101";
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, cancelada);
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "101");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS"), "Cancelamento de NF-e homologado");
  SemViolacoes();
}

// A service paused (108, 109) said nothing of the key: the row waits at 0
// with the code for its next attempt, and the next asking answers it.
TEST_F(Consulta, AServicePausedLeavesTheRowWaitingForItsNextAttempt) {
  // The key has to be authorised beforehand, since the second attempt of each row expects 100.
  ops.AutorizaNfe();
  for (const char* paralisado : {"108", "109"}) {
    SCOPED_TRACE(paralisado);
    TRoteiroSefaz roteiro;
    roteiro.CStat = paralisado;
    ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, roteiro);
    const auto sequencia = Requisicao(Pedido(kChave400));
    // A pause is not a failure: the run returns true while the row goes back to 0, unlike an HTTP
    // error, which returns false and ends the row at 3.
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    EXPECT_EQ(ops.Estrada().Situacao(sequencia), 0);
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), paralisado);
    // rfind with position 0 matches at the very start or not at all, so this checks a prefix and
    // leaves what follows the key open.
    EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind(std::string(kTextoServicoParalisado) + kChave400, 0), 0u)
        << Coluna(sequencia, "DESCR_STATUS");
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
  }
  SemViolacoes();
}

// SEFAZ's answer is read as XML: a code inside a comment, or markup
// written as text in the reason, is not the answer's code.
TEST_F(Consulta, TheAnswersCodeIsItsElementNotTextThatLooksLikeIt) {
  TRoteiroSefaz roteiro;
  // The commented 100 comes before the real 217, so a plain text search for the first cStat would
  // report an authorised NF-e. The escaped tag in xMotivo is there to catch a search that runs
  // over decoded text.
  roteiro.Documento = "<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                      "<verAplic>SP_NFE_PL009_V4</verAplic><!-- <cStat>100</cStat> --><cStat>217</cStat>"
                      "<xMotivo>Rejei&#231;&#227;o: NF-e n&#227;o consta &lt;cStat&gt; &amp; base</xMotivo>"
                      "<cUF>35</cUF><dhRecbto>2026-12-17T10:00:00-03:00</dhRecbto><chNFe>" +
                      std::string(kChave400) + "</chNFe></retConsSitNFe>";
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, roteiro);
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "217");
  // The column holds the decoded reason: &#231; becomes ç and &lt;cStat&gt; becomes <cStat>. The
  // stored answer keeps the references as they came.
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS"), "Rejeição: NF-e não consta <cStat> & base");
  EXPECT_EQ(Coluna(sequencia, "XML_RETORNO"), roteiro.Documento);  // stored as received
}

// The service by version and the key's state; the header's cUF is the
// key's state, never the state of the first certificate loaded.
TEST_F(Consulta, TheServiceFollowsTheVersionThenTheKeysStateAndTheHeaderCarriesTheKeysState) {
  // A state that neither key below belongs to, so a header filled from this default would show 43
  // and fail the cUF comparison.
  UfPadrao() = "43";
  const std::string chave29 = "29" + std::string(kChave400).substr(2);
  struct TCaso {
    const char* layout;
    std::string versao, chave;
    const char* sufixo;
    bool cabecalho;
    const char* cUF;
  };
  // With 4.00 both states reach the same service name. With 3.10 the name depends on the key's
  // state: 35 goes to NfeConsulta2 and 29 to NfeConsulta.
  const TCaso casos[] = {
      {"4.00", "4.00", kChave400, "NFeConsultaProtocolo4", false, ""},
      {"4.00", "4.00", chave29, "NFeConsultaProtocolo4", false, ""},
      {"3.10", "3.10", kChave400, "NfeConsulta2", true, "35"},
      {"3.10", "3.10", chave29, "NfeConsulta", true, "29"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.versao + " " + caso.chave);
    ops.Servicos(caso.layout);
    const auto antes = ops.Pedidos("consSitNFe").size();
    const auto sequencia = Requisicao(Pedido(caso.chave, caso.versao));
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    const auto pedidos = ops.Pedidos("consSitNFe");
    ASSERT_EQ(pedidos.size(), antes + 1);
    EXPECT_EQ(pedidos.back().Sufixo, caso.sufixo);
    EXPECT_EQ(pedidos.back().TemCabecalho, caso.cabecalho);
    EXPECT_EQ(pedidos.back().cUF, caso.cUF);
    EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  }
  SemViolacoes();
}

// The same HTTP error inside a cancel-or-void ends that row at 8 with 9031; a direct consultation
// has its own code and final state.
TEST_F(Consulta, AFailedCallEndsTheRowAt3With9012AndTheReason) {
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, falha);
  const auto sequencia = Requisicao(Pedido(kChave400));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 3);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9012");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind(std::string("Erro ao consulta situação da NFe: [") + kChave400 + "] - [", 0),
            0u)
      << Coluna(sequencia, "DESCR_STATUS");
}

TEST_F(Consulta, WithoutACertificateTheRowEndsAt3With9011) {
  Certificados().clear();
  const auto sequencia = Requisicao(Pedido(kChave400));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9011");
  EXPECT_TRUE(ops.Pedidos("consSitNFe").empty());
}

class ConsultaZandor : public Consulta {
 protected:
  void SetUp() override {
    // Mode M has to be set before a test body runs, because it sends both the authorisation and
    // the consultation to Zandor.
    ConfiguracaoNFe->SetTipoIntegracao("M");
    ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  }
  // Built from the base class's ops while the fixture is constructed, so its address is ready when
  // SetUp reads it.
  FakeZandor zandor = ops.Estrada().NovoZandor();
};

// The service authorised the NF-e: it is stored under the key's cNF and
// the row goes to 4, for the printing pass.
TEST_F(ConsultaZandor, AnAuthorisedKeyIsStoredUnderItsCnfAndTheRowGoesTo4) {
  ops.AutorizaNfe();  // through the Zandor stand-in
  // The authorisation already stored the NF-e. With that row gone, the one read below can only
  // come from the consultation.
  ops.Instalacao().Executa("delete from qzevnotas");
  // Asks for environment 1 on purpose: the call checked below must carry 2.
  const auto sequencia = Requisicao(Pedido(kChave400, "4.00", "1"));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  const auto pedido = zandor.Requisicoes().back();
  EXPECT_EQ(pedido.Caminho, "NFe/Consulta");
  EXPECT_EQ(pedido.Campos.at("CNPJ"), kCnpjEmpresa);
  // Zandor is asked by the parts of the key, not by the key itself, and the zeros that pad series
  // and number in the key are dropped: 001 goes as 1.
  EXPECT_EQ(pedido.Campos.at("serie"), "1");
  EXPECT_EQ(pedido.Campos.at("nNF"), "1234");
  EXPECT_EQ(pedido.Campos.at("tpAmb"), "2");  // the company's environment
  EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 4);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
  // The request row keeps the protocol element, while the stored NF-e checked below is the full
  // nfeProc document.
  EXPECT_EQ(Coluna(sequencia, "XML_RETORNO").rfind("<protNFe", 0), 0u);
  // The cNF is the eight digits of the key just before its check digit.
  EXPECT_EQ(ops.Instalacao().Valor("select ID_NFCAPA from qzevnotas"), "10203040");
  EXPECT_EQ(ops.Instalacao().Valor("select CHAVE_NFE from qzevnotas"), kChave400);
  EXPECT_EQ(ops.Estrada().XmlNota().find("<nfeProc"), 0u);
}

// On the SEFAZ road a 217 is a successful run that ends at 9. Here the same code returns false,
// ends the row at 3 and stores no NF-e, so the two roads must not be merged on the code alone.
TEST_F(ConsultaZandor, AnyOtherAnswerEndsTheRowAt3WithItsCode) {
  const auto sequencia = Requisicao(Pedido(kChaveNaoEnviada));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 3);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "217");
  EXPECT_EQ(ops.Estrada().QuantidadeNotas(), 0);
}

}  // namespace
