/*
 * Finds elements in a parsed XML document and gives back their text as it was written, not as
 * libxml2 would serialise it. The free functions search the tree by name, whatever the namespace.
 * TXmlLido keeps the source text beside the tree and, on construction, records where each element
 * starts and ends; the two are matched by the element's place in document order. When that match
 * cannot be relied on, the records are dropped and the accessors fall back to the tree.
 */
#include "foundation/xml/uArvoreXml.h"

#include <libxml/parserInternals.h>

#include <cstring>

namespace {

// The element's own name: a prefix that was declared is held apart by the
// parser; one that was not stays in the name, before the ":".
bool TemNome(const xmlNode* no, const char* nome) {
  if (!no || no->type != XML_ELEMENT_NODE) return false;
  const char* proprio = reinterpret_cast<const char*>(no->name);
  if (!no->ns)
    if (const char* doisPontos = std::strchr(proprio, ':')) proprio = doisPontos + 1;
  return std::strcmp(proprio, nome) == 0;
}

// Depth first, with each child tested before its own descendants, so the result is the first match
// in document order. `no` itself is not tested.
const xmlNode* PrimeiroDescendente(const xmlNode* no, const char* nome) {
  for (const xmlNode* filho = no->children; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE) continue;
    if (TemNome(filho, nome)) return filho;
    if (const xmlNode* achado = PrimeiroDescendente(filho, nome)) return achado;
  }
  return nullptr;
}

// The place of `alvo` among the elements at or below `no`, in document
// order, counted on from `contagem`; true once found.
bool Posicao(const xmlNode* no, const xmlNode* alvo, std::size_t& contagem) {
  // With a root a holding b and d, and c inside b, the places are a 0, b 1, c 2 and d 3. The
  // constructor records spans in this same order, so the place serves as their index.
  if (no == alvo) return true;
  ++contagem;
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE && Posicao(filho, alvo, contagem)) return true;
  return false;
}

std::size_t Elementos(const xmlNode* no) {
  // Counts `no` itself, which must not be null.
  std::size_t total = 1;
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE) total += Elementos(filho);
  return total;
}

std::size_t Depois(const std::string& texto, std::size_t de, const char* fim) {
  const std::size_t achado = texto.find(fim, de);
  // Without a terminator the result is the end of the text, where the caller's next search finds
  // nothing and its loop stops.
  return achado == std::string::npos ? texto.size() : achado + std::strlen(fim);
}

// A character reference's code point, in UTF-8.
void AcrescentaCaractere(std::string& texto, unsigned long codigo) {
  // Eight bytes are ample, since a code point takes at most four in UTF-8. The reference to 233
  // becomes the bytes C3 A9.
  xmlChar bytes[8];
  const int tamanho = xmlCopyCharMultiByte(bytes, static_cast<int>(codigo));
  if (tamanho > 0) texto.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(tamanho));
}

// Text the parser accepted, its references read: only the five predefined
// entities and character references can be there (no DTD is read).
std::string ComReferenciasLidas(const std::string& escrito) {
  std::string texto;
  for (std::size_t i = 0; i < escrito.size();) {
    // An "&" with no ";" after it is copied as it stands.
    const std::size_t fim = escrito[i] == '&' ? escrito.find(';', i) : std::string::npos;
    if (fim == std::string::npos) {
      texto += escrito[i++];
      continue;
    }
    const std::string nome = escrito.substr(i + 1, fim - i - 1);
    // Each reference is read once and its result is not read again, so "&amp;lt;" gives "&lt;" and
    // not "<". Numeric ones come in two bases: "#xE9" is read from its third character in base 16
    // and "#233" from its second in base 10, both giving 233.
    if (nome == "amp") texto += '&';
    else if (nome == "lt") texto += '<';
    else if (nome == "gt") texto += '>';
    else if (nome == "quot") texto += '"';
    else if (nome == "apos") texto += '\'';
    else if (nome.size() > 2 && nome[1] == 'x') AcrescentaCaractere(texto, std::stoul(nome.substr(2), nullptr, 16));
    else if (nome.size() > 1) AcrescentaCaractere(texto, std::stoul(nome.substr(1)));
    i = fim + 1;
  }
  return texto;
}

bool EmUtf8(const xmlDoc* documento) {
  const char* declarada = reinterpret_cast<const char*>(documento->encoding);
  // A document with no recorded encoding counts as UTF-8, the XML default.
  return !declarada || xmlStrcasecmp(documento->encoding, reinterpret_cast<const xmlChar*>("UTF-8")) == 0 ||
         xmlStrcasecmp(documento->encoding, reinterpret_cast<const xmlChar*>("UTF8")) == 0;
}

