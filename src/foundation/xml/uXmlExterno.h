#pragma once
// Reading XML that comes from outside the system: documents received from
// other issuers, files the operator picks, documents handed in to be signed.
// Nothing is fetched from the network and no DTD is read: a document with a
// DOCTYPE is refused where the DOCTYPE starts, before any of its
// declarations is read, so no entity is ever expanded and no attribute gets
// a default value or becomes an ID behind the text's back. There is no
// recovery: a text that is not well-formed is refused.
//
// A reader may bound the tree: past `maximoNos` nodes (elements, their
// attributes and namespace declarations, texts, comments, CDATA sections
// and processing instructions, counted as the tree would hold them) the
// reading stops and the text is refused, so a compact text of millions of
// empty elements never becomes a tree of gigabytes.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/texto/uLiberaCom.h"

using TDocumentoXml = std::unique_ptr<xmlDoc, TLiberaCom<xmlFreeDoc>>;

// What the text is read for.
enum class TRigorXml {
  Leitura,    // its declared encoding is honoured
  Assinatura  // also: UTF-8 only (declared or not), and namespace errors refused
};

enum class TFalhaXml { Nenhuma, Doctype, MalFormado, Codificacao, Namespace, NosDemais };

// The refusal of a document with a DOCTYPE, as every reader reports it.
inline constexpr const char* kXmlComDoctype = "XML com declaração DOCTYPE não é aceito";

struct TXmlExterno {
  TDocumentoXml documento;  // null when refused
  TFalhaXml falha = TFalhaXml::Nenhuma;
  std::string mensagem;     // why (Portuguese, or the parser's own text); may be empty
  int linha = 0;            // the parser's line of a MalFormado or Namespace failure
};

// No bound on the nodes of the tree.
inline constexpr std::size_t kSemLimiteDeNos = 0;

// Reads `texto`; `semBrancos` drops the text nodes made of blanks only;
// `maximoNos` bounds the tree (kSemLimiteDeNos: no bound).
// The refusals' texts:
//   Doctype      kXmlComDoctype
//   MalFormado   the parser's message ("" when it gave none)
//   Codificacao  "o XML a assinar deve estar em UTF-8 (codificação declarada: " + name + ")"
//   Namespace    "namespace inválido no XML: " + the parser's message
//   NosDemais    "XML com mais de " + maximoNos (as 100.000) + " nós (elementos, atributos e textos)"
TXmlExterno LeXmlExterno(const std::string& texto, TRigorXml rigor, bool semBrancos = false,
                         std::size_t maximoNos = kSemLimiteDeNos);
