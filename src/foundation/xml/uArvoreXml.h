#pragma once
// Reading the answers of SEFAZ (and the documents stored from them) by their
// parsed tree: an element is found by its name, not by a text search, so a
// name inside a comment, a CDATA section, an attribute or another element's
// text is never taken for the element.
//
//   const TXmlLido resposta(documento);      // parsed once
//   if (!resposta.Lido()) ...                // resposta.Falha() says why
//   const std::string cStat = resposta.Valor("cStat");
//   const xmlNode* protocolo = resposta.Elemento("protNFe");
//   const std::string guardado = resposta.TextoDoElemento(protocolo);

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/xml/uXmlExterno.h"

// The first element named `nome` (its own name, whatever its prefix) at or
// below `no`, in document order; null when there is none.
const xmlNode* ElementoXml(const xmlNode* no, const char* nome);

// Every element named `nome` at or below `no`, in document order.
std::vector<const xmlNode*> ElementosXml(const xmlNode* no, const char* nome);

// The text of `elemento` with its character and entity references read
// ("&amp;" is "&"); "" for a null one.
std::string TextoXml(const xmlNode* elemento);

// The value of the attribute `nome` (without a namespace) of `elemento`;
// "" when it has none.
std::string AtributoXml(const xmlNode* elemento, const char* nome);

// A text read as outside XML (uXmlExterno.h, for reading: no DTD, no
// network), kept with the text it was read from. A prefix no element
// declares (a fragment cut from an answer that declared "ns2" on its root)
// is read as part of the name, which the look-ups above see past.
class TXmlLido {
 public:
  explicit TXmlLido(std::string texto);

  // Whether the text was read; when not, Falha() says why and every
  // look-up finds nothing.
  bool Lido() const { return documento_ != nullptr; }
  std::string Falha() const;
  const std::string& Texto() const { return texto_; }

  const xmlNode* Raiz() const;
  // ElementoXml from the root.
  const xmlNode* Elemento(const char* nome) const { return ElementoXml(Raiz(), nome); }
  // TextoXml of Elemento(nome).
  std::string Valor(const char* nome) const { return TextoXml(Elemento(nome)); }

  // The element as it stands in the text read, from its "<" through its end
  // tag, byte for byte (prefixes, quotes, references and signatures as
  // received), to be stored or placed in a document of the system's own;
  // "" for a null one.
  std::string TextoDoElemento(const xmlNode* elemento) const;
  // TextoDoElemento of Elemento(nome).
  std::string TextoDoElemento(const char* nome) const { return TextoDoElemento(Elemento(nome)); }

 private:
  struct TTrecho {
    std::size_t inicio;
    std::size_t fim;
  };

  std::string texto_;
  TXmlExterno lido_;
  xmlDoc* documento_;
  // Where each element of the text lies, in document order.
  std::vector<TTrecho> trechos_;
};
