// Complete emission requests of layout 4.00: each one's NF-e, signed with a
// test certificate, is valid against the official schema; and what each
// request is there to show comes out where the schema wants it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TxtTeste.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;
using ::testing::ElementsAre;

namespace {

// Turns sample text requests into layout 4.00 NF-e XML and checks the result in two ways. The
// parameterised suite signs each document and runs it through the schema, which proves the shape
// but not the content. The plain fixture's tests then query single requests by XPath for values,
// child order and repeated groups, and one of them also checks the request's side fields and the
// log. Both fixtures hold a temporary program folder that must exist before a conversion runs,
// because the reader writes its log there.
const std::string kInf = "/n:NFe/n:infNFe";

class Documentos400 : public ::testing::TestWithParam<const char*> {
 protected:
  // Built afresh for each test before its body runs, so one case's log lines don't reach the next.
  PastaProgramaTemporaria programa;
};

TEST_P(Documentos400, SignedNFeIsValidAgainstTheSchema) {
  const std::string xml = NFe400(FixtureTxt400(GetParam()));
  // With a start position of 0, rfind can match only at the beginning, so the result is 0 for the
  // right prefix and npos otherwise. The assertion stops the case before a wrong document is
  // signed.
  ASSERT_EQ(xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">", 0), 0u) << xml;
  // The schema requires a Signature element inside NFe, so the unsigned XML would not validate.
  const std::string assinado = AssinaComCertificadoTeste(xml);
  // An empty string means no schema errors; otherwise the errors are shown together with the
  // signed XML.
  EXPECT_EQ(ErrosSchemaNFe400(assinado), "") << assinado;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Documentos400,
                         ::testing::Values("venda-normal.txt", "devolucao.txt", "simples.txt",
                                           "completa.txt"));

class Documento400 : public ::testing::Test {
 protected:
  PastaProgramaTemporaria programa;
};

TEST_F(Documento400, NormalSaleCarriesItsTaxesPaymentAndRequestFields) {
  TConversao400 conversao;
  // Converte is used instead of NFe400 because the test also needs the e-mail, printer, copies and
  // status fields, not just the XML.
  Converte(FixtureTxt400("venda-normal.txt"), conversao);
  ASSERT_TRUE(conversao.resultado) << conversao.xmotivo;
  // A reference into conversao, valid only while that object lives and is not converted into
  // again.
  const std::string& xml = conversao.xml;
  EXPECT_THAT(Consulta(xml, kInf + "/@versao"), ElementsAre("4.00"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:verProc"), ElementsAre("QZEV_4.22"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:det/@nItem"), ElementsAre("1", "2"));
  // ElementsAre compares order as well as content, which matters because the schema lays these
  // groups out as sequences.
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto"),
              ElementsAre("vTotTrib", "ICMS", "PIS", "COFINS"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto/n:ICMS/n:ICMS00"),
              ElementsAre("orig", "CST", "modBC", "vBC", "pICMS", "vICMS"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:det[2]/n:prod/n:vDesc"), ElementsAre("5.00"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:pag/n:detPag"), ElementsAre("indPag", "tPag", "vPag"));
  EXPECT_THAT(Filhos(xml, kInf), ElementsAre("ide", "emit", "dest", "det", "det", "total", "transp",
                                             "pag", "infAdic"));
  EXPECT_EQ(conversao.email, "compras@cliente.com.br;fiscal@cliente.com.br");
  EXPECT_EQ(conversao.impressora, "IMPRESSORA_EXPEDICAO");
  EXPECT_EQ(conversao.copia, "2");
  EXPECT_EQ(conversao.cstat, "");
  const std::string log = LeArquivo(NomeArquivoLog(Now()));
  size_t posicao = 0;
  for (const char* linha : {"Inicio da leitura do TXT", "Fim da leitura do TXT",
                            "Montando XML da NFe", "Fim da montagem do XML"}) {
    // Each search starts at the previous match, so the four messages must appear in this order.
    // Once one is missing, posicao is npos and the later searches fail too.
    posicao = log.find(std::string("[Ver: 4.22] -> ") + linha, posicao);
    EXPECT_NE(posicao, std::string::npos) << linha;
  }
}

