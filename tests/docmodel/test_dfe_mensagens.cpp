// The DF-e message bindings: the request as the monitor builds it, the
// answer's docZip list, the summary, and the failures they pass on.

#include <gtest/gtest.h>

#include <string>

#include "SchemaValidation.h"
#include "TestSupport.h"
#include "docmodel/dfe/consNFeDest_v101.h"
#include "docmodel/dfe/distDFeInt_v100.h"
#include "docmodel/dfe/resNFe_v100.h"
#include "docmodel/dfe/retDistDFeInt_v100.h"

namespace {

// The handle is const, yet its setters write: they change the document the handle refers to. The
// calls run in the order in which the schema check below accepts the elements.
TEST(MensagensDFe, RequestAsTheMonitorBuildsItIsSchemaValid) {
  const distDFeInt_v100::IXMLDistDFeInt pedido = distDFeInt_v100::NewdistDFeInt();
  pedido.SetVersao("1.01");
  pedido.SetTpAmb("1");
  pedido.SetCUFAutor("35");
  pedido.SetCNPJ("11222333000181");
  // The first DistNSU() call creates the element, and the later one at the read finds it again.
  // The number stays text, so its leading zeros survive.
  pedido.DistNSU().SetUltNSU("000000000012340");
  EXPECT_EQ(pedido.GetXML(),
            "<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
            "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000012340</ultNSU>"
            "</distNSU></distDFeInt>");
  EXPECT_EQ(pedido.DistNSU().UltNSU(), "000000000012340");
  // ErrosDeSchema answers with the errors as text, so comparing with an empty string prints them
  // when the check fails.
  EXPECT_EQ(tezmo::test::ErrosDeSchema(pedido.GetXML(), tezmo::test::PastaSchemas() + "/distDFeInt_v1.01.xsd"), "");

  // Elements stand in the order they were first touched.
  const distDFeInt_v100::IXMLDistDFeInt outro = distDFeInt_v100::NewdistDFeInt();
  // CNPJ goes in ahead of tpAmb, the reverse of the request above, and the binding does not sort
  // them back.
  outro.SetCNPJ("1");
  outro.SetTpAmb("2");
  EXPECT_LT(outro.GetXML().find("<CNPJ>"), outro.GetXML().find("<tpAmb>"));
}

TEST(MensagensDFe, AnswerIsTheListOfItsDocZips) {
  const auto resposta = retDistDFeInt_v100::GetretDistDFeInt(nfedom::ParseDocument(
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
      "<verAplic>1</verAplic><cStat>138</cStat><xMotivo>Documento localizado</xMotivo>"
      "<dhResp>2026-12-16T01:00:00-03:00</dhResp><ultNSU>000000000000007</ultNSU><maxNSU>000000000000009</maxNSU>"
      "<loteDistDFeInt><docZip NSU=\"000000000000005\" schema=\"resNFe_v1.01.xsd\">QQ==</docZip>"
      "<docZip NSU=\"000000000000006\" schema=\"procNFe_v4.00.xsd\">Qg==</docZip>"
      "<docZip NSU=\"000000000000007\" schema=\"resEvento_v1.01.xsd\">Qw==</docZip></loteDistDFeInt>"
      "</retDistDFeInt>"));
  EXPECT_EQ(resposta.CStat(), "138");
  EXPECT_EQ(resposta.UltNSU(), "000000000000007");
  EXPECT_EQ(resposta.MaxNSU(), "000000000000009");
  const auto lote = resposta.LoteDistDFeInt();
  // A wrong count stops the test here, because the loop below could then index past the list.
  ASSERT_EQ(lote.GetCount(), 3);
  // Each row holds NSU, schema and content in list order. The content is compared as Base64 text:
  // GetText does not decode it.
  const char* esperados[][3] = {{"000000000000005", "resNFe_v1.01.xsd", "QQ=="},
                                {"000000000000006", "procNFe_v4.00.xsd", "Qg=="},
                                {"000000000000007", "resEvento_v1.01.xsd", "Qw=="}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lote.Get_DocZip(i).NSU(), esperados[i][0]);
    EXPECT_EQ(lote.Get_DocZip(i).Schema(), esperados[i][1]);
    EXPECT_EQ(lote.Get_DocZip(i).GetText(), esperados[i][2]);
  }
  // Valid indexes run from 0 to count - 1, so 3 is the first one refused in a list of three.
  EXPECT_THROW(lote.Get_DocZip(3), nfedom::Error);

  // An answer without documents reads as an empty list.
  const auto vazia = retDistDFeInt_v100::GetretDistDFeInt(nfedom::ParseDocument(
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cStat>137</cStat></retDistDFeInt>"));
  EXPECT_EQ(vazia.LoteDistDFeInt().GetCount(), 0);
}

TEST(MensagensDFe, SummaryAndWrongRoots) {
  const auto documento = nfedom::ParseDocument(
      "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>35170358716523000119550010000000301000000300</chNFe>"
      "<CNPJ>58716523000119</CNPJ><xNome>FIMATEC TEXTIL LTDA</xNome><IE>112006603110</IE>"
      "<dhEmi>2017-03-15T18:10:30-03:00</dhEmi><tpNF>1</tpNF><vNF>19466.30</vNF><digVal>x</digVal>"
      "<dhRecbto>2017-03-16T15:50:02-03:00</dhRecbto><nProt>135170001136476</nProt><cSitNFe>1</cSitNFe></resNFe>");
  const resNFe_v100::IXMLResNFe resumo = resNFe_v100::GetresNFe(documento);
  EXPECT_EQ(resumo.ChNFe(), "35170358716523000119550010000000301000000300");
  // This summary has a CNPJ and no CPF. An absent text reads as empty, so the sum gives whichever
  // number is there: "58716523000119" + "".
  EXPECT_EQ(resumo.CNPJ() + resumo.CPF(), "58716523000119");
  EXPECT_EQ(resumo.VNF(), "19466.30");
  EXPECT_EQ(resumo.CSitNFe(), "1");
  try {
    // The same document was bound as resNFe above, so only the root's name can be the reason for
    // the refusal here.
    retDistDFeInt_v100::GetretDistDFeInt(documento);
    FAIL() << "a summary is no answer";
  } catch (const nfedom::Error& e) {
    EXPECT_STREQ(e.what(), "Interface not supported");
  }
  // The name is right this time and the namespace is missing, so the namespace check alone has to
  // refuse it.
  EXPECT_THROW(resNFe_v100::GetresNFe(nfedom::ParseDocument("<resNFe versao=\"1.01\"/>")), nfedom::Error);
}

TEST(MensagensDFe, OlderAddresseeConsultationRequest) {
  const consNFeDest_v101::IXMLTConsNFeDest pedido = consNFeDest_v101::NewconsNFeDest();
  pedido.SetVersao("1.01");
  pedido.SetTpAmb("2");
  pedido.SetXServ("CONSULTAR NFE DEST");
  pedido.SetCNPJ("11222333000181");
  pedido.SetIndNFe("0");
  pedido.SetIndEmi("0");
  // Here ultNSU is a direct child of the root, not wrapped in distNSU as in the request above, and
  // it stands last because it is set last.
  pedido.SetUltNSU("0");
  EXPECT_EQ(pedido.GetXML(),
            "<consNFeDest xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
            "<xServ>CONSULTAR NFE DEST</xServ><CNPJ>11222333000181</CNPJ><indNFe>0</indNFe><indEmi>0</indEmi>"
            "<ultNSU>0</ultNSU></consNFeDest>");
}

}  // namespace
