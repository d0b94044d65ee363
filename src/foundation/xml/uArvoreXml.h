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
//   const std::string cStatProtocolo = resposta.Valor(protocolo, "cStat");
//   const std::string guardado = resposta.TextoDoElemento(protocolo);

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/xml/uXmlExterno.h"

// The first element named `nome` (its own name, whatever its prefix) at or
// below `no`, in document order; null when there is none.
const xmlNode* ElementoXml(const xmlNode* no, const char* nome);

// Every element named `nome` at or below `no`, in document order.
std::vector<const xmlNode*> ElementosXml(const xmlNode* no, const char* nome);

// The value of the attribute `nome` (without a namespace) of `elemento`;
// "" when it has none.
std::string AtributoXml(const xmlNode* elemento, const char* nome);

// A text read as outside XML (uXmlExterno.h, for reading: no DTD, no
// network), kept with the text it was read from. A prefix no element
// declares (a fragment cut from an answer that declared "ns2" on its root)
// is read as part of the name, which the look-ups above see past.
// `maximoNos` bounds the tree (LeXmlExterno): past it the text is not read.
class TXmlLido {
 public:
  explicit TXmlLido(std::string texto, std::size_t maximoNos = kSemLimiteDeNos);

  // Whether the text was read; when not, Falha() says why and every
  // look-up finds nothing.
  bool Lido() const { return documento_ != nullptr; }
  std::string Falha() const;
  TFalhaXml FalhaXml() const { return lido_.falha; }
  const std::string& Texto() const { return texto_; }

  const xmlNode* Raiz() const;
  // ElementoXml from the root.
  const xmlNode* Elemento(const char* nome) const { return ElementoXml(Raiz(), nome); }

  // The text of `elemento` as written, its character and entity references
  // read ("&amp;" is "&") and its line ends kept as they came (the parser
  // alone would make a CR LF one LF); "" for a null one.
  std::string TextoDe(const xmlNode* elemento) const;
  // TextoDe the first element `nome` at or below `dentro` (ElementoXml).
  std::string Valor(const xmlNode* dentro, const char* nome) const { return TextoDe(ElementoXml(dentro, nome)); }
  std::string Valor(const char* nome) const { return Valor(Raiz(), nome); }

  // The element as it stands in the text read, from its "<" through its end
  // tag, byte for byte (prefixes, quotes, references and signatures as
  // received), to be stored or placed in a document of the system's own;
  // "" for a null one.
  std::string TextoDoElemento(const xmlNode* elemento) const;
  // TextoDoElemento of Elemento(nome).
  std::string TextoDoElemento(const char* nome) const { return TextoDoElemento(Elemento(nome)); }
  // TextoDoElemento without the element's own prefix on its tags and on
  // those of the elements inside it ("<ns2:protNFe>" is "<protNFe>"): an
  // element of an answer that bound the NF-e namespace to a prefix on its
  // root, written to stand inside a document of the system's own that
  // declares that namespace as its default (nfeProc, procEventoNFe).
  std::string TextoDoElementoSemPrefixo(const xmlNode* elemento) const;
  std::string TextoDoElementoSemPrefixo(const char* nome) const { return TextoDoElementoSemPrefixo(Elemento(nome)); }
  // What lies between the element's start and end tags, byte for byte; ""
  // for a null or an empty one.
  std::string ConteudoDoElemento(const xmlNode* elemento) const;
  // Where the element lies in the text read: its start tag from `inicio` to
  // `inicioConteudo`, its content from there to `fimConteudo`; none for a
  // null one, or when the text was not cut (not UTF-8).
  struct TLugar {
    std::size_t inicio, inicioConteudo, fimConteudo;
  };
  std::optional<TLugar> LugarDe(const xmlNode* elemento) const;

 private:
  // An element's place in the text: from its "<" to past its end tag, and
  // its content, between its start tag and its end tag.
  struct TTrecho {
    std::size_t inicio;
    std::size_t fim;
    std::size_t inicioConteudo;
    std::size_t fimConteudo;
  };

  const TTrecho* TrechoDe(const xmlNode* elemento) const;

  std::string texto_;
  TXmlExterno lido_;
  xmlDoc* documento_;
  // Where each element of the text lies, in document order.
  std::vector<TTrecho> trechos_;
};
