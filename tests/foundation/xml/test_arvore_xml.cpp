/*
 * Sets two ways of reading an XML answer side by side: the libxml2 tree behind TXmlLido and
 * SeparaTagXml, which cuts elements out of the raw text. Inline cases fix the value and the exact
 * source text the tree must give, and record whether the text cut gives the same. Further tests
 * cover repeated elements, attributes, another encoding, refused input, and rewriting a prefixed
 * element so that it can stand under a default namespace. The last test runs both ways over stored
 * documents and pins down the exact places where they part. Each test builds its own TXmlLido and
 * checks Lido() before using the tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "TestSupport.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uXmlFramework.h"

using tezmo::test::LeArquivo;
using tezmo::test::PastaFontes;

namespace {

// Serves both to build the documents and to check the namespace the parser resolved, so the two
// sides cannot drift apart.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// Answers where the text search and the tree agree, and answers where the
// text search is fooled and the tree is not.
struct TCaso {
  const char* nome;
  std::string texto;
  // Given without a prefix even where the document has one: "cStat" must also find <ns2:cStat> and
  // <ns3:cStat>.
  const char* elemento;
  std::string valor;     // the element's text
  std::string inteiro;   // the element as it stands in the text
  // A false is an expectation too: the case fails if the text cut starts to give the right
  // element, so a change in SeparaTagXml shows up here.
  bool cortePorTexto;    // whether SeparaTagXml cuts the same
};

TEST(ArvoreXml, ReadsTheElementTheTextSearchMeant) {
  // Put into the answer and also expected back unchanged. Its single-quoted versao would turn into
  // double quotes if the element were serialised again from the tree, so the case proves that the
  // source text itself is returned.
  const std::string protNFe = "<protNFe versao='4.00' xmlns=\"" + kNs +
                              "\"><infProt Id=\"ID1\"><cStat>100</cStat>"
                              "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
  // For nested elements of one name the outer one counts: <x><x>1</x></x> has the value "1" and
  // comes back whole, up to the second end tag. Values have references resolved and CDATA
  // unwrapped, while the element text keeps both as written.
  const TCaso casos[] = {
      {"plain answer", "<retConsSitNFe xmlns=\"" + kNs + "\"><cStat>217</cStat></retConsSitNFe>", "cStat", "217",
       "<cStat>217</cStat>", true},
      {"a result element kept byte for byte: quotes, its own namespace, attribute order",
       "<retConsSitNFe xmlns=\"" + kNs + "\"><cStat>104</cStat>" + protNFe + "</retConsSitNFe>", "protNFe",
       "100Autorizado o uso da NF-e", protNFe, true},
      {"ns2 prefix declared on the root",
       "<ns2:retEnvEvento xmlns:ns2=\"" + kNs + "\"><ns2:cStat>128</ns2:cStat></ns2:retEnvEvento>", "cStat", "128",
       "<ns2:cStat>128</ns2:cStat>", true},
      {"ns2 prefix declared outside the fragment", "<ns2:retEvento><ns2:nProt>135</ns2:nProt></ns2:retEvento>",
       "nProt", "135", "<ns2:nProt>135</ns2:nProt>", true},
      {"another prefix", "<ns3:retEvento xmlns:ns3=\"" + kNs + "\"><ns3:cStat>135</ns3:cStat></ns3:retEvento>",
       "cStat", "135", "<ns3:cStat>135</ns3:cStat>", false},
      {"the name inside a comment",
       "<retConsSitNFe><!-- <cStat>100</cStat> --><cStat>217</cStat></retConsSitNFe>", "cStat", "217",
       "<cStat>217</cStat>", false},
      {"the name inside CDATA",
       "<retConsSitNFe><xObs><![CDATA[<cStat>100</cStat>]]></xObs><cStat>217</cStat></retConsSitNFe>", "cStat",
       "217", "<cStat>217</cStat>", false},
      {"the name inside another element's text",
       "<retInutNFe><infInut><xMotivo>Rejeicao: modelo &lt;mod&gt; invalido</xMotivo><mod>55</mod></infInut>"
       "</retInutNFe>",
       "mod", "55", "<mod>55</mod>", false},
      {"the name inside an attribute",
       "<retConsSitNFe a=\"&lt;cStat&gt;1&lt;/cStat&gt;\" b='>'><cStat>217</cStat></retConsSitNFe>", "cStat",
       "217", "<cStat>217</cStat>", false},
      {"the name as the start of a longer name", "<r><nProtAnterior>1</nProtAnterior><nProt>2</nProt></r>",
       "nProt", "2", "<nProt>2</nProt>", false},
      {"nested elements of one name", "<r><x><x>1</x></x></r>", "x", "1", "<x><x>1</x></x>", false},
      {"references read", "<r><xMotivo>Rejei&#231;&#xE3;o: A &amp; B</xMotivo></r>", "xMotivo",
       "Rejeição: A & B", "<xMotivo>Rejei&#231;&#xE3;o: A &amp; B</xMotivo>", true},
      {"line ends kept as they came", "<r><xMotivo>Chave\r\nde Acesso</xMotivo></r>", "xMotivo",
       "Chave\r\nde Acesso", "<xMotivo>Chave\r\nde Acesso</xMotivo>", true},
      {"a CDATA section", "<r><x><![CDATA[a < b]]></x></r>", "x", "a < b", "<x><![CDATA[a < b]]></x>", true},
      {"an empty element", "<r><nRec/><cStat>103</cStat></r>", "nRec", "", "<nRec/>", false},
      {"not there", "<r><cStat>1</cStat></r>", "nRec", "", "", true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const TXmlLido lido(caso.texto);
    // A failed ASSERT leaves the whole test, not just this case, so the cases after it are not
    // run.
    ASSERT_TRUE(lido.Lido()) << lido.Falha();
    EXPECT_EQ(lido.Valor(caso.elemento), caso.valor);
    EXPECT_EQ(lido.TextoDoElemento(caso.elemento), caso.inteiro);
    // Compares the outcome of a comparison: the inner == says whether the text cut gave the
    // expected element, and that must equal the recorded flag. For "not there" both sides are
    // empty, so the flag is true.
    EXPECT_EQ(SeparaTagXml(caso.texto, caso.elemento, true) == caso.inteiro, caso.cortePorTexto);
  }
}

TEST(ArvoreXml, FindsEveryElementAndAttributeAndRefusesWhatIsNotXml) {
  // Number 2 lies deeper than 1, and 3 lies inside 2, so the search has to go down into other
  // elements and also into a match it has already found.
  const TXmlLido lido("<ret versao=\"4.00\"><procEventoNFe n=\"1\"/><x><procEventoNFe n=\"2\">"
                      "<procEventoNFe n=\"3\"/></procEventoNFe></x></ret>");
  ASSERT_TRUE(lido.Lido());
  EXPECT_EQ(AtributoXml(lido.Raiz(), "versao"), "4.00");
  EXPECT_EQ(AtributoXml(lido.Raiz(), "outro"), "");
  // Joins the n attributes in the order found. "123" shows at once that none is missing, none
  // comes twice, and an outer element precedes the one inside it.
  std::string ordem;
  for (const xmlNode* proc : ElementosXml(lido.Raiz(), "procEventoNFe")) ordem += AtributoXml(proc, "n");
  EXPECT_EQ(ordem, "123");
  EXPECT_EQ(lido.TextoDoElemento(ElementosXml(lido.Raiz(), "procEventoNFe")[1]),
            "<procEventoNFe n=\"2\"><procEventoNFe n=\"3\"/></procEventoNFe>");

  // Another encoding: the values come in UTF-8.
  const TXmlLido latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><xNome>S\xE3o Jo\xE3o</xNome></r>");
  ASSERT_TRUE(latin1.Lido()) << latin1.Falha();
  // The document holds ã as the single byte E3, and the expected text holds it as two UTF-8 bytes,
  // so the check fails if the bytes are passed through unconverted.
  EXPECT_EQ(latin1.Valor("xNome"), "São João");

  // In turn: no document at all, a start tag never closed, two root elements, and an entity from a
  // DTD. The last is well-formed XML, so its refusal comes from a rule of the reader and not from
  // a syntax error.
  for (const std::string texto : {"", "<a><b></a>", "<a/><b/>", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"}) {
    SCOPED_TRACE(texto);
    const TXmlLido ruim(texto);
    EXPECT_FALSE(ruim.Lido());
    EXPECT_FALSE(ruim.Falha().empty());
    // After a failed read the object can still be asked: the root is null and a value is empty.
    // Callers that must tell an empty element from an unreadable document therefore need Lido().
    EXPECT_EQ(ruim.Raiz(), nullptr);
    EXPECT_EQ(ruim.Valor("a"), "");
  }
}

// An element of an answer that bound the NF-e namespace to a prefix is
// written without it, to stand under a wrapper whose default namespace is
// the NF-e's; a default-namespaced one is written as it is.
TEST(ArvoreXml, AnElementIsWrittenWithoutItsPrefixForTheSystemsWrapper) {
  // The third answer uses ns2 without declaring it, so no namespace is there to go by and the
  // prefix must still be dropped. The last has no prefix, and its single quotes must survive.
  const struct {
    std::string resposta;
    std::string esperado;
  } casos[] = {
      {"<ns2:retEnvEvento xmlns:ns2=\"" + kNs + "\"><ns2:retEvento versao=\"1.00\"><ns2:infEvento Id=\"ID1\">"
       "<ns2:cStat>135</ns2:cStat></ns2:infEvento></ns2:retEvento></ns2:retEnvEvento>",
       "<retEvento versao=\"1.00\"><infEvento Id=\"ID1\"><cStat>135</cStat></infEvento></retEvento>"},
      {"<ns3:retEnvEvento xmlns:ns3=\"" + kNs + "\"><ns3:retEvento><ns3:cStat>135</ns3:cStat></ns3:retEvento>"
       "</ns3:retEnvEvento>",
       "<retEvento><cStat>135</cStat></retEvento>"},
      {"<ns2:retEvento><ns2:cStat>135</ns2:cStat></ns2:retEvento>", "<retEvento><cStat>135</cStat></retEvento>"},
      {"<retEnvEvento xmlns=\"" + kNs + "\"><retEvento versao='1.00'><cStat>135</cStat></retEvento></retEnvEvento>",
       "<retEvento versao='1.00'><cStat>135</cStat></retEvento>"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.resposta);
    const TXmlLido lido(caso.resposta);
    ASSERT_TRUE(lido.Lido()) << lido.Falha();
    const std::string escrito = lido.TextoDoElementoSemPrefixo("retEvento");
    EXPECT_EQ(escrito, caso.esperado);
    // Repeats the intended use: the rewritten element is placed under a wrapper and parsed again.
    // This shows that it is well-formed and that its children take the wrapper's default
    // namespace.
    const TXmlLido embrulhado("<procEventoNFe xmlns=\"" + kNs + "\">" + escrito + "</procEventoNFe>");
    ASSERT_TRUE(embrulhado.Lido()) << embrulhado.Falha();
    const xmlNode* cStat = embrulhado.Elemento("cStat");
    ASSERT_NE(cStat, nullptr);
    // libxml2 leaves ns null on an element without a namespace, so this must hold before href is
    // read below.
    ASSERT_NE(cStat->ns, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cStat->ns->href)), kNs);
  }
}

// On the real documents, SEFAZ's protocols and events and the distribution's
// answers, the tree gives every element the text search gave, and every
// value but where the text search is fooled: in an NF-e's QR code, whose
// address holds "chNFe=" and "digVal=" before the protocol's elements.
TEST(ArvoreXml, AgreesWithTheTextSearchOnRealDocumentsButWhereItIsFooled) {
  int documentos = 0;
  // Collects "file element" pairs for the values on which the two ways differ; the full set is
  // compared at the end.
  std::set<std::string> diferentes;
  for (const char* pasta : {"realdocs", "dfe-docs"})
    for (const auto& arquivo : std::filesystem::directory_iterator(PastaFontes() + "/../shared/" + pasta)) {
      if (arquivo.path().extension() != ".xml") continue;
      const std::string nomeArquivo = arquivo.path().filename().string();
      SCOPED_TRACE(nomeArquivo);
      const std::string texto = LeArquivo(arquivo.path());
      const TXmlLido lido(texto);
      ASSERT_TRUE(lido.Lido()) << lido.Falha();
      for (const char* nome : {"cStat", "xMotivo", "nProt", "chNFe", "dhRecbto", "digVal", "tpAmb", "verAplic",
                               "tpEvento", "nSeqEvento", "dhRegEvento", "ultNSU", "maxNSU"}) {
        const std::string cortado = SeparaTagXml(texto, nome, false);
        // Equal values need no more checks, and that includes an element absent from the document,
        // where both give an empty text.
        if (lido.Valor(nome) == cortado) continue;
        diferentes.insert(nomeArquivo + " " + nome);
        EXPECT_NE(cortado.find("</qrCode>"), std::string::npos) << nome;
        // Where they differ, the tree's first match in the document must be the one inside
        // infProt, the protocol's own value.
        EXPECT_EQ(lido.Valor(nome), lido.Valor(lido.Elemento("infProt"), nome)) << nome;
      }
      for (const char* nome : {"protNFe", "retEvento", "evento", "infProt"})
        EXPECT_EQ(lido.TextoDoElemento(nome), SeparaTagXml(texto, nome, true)) << nome;
      ++documentos;
    }
  // Without a minimum count, nearly empty folders would let the loop pass with hardly anything
  // compared.
  EXPECT_GE(documentos, 20);
  // Compared as a whole set, so a new difference fails and so does one that disappears. Adding a
  // document with a QR code to the folders may mean adding its pairs here.
  EXPECT_EQ(diferentes, (std::set<std::string>{"NFCeHom2.xml chNFe", "NFCeHom2.xml digVal", "NFCeProd1.xml chNFe",
                                               "NFCeProd1.xml digVal", "NFCeProd2.xml chNFe",
                                               "NFCeProd2.xml digVal"}));
}

}  // namespace