std::string Serializado(const xmlNode* elemento) {
  xmlBuffer* buffer = xmlBufferCreate();
  // The two zeros are indentation level and formatting; with formatting off, libxml2 adds no
  // whitespace of its own to the content.
  xmlNodeDump(buffer, elemento->doc, const_cast<xmlNode*>(elemento), 0, 0);
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return r;
}

}  // namespace

const xmlNode* ElementoXml(const xmlNode* no, const char* nome) {
  if (!no) return nullptr;
  // The starting element can itself be the answer, before anything below it.
  return TemNome(no, nome) ? no : PrimeiroDescendente(no, nome);
}

std::vector<const xmlNode*> ElementosXml(const xmlNode* no, const char* nome) {
  std::vector<const xmlNode*> achados;
  if (!no) return achados;
  if (TemNome(no, nome)) achados.push_back(no);
  // The search continues below an element that matched, so nested elements of the same name are
  // all returned, in document order. The pointers belong to the document and are valid only while
  // it lives.
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE)
      for (const xmlNode* achado : ElementosXml(filho, nome)) achados.push_back(achado);
  return achados;
}

std::string AtributoXml(const xmlNode* elemento, const char* nome) {
  if (!elemento || elemento->type != XML_ELEMENT_NODE) return {};
  // Only attributes without a namespace are found. A missing attribute and an empty one both give
  // the empty text.
  xmlChar* valor = xmlGetNoNsProp(elemento, reinterpret_cast<const xmlChar*>(nome));
  std::string r = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return r;
}

// Members are initialised in the order the class declares them, so `texto_`, `lido_` and
// `documento_` must stay declared in that order: each one is built from the one before.
TXmlLido::TXmlLido(std::string texto, std::size_t maximoNos)
    : texto_(std::move(texto)),
      lido_(LeXmlExterno(texto_, TRigorXml::Leitura, false, maximoNos)),
      documento_(lido_.documento.get()) {
  if (!documento_) return;
  // The text was read whole, so it is well-formed: its tags are found by
  // stepping over comments, CDATA sections, processing instructions and
  // quoted attribute values, in the order of the tree's elements.
  std::vector<std::size_t> abertos;
  // Holds the indices, not the addresses, of elements still waiting for their end tag, since
  // `trechos_` may move in memory as it grows. Each branch leaves `i` just past the construct it
  // read. Comments, CDATA and instructions are recognised before tags, so that a "<" inside them
  // is not taken for an element.
  for (std::size_t i = texto_.find('<'); i != std::string::npos; i = texto_.find('<', i)) {
    if (texto_.compare(i, 4, "<!--") == 0) {
      i = Depois(texto_, i + 4, "-->");
    } else if (texto_.compare(i, 9, "<![CDATA[") == 0) {
      i = Depois(texto_, i + 9, "]]>");
    } else if (texto_.compare(i, 2, "<?") == 0) {
      i = Depois(texto_, i + 2, "?>");
    } else if (texto_.compare(i, 2, "</") == 0) {
      if (abertos.empty()) break;
      // The last element opened is the one this end tag closes. Its content stops where the tag
      // begins, and the element itself stops after the tag's ">".
      trechos_[abertos.back()].fimConteudo = i;
      i = Depois(texto_, i + 2, ">");
      trechos_[abertos.back()].fim = i;
      abertos.pop_back();
    } else {
      std::size_t j = i + 1;
      // `aspa` holds the quote character now open, or 0 outside quotes. A ">" in an attribute
      // value therefore does not end the tag, nor does an apostrophe end a value in double quotes.
      for (char aspa = 0; j < texto_.size() && (aspa || texto_[j] != '>'); ++j)
        if (aspa ? texto_[j] == aspa : (texto_[j] == '"' || texto_[j] == '\'')) aspa = aspa ? 0 : texto_[j];
      if (j == texto_.size()) break;
      const bool vazio = texto_[j - 1] == '/';
      // The content starts empty, right after the tag, which is already final for an empty
      // element; the end tag corrects the others. If a three-character start tag at 0 is followed
      // by a four-character empty element and the end tag, the outer content runs from 3 to 7.
      trechos_.push_back({i, j + 1, j + 1, j + 1});
      if (!vazio) abertos.push_back(trechos_.size() - 1);
      i = j + 1;
    }
  }
  // A text not in UTF-8 (or whose tags were not all found) is not cut: its
  // elements are serialised and their texts taken from the tree, in UTF-8.
  if (!abertos.empty() || trechos_.size() != Elementos(Raiz()) || !EmUtf8(documento_)) trechos_.clear();
}

