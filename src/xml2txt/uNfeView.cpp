/*
 * Reads a libxml2 tree by paths of child names and hands back node pointers or text. Each path
 * goes through Desce, which takes one step per name with Filho; Lista and Texto first cut off the
 * last step with SeparaUltimo, because it may match several elements or name an attribute. The
 * node pointers belong to the tree held through FDocumento and are of no use once that document is
 * gone.
 */
#include "xml2txt/uNfeView.h"

#include <libxml/tree.h>

#include <cstring>
#include <string_view>

namespace xml2txt {

namespace {

bool NoNamespaceDaNfe(const xmlNode* elemento) {
  return elemento->ns == nullptr || elemento->ns->href == nullptr ||
         std::strcmp(reinterpret_cast<const char*>(elemento->ns->href), nfedom::kNFeNamespace) == 0;
}

bool Nomeado(const xmlNode* no, std::string_view nome) {
  if (no->type != XML_ELEMENT_NODE) return false;
  const char* proprio = reinterpret_cast<const char*>(no->name);
  // `nome` is a slice of a path with no terminator of its own, so its length bounds the
  // comparison; the check for '\0' right after it keeps "CNPJ" from matching a longer name that
  // begins the same.
  return std::strncmp(proprio, nome.data(), nome.size()) == 0 && proprio[nome.size()] == '\0' &&
         NoNamespaceDaNfe(no);
}

const xmlNode* Filho(const xmlNode* pai, std::string_view nome) {
  if (pai == nullptr) return nullptr;
  for (const xmlNode* filho = pai->children; filho != nullptr; filho = filho->next)
    if (Nomeado(filho, nome)) return filho;
  return nullptr;
}

// Splits "a/b/c" into the holder path "a/b" and the last step "c".
void SeparaUltimo(std::string_view caminho, std::string_view& holder, std::string_view& ultimo) {
  const auto barra = caminho.rfind('/');
  // "prod/comb/CIDE" gives holder "prod/comb" and last step "CIDE"; "prod" alone gives an empty
  // holder, which Desce answers with the base itself.
  holder = barra == std::string_view::npos ? std::string_view() : caminho.substr(0, barra);
  ultimo = barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
}

// The element at `caminho` below `base`; null when a step is absent.
const xmlNode* Desce(const xmlNode* base, std::string_view caminho) {
  const xmlNode* atual = base;
  while (atual != nullptr && !caminho.empty()) {
    const auto barra = caminho.find('/');
    // Without a further "/", `barra` is npos and substr takes the whole rest. Among siblings of
    // the same name the first is followed, with no way back to a later one.
    atual = Filho(atual, caminho.substr(0, barra));
    caminho = barra == std::string_view::npos ? std::string_view() : caminho.substr(barra + 1);
  }
  return atual;
}

std::string TextoDoElemento(const xmlNode* elemento) {
  std::string texto;
  // Only direct text counts: the text of child elements is left out, and a value split by a
  // comment is joined again.
  for (const xmlNode* filho = elemento->children; filho != nullptr; filho = filho->next)
    if ((filho->type == XML_TEXT_NODE || filho->type == XML_CDATA_SECTION_NODE) && filho->content != nullptr)
      texto += reinterpret_cast<const char*>(filho->content);
  return texto;
}

std::string Atributo(const xmlNode* elemento, std::string_view nome) {
  for (const xmlAttr* atributo = elemento->properties; atributo != nullptr; atributo = atributo->next) {
    if (nome != reinterpret_cast<const char*>(atributo->name)) continue;
    std::string texto;
    for (const xmlNode* filho = atributo->children; filho != nullptr; filho = filho->next)
      if (filho->content != nullptr) texto += reinterpret_cast<const char*>(filho->content);
    return texto;
  }
  return "";
}

}  // namespace

NfeView::NfeView(nfedom::DocumentPtr documento) : FDocumento(std::move(documento)) {}

NfeView::No NfeView::Raiz() const { return xmlDocGetRootElement(FDocumento->Raw()); }

NfeView::No NfeView::Elemento(No base, const std::string& caminho) const { return Desce(base, caminho); }

std::vector<NfeView::No> NfeView::Lista(No base, const std::string& caminho) const {
  std::string_view holder, ultimo;
  SeparaUltimo(caminho, holder, ultimo);
  const xmlNode* pai = Desce(base, holder);
  std::vector<No> itens;
  if (pai == nullptr) return itens;
  for (const xmlNode* filho = pai->children; filho != nullptr; filho = filho->next)
    if (Nomeado(filho, ultimo)) itens.push_back(filho);
  return itens;
}

std::string NfeView::Texto(No base, const std::string& caminho) const {
  // Needs its own case: split, an empty path has an empty last step, which no element matches, and
  // `base` would read as "".
  if (caminho.empty()) return base == nullptr ? "" : TextoDoElemento(base);
  std::string_view holder, ultimo;
  SeparaUltimo(caminho, holder, ultimo);
  const xmlNode* pai = Desce(base, holder);
  if (pai == nullptr) return "";
  if (!ultimo.empty() && ultimo.front() == '@') return Atributo(pai, ultimo.substr(1));
  const xmlNode* elemento = Filho(pai, ultimo);
  return elemento == nullptr ? "" : TextoDoElemento(elemento);
}

bool NfeView::NfeAutorizada() const {
  const xmlNode* raiz = xmlDocGetRootElement(FDocumento->Raw());
  // Stricter than the path steps: a root without a namespace is refused, while child elements
  // without one are still seen.
  if (raiz == nullptr || raiz->ns == nullptr || raiz->ns->href == nullptr) return false;
  if (std::strcmp(reinterpret_cast<const char*>(raiz->name), "nfeProc") != 0 ||
      std::strcmp(reinterpret_cast<const char*>(raiz->ns->href), nfedom::kNFeNamespace) != 0)
    return false;
  return Elemento(raiz, "NFe/infNFe") != nullptr;
}

}  // namespace xml2txt
