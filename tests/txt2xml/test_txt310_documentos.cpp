// Complete emission requests of layout 3.10: each one's NF-e, signed with a
// test certificate, is valid against the official 3.10 schema; and what each
// request is there to show comes out where the schema wants it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TxtTeste.h"

using namespace tezmo::test;
using ::testing::ElementsAre;

namespace {

// Start of the paths below. Indexes in them count from 1, so n:det[1] is the first item.
const std::string kInf = "/n:NFe/n:infNFe";

// The class has no members and serves to carry the parameter, the file name of a fixture.
class Documentos310 : public ::testing::TestWithParam<const char*> {};

// Builds, signs, then validates. The signature has to come first, because the schema requires a
// Signature element beside infNFe and would refuse the bare document.
TEST_P(Documentos310, SignedNFeIsValidAgainstTheSchema) {
  const std::string xml = NFe310(FixtureTxt310(GetParam()));
  // Fatal, since signing a text with the wrong root or version would only bury the real cause
  // under later errors.
  ASSERT_EQ(
      xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"3.10\"", 0), 0u)
      << xml;
  // The document must be one line, with no break between elements or inside values.
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  const std::string assinado = AssinaComCertificadoTeste(xml);
  // Comparing with "" instead of testing for emptiness makes a failure print what xmllint said,
  // followed by the signed text.
  EXPECT_EQ(ErrosSchemaNFe310(assinado), "") << assinado;
}

// Fixtures are not discovered by themselves: a new file is validated after its name is added here.
INSTANTIATE_TEST_SUITE_P(Fixtures, Documentos310,
                         ::testing::Values("venda-st.txt", "devolucao.txt", "exportacao.txt",
                                           "combustivel.txt"));

