// The one reader of outside XML: what it refuses and why, and that nothing of
// a refused document is read.

#include <gtest/gtest.h>
#include <libxml/tree.h>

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

}  // namespace
