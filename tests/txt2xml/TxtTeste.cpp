/*
 * Turns TXT requests into NF-e XML through the 4.00 and 3.10 processors and lets tests examine the
 * outcome. A text is split into lines, given to the processor and built, and the outcome is copied
 * into a conversion record; NFe400 and NFe310 return just the XML and throw when the conversion
 * failed. That XML can then be queried by XPath, checked against a schema with xmllint, or signed
 * with a throwaway certificate. Each query parses its text anew, so queries share no document.
 */
#include "TxtTeste.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <stdexcept>

#include "CertificadosTeste.h"
#include "TestSupport.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"

namespace tezmo::test {

// Blank lines inside the text are kept, but a final line end adds none: "a\r\n\nb\n" gives "a", ""
// and "b", and an empty text gives no lines.
std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(linha);
    inicio = fim + 1;
  }
  return linhas;
}

std::string FixtureTxt400(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/txt400/" + nome);
}

std::string FixtureTxt310(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/txt310/" + nome);
}

namespace {

// `monta` is the member function that builds the XML for one layout, so both versions share these
// steps. The message must be set before it runs and the outputs read after. A failure is recorded
// and not thrown, which lets tests inspect cstat and xmotivo.
template <class Processo, class Monta>
void ConverteCom(const std::string& texto, TConversao<Processo>& conversao, Monta monta) {
  conversao.processo.SetMensagem(Linhas(texto));
  const TResultadoOperacao resultado = (conversao.processo.*monta)();
  conversao.resultado = resultado.sucesso;
  conversao.xml = conversao.processo.Xml();
  conversao.cstat = resultado.cStat.Texto();
  conversao.xmotivo = resultado.xMotivo;
  conversao.email = conversao.processo.Email();
  conversao.impressora = conversao.processo.Impressora();
  conversao.copia = conversao.processo.Copia();
}

template <class Processo>
std::string NFe(const std::string& texto) {
  TConversao<Processo> conversao;
  // The type of `conversao` selects the overload, and with it the layout.
  Converte(texto, conversao);
  if (!conversao.resultado) {
    throw std::runtime_error("conversion failed: " + conversao.cstat + " " + conversao.xmotivo);
  }
  return conversao.xml;
}

// Returns "" for a valid document; any other exit status returns what xmllint printed.
std::string ErrosSchema(const std::string& xml, const std::string& schema) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "nfe.xml", xml);
  std::string saida;
  int status = Executa("xmllint --noout --nonet --schema '" + PastaSchemas() + "/" + schema +
                           "' '" + (pasta / "nfe.xml") + "'",
                       &saida);
  return status == 0 ? "" : saida;
}

}  // namespace

void Converte(const std::string& texto, TConversao400& conversao) {
  ConverteCom(texto, conversao, &TProcessaTXT400::MontaXml400);
}

void Converte(const std::string& texto, TConversao310& conversao) {
  ConverteCom(texto, conversao, &TProcessaTXT310::MontaXml310);
}

std::string NFe400(const std::string& texto) { return NFe<TProcessaTXT400>(texto); }
std::string NFe310(const std::string& texto) { return NFe<TProcessaTXT310>(texto); }

namespace {

// Members are destroyed in reverse order, so the result and the context go before the document
// whose nodes they point to. Keep `doc` declared first.
struct TConsultaXPath {
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc{nullptr, xmlFreeDoc};
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> contexto{nullptr,
                                                                          xmlXPathFreeContext};
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> resultado{nullptr,
                                                                         xmlXPathFreeObject};

  TConsultaXPath(const std::string& xml, const std::string& xpath) {
    doc.reset(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                            XML_PARSE_NONET));
    if (!doc) throw std::runtime_error("XML does not parse: " + xml);
    contexto.reset(xmlXPathNewContext(doc.get()));
    // XPath 1.0 matches an unprefixed name only outside any namespace, so queries must write
    // "//n:emit"; "//emit" finds nothing in an NF-e.
    xmlXPathRegisterNs(contexto.get(), BAD_CAST "n", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
    resultado.reset(xmlXPathEvalExpression(BAD_CAST xpath.c_str(), contexto.get()));
    if (!resultado) throw std::runtime_error("bad XPath " + xpath);
  }
  // The node set may be null, as when the expression yields a number or a string; that counts as
  // zero, and No must then not be called.
  int Total() const { return resultado->nodesetval ? resultado->nodesetval->nodeNr : 0; }
  xmlNodePtr No(int i) const { return resultado->nodesetval->nodeTab[i]; }
};

}  // namespace

std::vector<std::string> Consulta(const std::string& xml, const std::string& xpath) {
  TConsultaXPath consulta(xml, xpath);
  std::vector<std::string> textos;
  for (int i = 0; i < consulta.Total(); ++i) {
    // The content is an allocated copy holding the text of all descendants joined, and has to be
    // released with xmlFree.
    xmlChar* conteudo = xmlNodeGetContent(consulta.No(i));
    textos.emplace_back(conteudo ? reinterpret_cast<const char*>(conteudo) : "");
    xmlFree(conteudo);
  }
  return textos;
}

// Looks only at the first match and lists its child elements in document order, skipping text and
// comments; no match gives an empty list.
std::vector<std::string> Filhos(const std::string& xml, const std::string& xpath) {
  TConsultaXPath consulta(xml, xpath);
  std::vector<std::string> nomes;
  if (consulta.Total() == 0) return nomes;
  for (xmlNodePtr filho = consulta.No(0)->children; filho; filho = filho->next) {
    if (filho->type == XML_ELEMENT_NODE)
      nomes.emplace_back(reinterpret_cast<const char*>(filho->name));
  }
  return nomes;
}

// Makes a new authority on each call. Its folder is deleted on return, which is fine because the
// certificate is loaded from the PKCS#12 bytes in memory and the signed XML is returned by value.
std::string AssinaComCertificadoTeste(const std::string& xml) {
  PastaTemporaria pasta;
  AutoridadeTeste autoridade(pasta.Caminho());
  CertificadoTeste teste = autoridade.EmiteEmpresa("EMPRESA TESTE LTDA", "11222333000181");
  const auto certificado = Certificado(teste.pfx, teste.senha);
  if (!certificado.sucesso) throw std::runtime_error("test certificate: " + certificado.xMotivo);
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(certificado.valor, xml, "infNFe");
  if (!assinatura.sucesso) throw std::runtime_error("signing: " + assinatura.xMotivo);
  return assinatura.valor;
}

std::string ErrosSchemaNFe400(const std::string& xml) { return ErrosSchema(xml, "nfe_v4.00.xsd"); }
std::string ErrosSchemaNFe310(const std::string& xml) { return ErrosSchema(xml, "nfe_v3.10.xsd"); }

// Digits 7 to 20 of the 44-digit key are 11222333000181, the CNPJ AssinaComCertificadoTeste puts
// in its certificate. `corpo` follows the line end directly, so it must begin with a record of its
// own.
std::string Requisicao(const std::string& corpo) {
  return "0000;4.00;ENVIO\n1000;1\n2000;4.00;NFe35261211222333000181550010000012341000012349\n" +
         corpo;
}

std::string Requisicao310(const std::string& corpo) {
  return "0000;3.10;ENVIO\n1000;1\n2000;3.10;NFe35261211222333000181550010000012341000012349\n" +
         corpo;
}

}  // namespace tezmo::test
