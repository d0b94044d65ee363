/*
 * Parses XML text held in memory into a libxml2 tree, or returns a refusal with its kind, message
 * and line. LeXmlExterno puts its own handlers in the parser's SAX table and hangs a Leitura on
 * the parser context, so that a handler can leave a flag there and stop the parse midway. Under a
 * node bound, each counting handler asks Cabem first and then passes the event to the tree
 * builder's saved handler. The flags are tested before the parser's own result, and the Assinatura
 * rigour adds its checks last.
 */
#include "foundation/xml/uXmlExterno.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdint>

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"

namespace {

struct Leitura {
  bool doctype = false;
  // The bound on the tree's nodes (kSemLimiteDeNos: none), the nodes so
  // far, and whether the bound stopped the reading.
  std::size_t maximoNos = kSemLimiteDeNos;
  std::size_t nos = 0;
  bool nosDemais = false;
  // The tree builder's own handlers, each called once its node is counted.
  xmlSAXHandler construtor{};
};

Leitura& LeituraDe(void* contexto) {
  return *static_cast<Leitura*>(static_cast<xmlParserCtxtPtr>(contexto)->_private);
}

// SAX2 start of a DOCTYPE: the reading stops here.
void RecusaDoctype(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
  // The flag is what tells this stop from a malformed text once the parser has returned.
  LeituraDe(contexto).doctype = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto));
}

// Whether `quantos` more nodes fit the bound; when not, the reading stops
// before the tree holds them.
bool Cabem(void* contexto, std::size_t quantos) {
  // The count grows before the test, and a total equal to the bound still fits. With a bound of 10
  // and 9 nodes so far, an element with one attribute adds 3, and 12 stops the reading.
  Leitura& leitura = LeituraDe(contexto);
  leitura.nos += quantos;
  if (leitura.maximoNos == kSemLimiteDeNos || leitura.nos <= leitura.maximoNos) return true;
  leitura.nosDemais = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto));
  return false;
}

// An element, each attribute with its text and each namespace it declares.
void ContaElemento(void* contexto, const xmlChar* nome, const xmlChar* prefixo, const xmlChar* uri, int namespaces,
                   const xmlChar** declaracoes, int atributos, int padrao, const xmlChar** valores) {
  // An attribute costs two, its own node and its text: one namespace declaration and two
  // attributes make 1 + 1 + 4 = 6.
  if (Cabem(contexto, 1 + static_cast<std::size_t>(namespaces) + 2 * static_cast<std::size_t>(atributos)))
    LeituraDe(contexto).construtor.startElementNs(contexto, nome, prefixo, uri, namespaces, declaracoes, atributos,
                                                  padrao, valores);
}

// Characters that follow a text node join it; any others start one.
void ContaTexto(void* contexto, const xmlChar* texto, int tamanho) {
  // The parser may deliver one run of text in several calls. Only the call that starts the node
  // costs one, so the count does not depend on how the run was split. After a comment or a CDATA
  // section the next text is a new node.
  const xmlNode* pai = static_cast<xmlParserCtxtPtr>(contexto)->node;
  const bool novo = !pai || !pai->last || pai->last->type != XML_TEXT_NODE;
  if (Cabem(contexto, novo ? 1 : 0)) LeituraDe(contexto).construtor.characters(contexto, texto, tamanho);
}

void ContaCdata(void* contexto, const xmlChar* texto, int tamanho) {
  if (Cabem(contexto, 1)) LeituraDe(contexto).construtor.cdataBlock(contexto, texto, tamanho);
}

void ContaComentario(void* contexto, const xmlChar* texto) {
  if (Cabem(contexto, 1)) LeituraDe(contexto).construtor.comment(contexto, texto);
}

void ContaInstrucao(void* contexto, const xmlChar* alvo, const xmlChar* dados) {
  if (Cabem(contexto, 1)) LeituraDe(contexto).construtor.processingInstruction(contexto, alvo, dados);
}

