#include "foundation/xml/interno/uAssinaturaXml.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/texto/uBase64.h"
#include "foundation/xml/uVorquelCertificado.h"

namespace {

const xmlChar* const kNsDsig = BAD_CAST "http://www.w3.org/2000/09/xmldsig#";

bool EDsig(const xmlNode* no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome) && no->ns &&
         xmlStrEqual(no->ns->href, kNsDsig);
}

xmlNodePtr FilhoDsig(xmlNodePtr pai, const char* nome) {
  for (xmlNodePtr no = pai ? pai->children : nullptr; no; no = no->next)
    if (EDsig(no, nome)) return no;
  return nullptr;
}

xmlNodePtr FilhoObrigatorio(xmlNodePtr pai, const char* nome) {
  xmlNodePtr filho = FilhoDsig(pai, nome);
  if (!filho) throw FalhaCalculoAssinatura(std::string("elemento ") + nome + " não encontrado na assinatura");
  return filho;
}

// The part of the document a canonical form covers: the subtree of `apice`
// without the subtree of `excluido`. Attributes and namespace nodes go with
// the element they belong to; comments never count.
struct Subconjunto {
  const xmlNode* apice;
  const xmlNode* excluido;
};

int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* subconjunto = static_cast<const Subconjunto*>(dados);
  if (no->type == XML_COMMENT_NODE) return 0;
  const xmlNode* atual = no->type == XML_NAMESPACE_DECL ? pai : no;
  bool dentro = false;
  for (; atual; atual = atual->parent) {
    if (atual == subconjunto->excluido) return 0;
    if (atual == subconjunto->apice) dentro = true;
  }
  return dentro ? 1 : 0;
}

// Canonical XML 1.0 without comments of a subset, handed to `escreve` as it is written.
template <class Escreve>
void Canoniza(xmlDocPtr doc, const Subconjunto& subconjunto, Escreve& escreve) {
  const auto repassa = [](void* contexto, const char* bytes, int tamanho) {
    return (*static_cast<Escreve*>(contexto))(bytes, tamanho) ? tamanho : -1;
  };
  xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(repassa, nullptr, &escreve, nullptr);
  if (!saida) throw FalhaCalculoAssinatura("falha ao canonizar o documento");
  const int escrito = xmlC14NExecute(doc, Visivel, const_cast<Subconjunto*>(&subconjunto),
                                     XML_C14N_1_0, nullptr, 0, saida);
  if (xmlOutputBufferClose(saida) < 0 || escrito < 0)
    throw FalhaCalculoAssinatura("falha ao canonizar o documento");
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

std::string ErroOpenSsl() {
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return "erro desconhecido da biblioteca criptográfica";
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return texto;
}

using ContextoResumo = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

ContextoResumo NovoContexto() {
  ContextoResumo contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!contexto) throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  return contexto;
}

std::string ResumoSha1(xmlDocPtr doc, const Subconjunto& subconjunto) {
  ContextoResumo contexto = NovoContexto();
  if (EVP_DigestInit_ex(contexto.get(), EVP_sha1(), nullptr) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular o resumo: " + ErroOpenSsl());
  auto escreve = [&](const char* bytes, int tamanho) {
    return EVP_DigestUpdate(contexto.get(), bytes, static_cast<size_t>(tamanho)) == 1;
  };
  Canoniza(doc, subconjunto, escreve);
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_DigestFinal_ex(contexto.get(), resumo, &tamanho) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular o resumo: " + ErroOpenSsl());
  return std::string(reinterpret_cast<const char*>(resumo), tamanho);
}

std::string AssinaturaRsaSha1(EVP_PKEY* chave, const std::string& texto) {
  ContextoResumo contexto = NovoContexto();
  const auto* dados = reinterpret_cast<const unsigned char*>(texto.data());
  size_t tamanho = 0;
  if (EVP_DigestSignInit(contexto.get(), nullptr, EVP_sha1(), nullptr, chave) != 1 ||
      EVP_DigestSign(contexto.get(), nullptr, &tamanho, dados, texto.size()) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  std::string valor(tamanho, '\0');
  if (EVP_DigestSign(contexto.get(), reinterpret_cast<unsigned char*>(valor.data()), &tamanho, dados,
                     texto.size()) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  valor.resize(tamanho);
  return valor;
}

// The company's private key, once it is known to sign for its certificate
// with the RSA the signature method names.
EVP_PKEY* ChaveDeAssinatura(const TCertificado* certificado) {
  if (!certificado) throw FalhaCertificadoAssinatura("nenhum certificado informado");
  EVP_PKEY* chave = certificado->ChavePrivada();
  if (!chave) throw FalhaCertificadoAssinatura("o certificado não tem chave privada");
  if (X509_check_private_key(certificado->CertificadoX509(), chave) != 1) {
    ERR_clear_error();
    throw FalhaCertificadoAssinatura("a chave privada não corresponde ao certificado");
  }
  if (EVP_PKEY_base_id(chave) != EVP_PKEY_RSA)
    throw FalhaCertificadoAssinatura("a chave do certificado não é RSA");
  return chave;
}

void EscreveBase64(xmlNodePtr elemento, const std::string& bytes) {
  xmlNodeSetContent(elemento, BAD_CAST EncodeBase64(bytes).c_str());
}

}  // namespace

void CalculaAssinatura(xmlDocPtr doc, const xmlNode* assinado, xmlNodePtr assinatura,
                       const TCertificado* certificado) {
  xmlNodePtr signedInfo = FilhoObrigatorio(assinatura, "SignedInfo");
  xmlNodePtr referencia = FilhoObrigatorio(signedInfo, "Reference");
  xmlNodePtr digestValue = FilhoObrigatorio(referencia, "DigestValue");
  xmlNodePtr signatureValue = FilhoObrigatorio(assinatura, "SignatureValue");
  xmlNodePtr keyInfo = FilhoObrigatorio(assinatura, "KeyInfo");
  EVP_PKEY* chave = ChaveDeAssinatura(certificado);

  EscreveBase64(digestValue, ResumoSha1(doc, {assinado, assinatura}));

  std::string signedInfoCanonico;
  auto acumula = [&](const char* bytes, int tamanho) {
    signedInfoCanonico.append(bytes, static_cast<size_t>(tamanho));
    return true;
  };
  {
    const SoOCaminhoAte caminho(signedInfo);
    Canoniza(doc, {signedInfo, nullptr}, acumula);
  }
  EscreveBase64(signatureValue, AssinaturaRsaSha1(chave, signedInfoCanonico));

  xmlNodePtr x509Data = xmlNewChild(keyInfo, keyInfo->ns, BAD_CAST "X509Data", nullptr);
  xmlNodePtr x509Certificate = x509Data ? xmlNewChild(x509Data, keyInfo->ns, BAD_CAST "X509Certificate", nullptr) : nullptr;
  if (!x509Certificate) throw FalhaCalculoAssinatura("elemento KeyInfo inválido");
  EscreveBase64(x509Certificate, certificado->CertificadoDer());
}
