#include "foundation/xml/uArvoreXml.h"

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
  if (no == alvo) return true;
  ++contagem;
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE && Posicao(filho, alvo, contagem)) return true;
  return false;
}

std::size_t Elementos(const xmlNode* no) {
  std::size_t total = 1;
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE) total += Elementos(filho);
  return total;
}

std::size_t Depois(const std::string& texto, std::size_t de, const char* fim) {
  const std::size_t achado = texto.find(fim, de);
  return achado == std::string::npos ? texto.size() : achado + std::strlen(fim);
}

std::string Serializado(const xmlNode* elemento) {
  xmlBuffer* buffer = xmlBufferCreate();
  xmlNodeDump(buffer, elemento->doc, const_cast<xmlNode*>(elemento), 0, 0);
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return r;
}

}  // namespace

const xmlNode* ElementoXml(const xmlNode* no, const char* nome) {
  if (!no) return nullptr;
  return TemNome(no, nome) ? no : PrimeiroDescendente(no, nome);
}

std::vector<const xmlNode*> ElementosXml(const xmlNode* no, const char* nome) {
  std::vector<const xmlNode*> achados;
  if (!no) return achados;
  if (TemNome(no, nome)) achados.push_back(no);
  for (const xmlNode* filho = no->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE)
      for (const xmlNode* achado : ElementosXml(filho, nome)) achados.push_back(achado);
  return achados;
}

std::string TextoXml(const xmlNode* elemento) {
  if (!elemento) return {};
  xmlChar* texto = xmlNodeGetContent(elemento);
  std::string r = texto ? reinterpret_cast<const char*>(texto) : "";
  xmlFree(texto);
  return r;
}

std::string AtributoXml(const xmlNode* elemento, const char* nome) {
  if (!elemento || elemento->type != XML_ELEMENT_NODE) return {};
  xmlChar* valor = xmlGetNoNsProp(elemento, reinterpret_cast<const xmlChar*>(nome));
  std::string r = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return r;
}

TXmlLido::TXmlLido(std::string texto)
    : texto_(std::move(texto)), lido_(LeXmlExterno(texto_, TRigorXml::Leitura)), documento_(lido_.documento.get()) {
  if (!documento_) return;
  // The text was read whole, so it is well-formed: its tags are found by
  // stepping over comments, CDATA sections, processing instructions and
  // quoted attribute values, in the order of the tree's elements.
  std::vector<std::size_t> abertos;
  for (std::size_t i = texto_.find('<'); i != std::string::npos; i = texto_.find('<', i)) {
    if (texto_.compare(i, 4, "<!--") == 0) {
      i = Depois(texto_, i + 4, "-->");
    } else if (texto_.compare(i, 9, "<![CDATA[") == 0) {
      i = Depois(texto_, i + 9, "]]>");
    } else if (texto_.compare(i, 2, "<?") == 0) {
      i = Depois(texto_, i + 2, "?>");
    } else if (texto_.compare(i, 2, "</") == 0) {
      i = Depois(texto_, i + 2, ">");
      if (abertos.empty()) break;
      trechos_[abertos.back()].fim = i;
      abertos.pop_back();
    } else {
      std::size_t j = i + 1;
      for (char aspa = 0; j < texto_.size() && (aspa || texto_[j] != '>'); ++j)
        if (aspa ? texto_[j] == aspa : (texto_[j] == '"' || texto_[j] == '\'')) aspa = aspa ? 0 : texto_[j];
      if (j == texto_.size()) break;
      const bool vazio = texto_[j - 1] == '/';
      trechos_.push_back({i, j + 1});
      if (!vazio) abertos.push_back(trechos_.size() - 1);
      i = j + 1;
    }
  }
  // A text the steps above read otherwise than the parser (an encoding that
  // is not a superset of ASCII) is not cut: its elements are serialised.
  if (!abertos.empty() || trechos_.size() != Elementos(Raiz())) trechos_.clear();
}

std::string TXmlLido::Falha() const {
  if (documento_) return {};
  return lido_.mensagem.empty() ? "XML mal formado" : lido_.mensagem;
}

const xmlNode* TXmlLido::Raiz() const { return documento_ ? xmlDocGetRootElement(documento_) : nullptr; }

std::string TXmlLido::TextoDoElemento(const xmlNode* elemento) const {
  if (!elemento) return {};
  std::size_t posicao = 0;
  if (!trechos_.empty() && Posicao(Raiz(), elemento, posicao) && posicao < trechos_.size()) {
    const TTrecho& trecho = trechos_[posicao];
    return texto_.substr(trecho.inicio, trecho.fim - trecho.inicio);
  }
  return Serializado(elemento);
}
