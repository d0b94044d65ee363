// The NF-e of an emission row as its steps load it (uNfeCarregada.h): the
// model of the request's layout, its document id and tpEmis, and the
// authorised document loaded over it.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/envio/uNfeCarregada.h"

using namespace tezmo::test;

namespace {

// Each check builds a request in memory from a version and an XML text, loads it with CarregaNfe
// and compares the resulting fields with the values written in the XML. The loaded NF-e is then
// the input of the two later steps: CarregaProtocolo puts an authorised document over it, and
// CompartilhaNfe joins the request's XML with that document's protocol. The tests share no state,
// so they can run in any order.
TRequisicaoAndamento Requisicao(const std::string& versao, const std::string& xml) {
  TRequisicaoAndamento requisicao;
  requisicao.versao = versao;
  requisicao.xmlOriginal = xml;
  return requisicao;
}

// The layout is read from which alternative the variant `proc` holds, so false says only that it
// is not the 4.00 one.
bool Layout400(const TNfeCarregada& nfe) { return std::holds_alternative<procNFe_v400::IXMLTNfeProc>(nfe.proc); }

// The 18 is the length of "<tpEmis>1</tpEmis>": 8 + 1 + 9. The base XML must hold exactly that
// text, since otherwise find gives npos and replace throws.
std::string ComTpEmis(const std::string& tpEmis) {
  std::string xml = Nfe400();
  xml.replace(xml.find("<tpEmis>1</tpEmis>"), 18, "<tpEmis>" + tpEmis + "</tpEmis>");
  return xml;
}

TEST(NfeCarregada, TheRequestsLayoutHoldsTheNfeWithItsIdAsWritten) {
  const struct {
    std::string versao, xml;
    bool layout400;
    std::string cNF, versaoNfe;
  } casos[] = {
      {"4.00", Nfe400(), true, "10203040", "4.00"},
      {"3.10", Nfe310(), false, "48213657", "3.10"},
      // Any version but 4.00 is read in the 3.10 layout.
      {"", Nfe310(), false, "48213657", "3.10"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.versao);
    const TNfeCarregada nfe = CarregaNfe(Requisicao(caso.versao, caso.xml));
    EXPECT_EQ(Layout400(nfe), caso.layout400);
    EXPECT_EQ(nfe.idNfCapa, caso.cNF);
    EXPECT_EQ(nfe.Dados().cNF, caso.cNF);
    EXPECT_EQ(nfe.Dados().versao, caso.versaoNfe);
    EXPECT_EQ(nfe.Dados().cUF, "35");
  }
}

TEST(NfeCarregada, AnEmissionTypeThatIsNotANumberIsTheNormalOne) {
  // "0" stays 0 while "x" and "" become 1: the fallback is for text that does not convert, not for
  // unlisted numbers. Dados() still gives the text as written.
  const std::pair<std::string, int> casos[] = {{"1", 1}, {"6", 6}, {"7", 7}, {"0", 0}, {"x", 1}, {"", 1}};
  for (const auto& [tpEmis, numero] : casos) {
    SCOPED_TRACE(tpEmis);
    const TNfeCarregada nfe = CarregaNfe(Requisicao("4.00", ComTpEmis(tpEmis)));
    EXPECT_EQ(nfe.tpEmis, numero);
    EXPECT_EQ(nfe.Dados().tpEmis, tpEmis);
  }
}

TEST(NfeCarregada, ARequestThatCouldNotBeReadLoadsWithEmptyValues) {
  for (const std::string versao : {"4.00", "3.10"}) {
    const TNfeCarregada nfe = CarregaNfe(Requisicao(versao, ""));
    EXPECT_EQ(nfe.idNfCapa, "");
    const TDadosNfe dados = nfe.Dados();
    // The joined text is empty only when all four fields are.
    EXPECT_EQ(dados.cUF + dados.tpAmb + dados.tpEmis + dados.verProc, "");
  }
}

TEST(NfeCarregada, TheAuthorisedDocumentKeepsTheLayoutAndTheRequestsEmissionType) {
  // The request says 6 and the document 1, so the checks below can tell which of them each value
  // came from.
  const TNfeCarregada nfe = CarregaNfe(Requisicao("4.00", ComTpEmis("6")));
  // No document: the request's NF-e itself.
  const TNfeCarregada mesma = CarregaProtocolo(nfe, "");
  EXPECT_EQ(mesma.idNfCapa, "10203040");
  EXPECT_EQ(mesma.tpEmis, 6);

  const std::string documento = LeArquivo(PastaFontes() + "/tests/fixtures/nfe310/nfeProc400_autorizada.xml");
  const TNfeCarregada autorizada = CarregaProtocolo(nfe, documento);
  EXPECT_TRUE(Layout400(autorizada));
  EXPECT_EQ(autorizada.idNfCapa, "73915284");
  EXPECT_EQ(autorizada.tpEmis, 6);
  EXPECT_EQ(autorizada.Dados().tpEmis, "1");
  EXPECT_EQ(autorizada.Protocolo().nProt, "135190004567890");
  EXPECT_EQ(autorizada.Protocolo().cStat, "100");
}

TEST(NfeCarregada, TheNfeProcJoinsTheNfeAndTheProtocolInTheLoadedNfesVersion) {
  const std::string documento = LeArquivo(PastaFontes() + "/tests/fixtures/nfe310/nfeProc400_autorizada.xml");
  // The same authorised document serves both passes, so the version expected in nfeProc follows
  // the loaded NF-e.
  for (const auto& [versao, xml] : {std::pair{"4.00", Nfe400()}, std::pair{"3.10", Nfe310()}}) {
    SCOPED_TRACE(versao);
    const std::string proc = CompartilhaNfe(CarregaNfe(Requisicao(versao, xml)), xml, documento);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(proc.rfind(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"") + versao +
                             "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe",
                         0),
              0u);
    // Compared as text, so even a change of spacing inside NFe would fail here.
    EXPECT_EQ(SeparaTagXml(proc, "NFe", true), SeparaTagXml(xml, "NFe", true));
    EXPECT_EQ(SeparaTagXml(proc, "protNFe", true), SeparaTagXml(documento, "protNFe", true));
  }
}

}  // namespace
