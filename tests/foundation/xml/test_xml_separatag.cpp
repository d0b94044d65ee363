#include <gtest/gtest.h>

#include <string>

#include "foundation/xml/uXmlFramework.h"

namespace {

struct Caso {
  const char* texto;
  const char* chave;
  const char* inteiro;  // MantemChave true
  const char* interno;  // MantemChave false
};

const Caso kCasos[] = {
    {"<a><cStat>100</cStat></a>", "cStat", "<cStat>100</cStat>", "100"},
    {"<infNFe Id='NFe1' versao='4.00'><ide/></infNFe>", "infNFe",
     "<infNFe Id='NFe1' versao='4.00'><ide/></infNFe>", "<ide/>"},
    // Only the "ns2:" prefix is known, and only when the plain end tag is missing.
    {"<ns2:retEvento><ns2:cStat>135</ns2:cStat></ns2:retEvento>", "cStat",
     "<ns2:cStat>135</ns2:cStat>", "135"},
    {"<ns3:a><ns3:cStat>1</ns3:cStat></ns3:a>", "cStat", "", ""},
    {"<a><b>1</b></a>", "cStat", "", ""},
    {"<a><cStat/></a>", "cStat", "", ""},
    // Nesting is not counted: the first end tag closes the cut.
    {"<x><x>1</x></x>", "x", "<x><x>1</x>", "<x>1"},
    // The first occurrence of the bare name counts, even inside a longer name.
    {"<enviNFe><NFe>..</NFe></enviNFe>", "NFe", "i" "NFe><NFe>..</NFe>", "<NFe>.."},
    // Case matters.
    {"<CSTAT>1</CSTAT>", "cStat", "", ""},
    // The name at the very start of the text: the cut starts there.
    {"cStat>7</cStat>", "cStat", "cStat>7</cStat>", "7"},
    // A start tag with attributes and blanks; the content keeps its blanks.
    {"<r><xMotivo lang=\"pt\"> Autorizado o uso </xMotivo></r>", "xMotivo",
     "<xMotivo lang=\"pt\"> Autorizado o uso </xMotivo>", " Autorizado o uso "},
    // An end tag written with a blank before ">" still ends the inner text;
    // the whole cut stops where "</name>" would have ended.
    {"<r><nRec>1</nRec ></r>", "nRec", "<nRec>1</nRec ", "1"},
    // Accented text around the cut stays whole.
    {"<r><xNome>São João</xNome></r>", "xNome", "<xNome>São João</xNome>", "São João"},
    {"", "cStat", "", ""},
    {"<a>1</a>", "", "", ""},
};

TEST(SeparaTagXml, TableOfCases) {
  for (const Caso& caso : kCasos) {
    SCOPED_TRACE(std::string(caso.texto) + " / " + caso.chave);
    EXPECT_EQ(SeparaTagXml(caso.texto, caso.chave, true), caso.inteiro);
    EXPECT_EQ(SeparaTagXml(caso.texto, caso.chave, false), caso.interno);
  }
}

TEST(SeparaTagXml, ReadsValuesOutOfASefazReply) {
  const std::string resposta =
      "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
      "<cUF>35</cUF><dhRecbto>2024-12-10T10:16:01-03:00</dhRecbto><protNFe versao=\"4.00\">"
      "<infProt><tpAmb>2</tpAmb><chNFe>35241212345678000195550010000012341102030408</chNFe>"
      "<nProt>135240000012345</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
      "</infProt></protNFe></retEnviNFe>";
  EXPECT_EQ(SeparaTagXml(resposta, "cStat", false), "104");
  const std::string protocolo = SeparaTagXml(resposta, "protNFe", true);
  EXPECT_EQ(protocolo.rfind("<protNFe versao=\"4.00\">", 0), 0u);
  EXPECT_EQ(protocolo.substr(protocolo.size() - 10), "</protNFe>");
  EXPECT_EQ(SeparaTagXml(protocolo, "cStat", false), "100");
  EXPECT_EQ(SeparaTagXml(protocolo, "nProt", false), "135240000012345");
}

}  // namespace

// One cut serves the signer's output and the SOAP envelope's message: what
// cannot stand inside another document goes, the rest stays to the byte.
TEST(SemDeclaracao, LeavesTheDocumentAsItCanStandInsideAnother) {
  const struct {
    const char* texto;
    const char* esperado;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NFe> a </NFe>\n", "<NFe> a </NFe>\n"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", "<a/>"},
      {"\xEF\xBB\xBF \r\n<a/>", "<a/>"},
      {"<a><?xml version=\"1.0\"?></a>", "<a><?xml version=\"1.0\"?></a>"},
      {" \t<?xml version=\"1.0\" <a/>", "<?xml version=\"1.0\" <a/>"},  // left open: it stays
      {"<?xml version=\"1.0\"?> \n", ""},
      {"", ""},
  };
  for (const auto& caso : casos) EXPECT_EQ(SemDeclaracao(caso.texto), caso.esperado) << caso.texto;
}