TEST_F(Documento400, ReturnRefersToTwoNFeAndCarriesOwnAndSTPartsAndSeals) {
  const std::string xml = NFe400(FixtureTxt400("devolucao.txt"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:finNFe"), ElementsAre("4"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:ide/n:NFref/n:refNFe"),
              ElementsAre("35261211222333000181550010000012341000012349",
                          "35261211222333000181550010000012351000012354"));
  const auto ide = Filhos(xml, kInf + "/n:ide");
  EXPECT_EQ(ide.back(), "NFref");
  // Two NFref entries close the list, at size - 1 and size - 2, so size - 3 is the element just
  // before them.
  EXPECT_EQ(ide[ide.size() - 3], "verProc");
  EXPECT_THAT(Filhos(xml, kInf + "/n:det/n:imposto/n:ICMS/n:ICMS90"),
              ElementsAre("orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "pMVAST",
                          "vBCST", "pICMSST", "vICMSST"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det"),
              ElementsAre("prod", "imposto", "impostoDevol", "infAdProd"));
  // Seals stay with their own volume: two under the first, one under the second.
  EXPECT_THAT(Consulta(xml, kInf + "/n:transp/n:vol[1]/n:lacres/n:nLacre"),
              ElementsAre("LAC0001", "LAC0002"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:transp/n:vol[2]/n:lacres/n:nLacre"), ElementsAre("LAC0003"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:transp/n:veicTransp"), ElementsAre("placa", "UF"));
}

TEST_F(Documento400, SimplesSaleCarriesBothSituationsCardResponsibleAndDownloaders) {
  const std::string xml = NFe400(FixtureTxt400("simples.txt"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[1]/n:imposto/n:ICMS"), ElementsAre("ICMSSN102"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:det[2]/n:imposto/n:ICMS/n:ICMSSN500"),
              ElementsAre("orig", "CSOSN", "vBCSTRet", "pST", "vICMSSubstituto", "vICMSSTRet"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:pag/n:detPag/n:card"),
              ElementsAre("tpIntegra", "CNPJ", "tBand", "cAut"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:infRespTec"),
              ElementsAre("CNPJ", "xContato", "email", "fone"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:autXML/n:CNPJ"), ElementsAre("11222333000181"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:autXML/n:CPF"), ElementsAre("98765432100"));
  EXPECT_THAT(Consulta(xml, kInf + "/n:dest/n:CPF"), ElementsAre("12345678909"));
}

// Every group the layout carries, in one request.
TEST_F(Documento400, CompleteRequestHasEachReferenceKindInItsOwnEntry) {
  const std::string xml = NFe400(FixtureTxt400("completa.txt"));
  std::vector<std::string> tipos;
  // XPath positions count from 1, hence the loop from 1 to 5.
  for (int i = 1; i <= 5; ++i) {
    const auto filhos = Filhos(xml, kInf + "/n:ide/n:NFref[" + std::to_string(i) + "]");
    // Each NFref must hold exactly one reference; any other count stops the test before filhos[0]
    // is read.
    ASSERT_EQ(filhos.size(), 1u);
    tipos.push_back(filhos[0]);
  }
  EXPECT_THAT(tipos, ElementsAre("refNFe", "refNF", "refNFP", "refCTe", "refECF"));
  EXPECT_EQ(Consulta(xml, kInf + "/n:det").size(), 14u);
  EXPECT_THAT(Filhos(xml, kInf + "/n:cobr"), ElementsAre("fat", "dup", "dup"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:transp"),
              ElementsAre("modFrete", "transporta", "retTransp", "veicTransp", "reboque", "reboque",
                          "vol", "vol"));
}

}  // namespace
