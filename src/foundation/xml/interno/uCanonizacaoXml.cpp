#include "foundation/xml/interno/uCanonizacaoXml.h"

#include <libxml/xmlIO.h>
#include <openssl/err.h>

#include <memory>

namespace {

// The part of the document a canonical form covers: the subtree of `apice`
// without the subtree of `excluido`. Attributes and namespace nodes go with
// the element they belong to.
struct Subconjunto {
  const xmlNode* apice;
  const xmlNode* excluido;
  bool comentarios;
};

int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* subconjunto = static_cast<const Subconjunto*>(dados);
  if (no->type == XML_COMMENT_NODE && !subconjunto->comentarios) return 0;
  const xmlNode* atual = no->type == XML_NAMESPACE_DECL ? pai : no;
  bool dentro = false;
  for (; atual; atual = atual->parent) {
    if (atual == subconjunto->excluido) return 0;
    if (atual == subconjunto->apice) dentro = true;
  }
  return dentro ? 1 : 0;
}

// The canonical form of a subset, handed to `escreve` as it is written.
template <class Escreve>
void Canoniza(xmlDocPtr doc, const Subconjunto& subconjunto, const TCanonizacao& c14n, Escreve& escreve) {
  const auto repassa = [](void* contexto, const char* bytes, int tamanho) {
    return (*static_cast<Escreve*>(contexto))(bytes, tamanho) ? tamanho : -1;
  };
  std::vector<xmlChar*> prefixos;
  for (const std::string& prefixo : c14n.prefixosInclusivos)
    prefixos.push_back(const_cast<xmlChar*>(reinterpret_cast<const xmlChar*>(prefixo.c_str())));
  prefixos.push_back(nullptr);
  xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(repassa, nullptr, &escreve, nullptr);
  if (!saida) throw FalhaCalculoAssinatura("falha ao canonizar o documento");
  const int escrito =
      xmlC14NExecute(doc, Visivel, const_cast<Subconjunto*>(&subconjunto), c14n.modo,
                     c14n.modo == XML_C14N_EXCLUSIVE_1_0 ? prefixos.data() : nullptr, subconjunto.comentarios ? 1 : 0,
                     saida);
  if (xmlOutputBufferClose(saida) < 0 || escrito < 0) throw FalhaCalculoAssinatura("falha ao canonizar o documento");
}

// While it lives, the document shows only the way from its top down to
// `alvo`: every ancestor holds the next one as its only child. Canonical XML
// walks the whole tree even when one small subtree is visible, and what lies
// beside the ancestors changes nothing in that subtree's form (namespaces and
// xml: attributes come from the ancestors themselves).
class SoOCaminhoAte {
 public:
  explicit SoOCaminhoAte(xmlNodePtr alvo) {
    for (xmlNodePtr no = alvo; no->parent; no = no->parent) {
      niveis_.push_back({no, no->parent->children, no->parent->last, no->prev, no->next});
      no->parent->children = no->parent->last = no;
      no->prev = no->next = nullptr;
    }
  }
  ~SoOCaminhoAte() {
    for (auto nivel = niveis_.rbegin(); nivel != niveis_.rend(); ++nivel) {
      nivel->no->parent->children = nivel->primeiro;
      nivel->no->parent->last = nivel->ultimo;
      nivel->no->prev = nivel->anterior;
      nivel->no->next = nivel->proximo;
    }
  }
  SoOCaminhoAte(const SoOCaminhoAte&) = delete;
  SoOCaminhoAte& operator=(const SoOCaminhoAte&) = delete;

 private:
  struct Nivel {
    xmlNodePtr no, primeiro, ultimo, anterior, proximo;
  };
  std::vector<Nivel> niveis_;
};

using ContextoResumo = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::optional<TCanonizacao> CanonizacaoDoAlgoritmo(std::string_view algoritmo) {
  struct Algoritmo {
    std::string_view uri;
    xmlC14NMode modo;
    bool comentarios;
  };
  static constexpr Algoritmo kAlgoritmos[] = {
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", XML_C14N_1_0, false},
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", XML_C14N_1_0, true},
      {"http://www.w3.org/2006/12/xml-c14n11", XML_C14N_1_1, false},
      {"http://www.w3.org/2006/12/xml-c14n11#WithComments", XML_C14N_1_1, true},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", XML_C14N_EXCLUSIVE_1_0, false},
      {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", XML_C14N_EXCLUSIVE_1_0, true},
  };
  for (const Algoritmo& conhecido : kAlgoritmos) {
    if (conhecido.uri != algoritmo) continue;
    TCanonizacao c14n;
    c14n.modo = conhecido.modo;
    c14n.comentarios = conhecido.comentarios;
    return c14n;
  }
  return std::nullopt;
}

std::string ResumoCanonico(xmlDocPtr doc, const xmlNode* apice, const xmlNode* excluido, const TCanonizacao& c14n,
                           const EVP_MD* md) {
  ContextoResumo contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!contexto || EVP_DigestInit_ex(contexto.get(), md, nullptr) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular o resumo: " + ErroOpenSsl());
  auto escreve = [&](const char* bytes, int tamanho) {
    return EVP_DigestUpdate(contexto.get(), bytes, static_cast<size_t>(tamanho)) == 1;
  };
  Canoniza(doc, {apice, excluido, false}, c14n, escreve);
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_DigestFinal_ex(contexto.get(), resumo, &tamanho) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular o resumo: " + ErroOpenSsl());
  return std::string(reinterpret_cast<const char*>(resumo), tamanho);
}

std::string FormaCanonica(xmlDocPtr doc, xmlNodePtr elemento, const TCanonizacao& c14n) {
  std::string canonico;
  auto acumula = [&](const char* bytes, int tamanho) {
    canonico.append(bytes, static_cast<size_t>(tamanho));
    return true;
  };
  const SoOCaminhoAte caminho(elemento);
  Canoniza(doc, {elemento, nullptr, c14n.comentarios}, c14n, acumula);
  return canonico;
}

std::string ErroOpenSsl() {
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return "erro desconhecido da biblioteca criptográfica";
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return texto;
}
