// The one reader of outside XML: what it refuses and why, and that nothing of
// a refused document is read.

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cstddef>
#include <string>

#include "TestSupport.h"
#include "foundation/xml/uXmlExterno.h"

using namespace tezmo::test;

namespace {

std::string TextoDaRaiz(const TXmlExterno& lido) {
  xmlChar* texto = xmlNodeGetContent(xmlDocGetRootElement(lido.documento.get()));
  std::string valor = texto ? reinterpret_cast<const char*>(texto) : "";
  xmlFree(texto);
  return valor;
}

TEST(XmlExterno, RefusalsAndTheirTexts) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "segredo.txt", "SEGREDO");
  std::string risos = "<!DOCTYPE a [<!ENTITY r0 \"ha\">";
  for (int i = 1; i < 30; ++i)
    risos += "<!ENTITY r" + std::to_string(i) + " \"&r" + std::to_string(i - 1) + ";&r" + std::to_string(i - 1) + ";\">";
  risos += "]><a>&r29;</a>";
  struct Caso {
    const char* nome;
    std::string xml;
    TRigorXml rigor;
    TFalhaXml falha;
    std::string mensagem;
  };
  const Caso casos[] = {
      {"internal entity", "<!DOCTYPE a [<!ENTITY inj \"\">]><a>A&inj;B</a>", TRigorXml::Leitura, TFalhaXml::Doctype,
       kXmlComDoctype},
      {"external entity",
       "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + (pasta / "segredo.txt") + "\">]><a>&s;</a>",
       TRigorXml::Leitura, TFalhaXml::Doctype, kXmlComDoctype},
      {"external DTD", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", TRigorXml::Leitura,
       TFalhaXml::Doctype, kXmlComDoctype},
      {"entities that multiply", risos, TRigorXml::Leitura, TFalhaXml::Doctype, kXmlComDoctype},
      {"not well-formed", "<a><b></a>", TRigorXml::Leitura, TFalhaXml::MalFormado,
       "Premature end of data in tag a"},
      {"empty", "", TRigorXml::Leitura, TFalhaXml::MalFormado, "Document is empty"},
      {"Latin-1 to sign", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>", TRigorXml::Assinatura,
       TFalhaXml::Codificacao, "o XML a assinar deve estar em UTF-8 (codificação declarada: ISO-8859-1)"},
      {"undeclared prefix to sign", "<a><p:x/></a>", TRigorXml::Assinatura, TFalhaXml::Namespace,
       "namespace inválido no XML: Namespace prefix p on x is not defined"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const TXmlExterno lido = LeXmlExterno(caso.xml, caso.rigor);
    EXPECT_FALSE(lido.documento);
    EXPECT_EQ(lido.falha, caso.falha);
    EXPECT_EQ(lido.mensagem.substr(0, caso.mensagem.size()), caso.mensagem);
  }
}

// What is only read (a received document, a file to validate) is read as it
// declares itself; namespace slips are the reader's caller's concern.
TEST(XmlExterno, ReadingHonoursTheDeclaredEncoding) {
  const TXmlExterno latin1 = LeXmlExterno("<?xml version='1.0' encoding='ISO-8859-1'?><a>Pe\xE7" "as</a>",
                                          TRigorXml::Leitura);
  ASSERT_TRUE(latin1.documento);
  EXPECT_EQ(TextoDaRaiz(latin1), "Peças");
  EXPECT_TRUE(LeXmlExterno("<a><p:x/></a>", TRigorXml::Leitura).documento);
  const TXmlExterno semBrancos = LeXmlExterno("<a>\n  <b> </b>\n</a>", TRigorXml::Leitura, true);
  ASSERT_TRUE(semBrancos.documento);
  EXPECT_EQ(xmlChildElementCount(xmlDocGetRootElement(semBrancos.documento.get())), 1u);
  EXPECT_EQ(xmlDocGetRootElement(semBrancos.documento.get())->children->type, XML_ELEMENT_NODE);
}

// The nodes of the tree at or below `no`: elements, their namespace
// declarations, attributes and the attributes' texts, texts, comments,
// CDATA sections and processing instructions.
std::size_t NosDaArvore(const xmlNode* no) {
  std::size_t total = 1;
  if (no->type == XML_ELEMENT_NODE) {
    for (const xmlNs* ns = no->nsDef; ns; ns = ns->next) ++total;
    for (const xmlAttr* atributo = no->properties; atributo; atributo = atributo->next) {
      ++total;
      for (const xmlNode* filho = atributo->children; filho; filho = filho->next) total += NosDaArvore(filho);
    }
  }
  for (const xmlNode* filho = no->children; filho; filho = filho->next) total += NosDaArvore(filho);
  return total;
}

// A bound on the nodes is the tree's own count: a text of as many nodes as
// the bound is read, one of one more is refused with the bound in its text,
// so what a bounded reader holds never grows past it.
TEST(XmlExterno, ABoundOnTheNodesIsTheTreesOwnCount) {
  struct Caso {
    const char* nome;
    std::string xml;
    bool semBrancos;
  };
  const Caso casos[] = {
      {"empty elements", "<r><a/><a/><a/><a/></r>", false},
      {"texts, joined across references", "<r>um&amp;dois<b>tr&#234;s</b>quatro</r>", false},
      {"attributes and namespaces", "<r xmlns=\"urn:x\" xmlns:p=\"urn:p\"><a p:b=\"1\" c=\"2\"/></r>", false},
      {"comments, CDATA and instructions", "<r><!--c--><![CDATA[<d>]]><?p q?>t<!--c--></r>", false},
      {"blanks kept", "<r>\n  <a/>\n  <a> </a>\n</r>", false},
      {"blanks dropped", "<r>\n  <a/>\n  <a> </a>\n</r>", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const TXmlExterno livre = LeXmlExterno(caso.xml, TRigorXml::Leitura, caso.semBrancos);
    ASSERT_TRUE(livre.documento);
    const std::size_t nos = NosDaArvore(xmlDocGetRootElement(livre.documento.get()));
    EXPECT_TRUE(LeXmlExterno(caso.xml, TRigorXml::Leitura, caso.semBrancos, nos).documento);
    const TXmlExterno recusado = LeXmlExterno(caso.xml, TRigorXml::Leitura, caso.semBrancos, nos - 1);
    EXPECT_FALSE(recusado.documento);
    EXPECT_EQ(recusado.falha, TFalhaXml::NosDemais);
    EXPECT_EQ(recusado.mensagem, "XML com mais de " + std::to_string(nos - 1) + " nós (elementos, atributos e textos)");
  }
  // Millions of empty elements stop at the bound, whatever follows.
  std::string milhoes = "<r>";
  for (int i = 0; i < 2'000'000; ++i) milhoes += "<a/>";
  const TXmlExterno recusado = LeXmlExterno(milhoes + "</r>", TRigorXml::Leitura, false, 100'000);
  EXPECT_EQ(recusado.falha, TFalhaXml::NosDemais);
  EXPECT_EQ(recusado.mensagem, "XML com mais de 100.000 nós (elementos, atributos e textos)");
}

}  // namespace