// The document stays null, which is how a caller recognises a refusal.
TXmlExterno Falha(TFalhaXml falha, std::string mensagem, int linha = 0) {
  TXmlExterno recusa;
  recusa.falha = falha;
  recusa.mensagem = std::move(mensagem);
  recusa.linha = linha;
  return recusa;
}

// Must run while the parser lives, since the error belongs to it; the text is copied out. The
// message's closing line breaks are cut, and without a recorded error the line is 0.
TXmlExterno FalhaDoParser(TFalhaXml falha, xmlParserCtxtPtr parser, const std::string& prefixo) {
  const xmlError* erro = xmlCtxtGetLastError(parser);
  std::string texto = erro && erro->message ? erro->message : "";
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return Falha(falha, texto.empty() && prefixo.empty() ? texto : prefixo + texto, erro ? erro->line : 0);
}

}  // namespace

TXmlExterno LeXmlExterno(const std::string& texto, TRigorXml rigor, bool semBrancos, std::size_t maximoNos) {
  // The parser takes the size as an int, so the cast further down needs this limit.
  if (texto.size() > INT_MAX) return Falha(TFalhaXml::MalFormado, "documento XML grande demais");
  xmlInitParser();  // libxml2's one-time set-up; later calls return at once
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
  // Lack of memory is thrown, not reported as a refusal of the text.
  if (!parser) throw std::bad_alloc();
  Leitura leitura;
  // The handlers receive only the parser context, so LeituraDe finds this object through it. It
  // must be set before the parse starts.
  parser->_private = &leitura;
  parser->sax->internalSubset = RecusaDoctype;
  if (maximoNos != kSemLimiteDeNos) {
    leitura.maximoNos = maximoNos;
    // Saved before the handlers below are replaced; a later copy would hold the counting handlers,
    // which would then call themselves without end.
    leitura.construtor = *parser->sax;
    parser->sax->startElementNs = ContaElemento;
    parser->sax->characters = ContaTexto;
    // The parser tells blanks apart only when their handler is another.
    if (leitura.construtor.ignorableWhitespace == leitura.construtor.characters)
      parser->sax->ignorableWhitespace = ContaTexto;
    parser->sax->cdataBlock = ContaCdata;
    parser->sax->comment = ContaComentario;
    parser->sax->processingInstruction = ContaInstrucao;
  }
  // Errors and warnings are not printed, but the last one stays in the context, where
  // FalhaDoParser reads it.
  const int opcoes =
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (semBrancos ? XML_PARSE_NOBLANKS : 0);
  TDocumentoXml documento(
      xmlCtxtReadMemory(parser.get(), texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, opcoes));
  // Both flags come before the test of the document: a reading stopped on purpose has to be
  // reported by its own reason, whatever the parser returned for the part it read.
  if (leitura.doctype) return Falha(TFalhaXml::Doctype, kXmlComDoctype);
  if (leitura.nosDemais)
    return Falha(TFalhaXml::NosDemais,
                 "XML com mais de " + FormataMilhar(static_cast<std::int64_t>(maximoNos)) +
                     " nós (elementos, atributos e textos)");
  if (!documento || !parser->wellFormed) return FalhaDoParser(TFalhaXml::MalFormado, parser.get(), "");
  if (rigor == TRigorXml::Assinatura) {
    // Null when no encoding was recorded for the document, which passes. "utf-8" passes too, while
    // "ISO-8859-1" is refused.
    const char* codificacao = reinterpret_cast<const char*>(documento->encoding);
    if (codificacao && !IguaisSemCaixa(codificacao, "UTF-8"))
      return Falha(TFalhaXml::Codificacao,
                   std::string("o XML a assinar deve estar em UTF-8 (codificação declarada: ") + codificacao + ")");
    // A namespace error, such as a prefix never declared, leaves the document well-formed, so the
    // test above lets it through.
    if (!parser->nsWellFormed)
      return FalhaDoParser(TFalhaXml::Namespace, parser.get(), "namespace inválido no XML: ");
  }
  TXmlExterno lido;
  lido.documento = std::move(documento);
  return lido;
}