std::string TXmlLido::Falha() const {
  // Empty means the text was read. A failure always gives some text, even when the parser left no
  // message.
  if (documento_) return {};
  return lido_.mensagem.empty() ? "XML mal formado" : lido_.mensagem;
}

const xmlNode* TXmlLido::Raiz() const { return documento_ ? xmlDocGetRootElement(documento_) : nullptr; }

const TXmlLido::TTrecho* TXmlLido::TrechoDe(const xmlNode* elemento) const {
  std::size_t posicao = 0;
  // The empty test comes first, so the walk never starts from a null root. Each lookup walks the
  // tree from the top, so its cost grows with the element's place in the document.
  if (trechos_.empty() || !Posicao(Raiz(), elemento, posicao) || posicao >= trechos_.size()) return nullptr;
  return &trechos_[posicao];
}

std::string TXmlLido::TextoDe(const xmlNode* elemento) const {
  if (!elemento) return {};
  if (const TTrecho* trecho = TrechoDe(elemento)) {
    const std::string escrito = texto_.substr(trecho->inicioConteudo, trecho->fimConteudo - trecho->inicioConteudo);
    // Without "<" the content is plain text and only its references need reading.
    if (escrito.find('<') == std::string::npos) return ComReferenciasLidas(escrito);
  }
  // Markup inside (child elements, CDATA, comments): the tree's text.
  xmlChar* texto = xmlNodeGetContent(elemento);
  std::string r = texto ? reinterpret_cast<const char*>(texto) : "";
  xmlFree(texto);
  return r;
}

std::optional<TXmlLido::TLugar> TXmlLido::LugarDe(const xmlNode* elemento) const {
  // The offsets count bytes in `texto_`. There is no answer when the spans were dropped, as the
  // tree alone cannot tell where an element was written.
  const TTrecho* trecho = elemento ? TrechoDe(elemento) : nullptr;
  if (!trecho) return std::nullopt;
  return TLugar{trecho->inicio, trecho->inicioConteudo, trecho->fimConteudo};
}

std::string TXmlLido::ConteudoDoElemento(const xmlNode* elemento) const {
  if (!elemento) return {};
  // Unlike TextoDe, this keeps references unread and markup in place, exactly as in the source.
  if (const TTrecho* trecho = TrechoDe(elemento))
    return texto_.substr(trecho->inicioConteudo, trecho->fimConteudo - trecho->inicioConteudo);
  std::string conteudo;
  for (const xmlNode* filho = elemento->children; filho; filho = filho->next) conteudo += Serializado(filho);
  return conteudo;
}

std::string TXmlLido::TextoDoElemento(const xmlNode* elemento) const {
  if (!elemento) return {};
  // Cutting from the source preserves quotes, spacing and attribute order, which serialising might
  // change.
  if (const TTrecho* trecho = TrechoDe(elemento)) return texto_.substr(trecho->inicio, trecho->fim - trecho->inicio);
  return Serializado(elemento);
}

std::string TXmlLido::TextoDoElementoSemPrefixo(const xmlNode* elemento) const {
  std::string texto = TextoDoElemento(elemento);
  if (!elemento) return texto;
  // A declared prefix is held apart by the parser; an undeclared one stays
  // in the name.
  const char* nome = reinterpret_cast<const char*>(elemento->name);
  const char* doisPontos = std::strchr(nome, ':');
  // Without a namespace, the prefix is whatever stands before the ":" in the name; with neither,
  // there is nothing to remove.
  const std::string prefixo = elemento->ns && elemento->ns->prefix
                                  ? reinterpret_cast<const char*>(elemento->ns->prefix)
                                  : (!elemento->ns && doisPontos ? std::string(nome, doisPontos) : "");
  if (prefixo.empty()) return texto;
  for (const std::string& tag : {"<" + prefixo + ":", "</" + prefixo + ":"}) {
    // Cuts the prefix and its colon from the pattern: for the prefix ns, "<ns:" becomes "<" and
    // "</ns:" becomes "</". Descendants with the same prefix lose it too, while namespace
    // declarations and prefixed attributes stay as written.
    const std::string semPrefixo = tag.substr(0, tag.size() - prefixo.size() - 1);
    for (std::size_t p = texto.find(tag); p != std::string::npos; p = texto.find(tag, p))
      texto.replace(p, tag.size(), semPrefixo);
  }
  return texto;
}
