#include "foundation/xml/uXmlExterno.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

#include "foundation/texto/uTexto.h"

namespace {

thread_local std::uint64_t leituras = 0;

struct Leitura {
  bool doctype = false;
};

// SAX2 start of a DOCTYPE: the reading stops here.
void RecusaDoctype(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(contexto);
  static_cast<Leitura*>(parser->_private)->doctype = true;
  xmlStopParser(parser);
}

TXmlExterno Falha(TFalhaXml falha, std::string mensagem, int linha = 0) {
  TXmlExterno recusa;
  recusa.falha = falha;
  recusa.mensagem = std::move(mensagem);
  recusa.linha = linha;
  return recusa;
}

TXmlExterno FalhaDoParser(TFalhaXml falha, xmlParserCtxtPtr parser, const std::string& prefixo) {
  const xmlError* erro = xmlCtxtGetLastError(parser);
  std::string texto = erro && erro->message ? erro->message : "";
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return Falha(falha, texto.empty() && prefixo.empty() ? texto : prefixo + texto, erro ? erro->line : 0);
}

}  // namespace

std::uint64_t LeiturasXmlExterno() { return leituras; }

TXmlExterno LeXmlExterno(const std::string& texto, TRigorXml rigor, bool semBrancos) {
  ++leituras;
  if (texto.size() > INT_MAX) return Falha(TFalhaXml::MalFormado, "documento XML grande demais");
  xmlInitParser();  // libxml2's one-time set-up; later calls return at once
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!parser) throw std::bad_alloc();
  Leitura leitura;
  parser->_private = &leitura;
  parser->sax->internalSubset = RecusaDoctype;
  const int opcoes =
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (semBrancos ? XML_PARSE_NOBLANKS : 0);
  TDocumentoXml documento(
      xmlCtxtReadMemory(parser.get(), texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, opcoes));
  if (leitura.doctype) return Falha(TFalhaXml::Doctype, kXmlComDoctype);
  if (!documento || !parser->wellFormed) return FalhaDoParser(TFalhaXml::MalFormado, parser.get(), "");
  if (rigor == TRigorXml::Assinatura) {
    const char* codificacao = reinterpret_cast<const char*>(documento->encoding);
    if (codificacao && !IguaisSemCaixa(codificacao, "UTF-8"))
      return Falha(TFalhaXml::Codificacao,
                   std::string("o XML a assinar deve estar em UTF-8 (codificação declarada: ") + codificacao + ")");
    if (!parser->nsWellFormed)
      return FalhaDoParser(TFalhaXml::Namespace, parser.get(), "namespace inválido no XML: ");
  }
  TXmlExterno lido;
  lido.documento = std::move(documento);
  return lido;
}