TEST(Documento310, SaleWithSTCarriesItsTaxesTransportBillingAndRequestFields) {
  TConversao310 conversao;
  // Converte is used in place of NFe310 because the test also needs the e-mail, printer, copies
  // and auxiliary document.
  Converte(FixtureTxt310("venda-st.txt"), conversao);
  ASSERT_TRUE(conversao.resultado) << conversao.xmotivo;
  const std::string& xml = conversao.xml;
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:indPag"), ElementsAre("1"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:verProc"), ElementsAre("ERP TEZMO 6.4"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:det/@nItem"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto"),
              ElementsAre("vTotTrib", "ICMS", "IPI", "PIS", "COFINS"));
  // Compared with the ICMS10 row of the case tables, pMVAST appears here between modBCST and
  // vBCST: it is written when filled.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto/n:ICMS/n:ICMS10"),
              ElementsAre("orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "pMVAST",
                          "vBCST", "pICMSST", "vICMSST"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto/n:IPI"), ElementsAre("cEnq", "IPITrib"));
  // ICMS60 carries its retained pair here, which is left out when the retained base is empty.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[2]/n:imposto/n:ICMS/n:ICMS60"),
              ElementsAre("orig", "CST", "vBCSTRet", "vICMSSTRet"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:det[3]/n:prod/n:med/n:nLote"),
              ElementsAre("L2026A", "L2026B"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:transp"),
              ElementsAre("modFrete", "transporta", "veicTransp", "reboque", "vol", "vol"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:transp/n:veicTransp"), ElementsAre("placa", "UF"));
  // Seals stay with their volume.
  EXPECT_THAT(Consulta(xml, kInf + "/n:transp/n:vol[1]/n:lacres/n:nLacre"),
              ElementsAre("LAC0001", "LAC0002"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:transp/n:vol[2]/n:lacres/n:nLacre"), ElementsAre("LAC0003"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:cobr"), ElementsAre("fat", "dup", "dup"));
  // The complete list also proves what is absent, such as retirada, entrega and exporta.
  EXPECT_THAT(Filhos(xml, kInf), ElementsAre("ide", "emit", "dest", "det", "det", "det", "total",
                                             "transp", "cobr", "infAdic"));
  EXPECT_EQ(conversao.email, "compras@cliente.com.br;fiscal@cliente.com.br");
  EXPECT_EQ(conversao.impressora, "IMPRESSORA_EXPEDICAO");
  EXPECT_EQ(conversao.copia, "2");
  // Success leaves cstat empty; codes such as 9010 are set on failure.
  EXPECT_EQ(conversao.cstat, "");
  // The auxiliary document stays filled for the caller.
  const auto inf = conversao.processo.oNfeAux().NFe().InfNFe();
  // The Id is "NFe" and the 44-digit access key. Digits 7 to 20 of the key are the issuer's CNPJ,
  // so it has to agree with the value checked below.
  EXPECT_EQ(inf.Id(), "NFe35261211222333000181550010000031011000031016");
  EXPECT_EQ(inf.Versao(), "3.10");
  EXPECT_EQ(inf.Emit().CNPJ(), "11222333000181");
}

TEST(Documento310, ReturnRefersToTwoNFeAndAnInvoiceAndCarriesBothICMS90Blocks) {
  const std::string xml = NFe310(FixtureTxt310("devolucao.txt"));
  // Each reference record is its own NFref, and NFref closes ide.
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:NFref/n:refNFe"),
              ElementsAre("35261211222333000181550010000012341000012349",
                          "35261211222333000181550010000012351000012354"));
  // The invoice reference takes the third NFref, after the two NF-e keys.
  EXPECT_THAT(Filhos(xml, kInf + "/n:ide/n:NFref[3]"), ElementsAre("refNF"));
  const auto ide = Filhos(xml, kInf + "/n:ide");
  // Guards the index below: size() is unsigned, so subtracting 4 from a smaller size would wrap to
  // a huge position.
  ASSERT_GE(ide.size(), 4u);
  // With three NFref at the end, the fourth element from the end must be verProc. This also shows
  // that no contingency field stands between them.
  EXPECT_EQ(ide[ide.size() - 4], "verProc");
  EXPECT_EQ(ide.back(), "NFref");
  // Own tax and substitution come from separate records and must merge into one ICMS90, own tax
  // first.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det/n:imposto/n:ICMS/n:ICMS90"),
              ElementsAre("orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "pMVAST",
                          "vBCST", "pICMSST", "vICMSST"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det"),
              ElementsAre("prod", "imposto", "impostoDevol", "infAdProd"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:retirada"),
              ElementsAre("CNPJ", "xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF"));
  // Delivery is identified by a CPF, pickup by a CNPJ. The xCpl seen in the pickup place is
  // missing here, as an empty complement is not written.
  EXPECT_THAT(Filhos(xml, kInf + "/n:entrega"),
              ElementsAre("CPF", "xLgr", "nro", "xBairro", "cMun", "xMun", "UF"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:autXML[2]"), ElementsAre("CPF"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:cobr"), ElementsAre("fat"));
  // The check before this one proves that fat exists, so the empty list means an empty element.
  EXPECT_THAT(Filhos(xml, kInf + "/n:cobr/n:fat"), ElementsAre());
  EXPECT_THAT(Filhos(xml, kInf + "/n:infAdic"), ElementsAre("infCpl", "obsFisco", "procRef"));
}

TEST(Documento310, ExportGoesToAForeignBuyerWithExportDetails) {
  const std::string xml = NFe310(FixtureTxt310("exportacao.txt"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:dest/n:idEstrangeiro"), ElementsAre("PASS12345678"));
  // CEP, which the schema places between UF and cPais, is optional and left out for this address.
  EXPECT_THAT(
      Filhos(xml, kInf + "/n:dest/n:enderDest"),
      ElementsAre("xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF", "cPais", "xPais"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det/n:prod/n:detExport[1]"),
              ElementsAre("nDraw", "exportInd"));
  // The second detExport is expected to have no children, so its entry counts even without
  // drawback or indirect export data.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det/n:prod/n:detExport[2]"), ElementsAre());
  // No relief amount or reason follows the CST, since both are optional.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det/n:imposto/n:ICMS/n:ICMS40"), ElementsAre("orig", "CST"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:exporta"),
              ElementsAre("UFSaidaPais", "xLocExporta", "xLocDespacho"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:compra"), ElementsAre("xNEmp", "xPed", "xCont"));
}

TEST(Documento310, FuelSaleCarriesCombCideServiceTotalsAndSugarCane) {
  const std::string xml = NFe310(FixtureTxt310("combustivel.txt"));
  // The optional pMixGN, CODIF and qTemp are left out, while CIDE closes the group.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:prod/n:comb"),
              ElementsAre("cProdANP", "UFCons", "CIDE"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto"),
              ElementsAre("ICMS", "PIS", "COFINS", "ICMSUFDest"));
  // The service item has ISSQN where the goods item has ICMS; PIS and COFINS follow in both.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[2]/n:imposto"), ElementsAre("ISSQN", "PIS", "COFINS"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:total"), ElementsAre("ICMSTot", "ISSQNtot", "retTrib"));
  // The days keep this order and are not sorted.
  EXPECT_THAT(Consulta(xml, kInf + "/n:cana/n:forDia/@dia"), ElementsAre("3", "1", "2"));
  // The daily supplies come before the totals and the deductions after them, a fixed order that
  // the schema demands.
  EXPECT_THAT(Filhos(xml, kInf + "/n:cana"),
              ElementsAre("safra", "ref", "forDia", "forDia", "forDia", "qTotMes", "qTotAnt",
                          "qTotGer", "deduc", "vFor", "vTotDed", "vLiqFor"));
  // Looks at the last child alone: cana has to close infNFe whatever other groups the request
  // opens.
  EXPECT_THAT(Filhos(xml, kInf).back(), "cana");
}

}  // namespace
