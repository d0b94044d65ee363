/*
 * Checks one XML-DSig signature in stages, from reading its form to verifying its value.
 * LeAssinatura first turns the Signature element into a plain Assinatura, so a form that is not
 * accepted is refused before anything is computed. VerificaAssinaturaXml then compares the
 * Reference with the element's Id, recomputes the element's digest, and tries the certificates'
 * keys on the canonical SignedInfo. The helpers report a refusal by throwing Recusa, which
 * VerificaAssinaturaXml catches and turns into `falha` and `motivo`. The order of the stages
 * decides which failure is reported when several apply.
 */
#include "foundation/xml/uVerificacaoAssinatura.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "foundation/texto/uBase64.h"
#include "foundation/xml/interno/uCanonizacaoXml.h"
#include "foundation/xml/interno/uElementosDsig.h"

namespace {

// InclusiveNamespaces belongs to this namespace, not to the signature's own, so Canonizacao
// compares it directly instead of using EDsig.
const char* const kNsExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
const char* const kEnvelopada = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// A failure found while reading or checking the signature.
struct Recusa {
  TFalhaAssinatura falha;
  std::string motivo;
};

// An absent attribute and an empty one both give "". Only an attribute without a namespace is
// found. libxml2 returns an allocated copy, released here once the string holds its own.
std::string Atributo(const xmlNode* elemento, const char* nome) {
  xmlChar* valor = xmlGetNoNsProp(elemento, BAD_CAST nome);
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return texto;
}

// Joins the text of the element and of its descendants; an element without text gives "".
std::string Conteudo(const xmlNode* elemento) {
  xmlChar* valor = xmlNodeGetContent(elemento);
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return texto;
}

// Throws instead of returning null, so callers can nest the result straight into Atributo,
// Conteudo or Canonizacao.
xmlNodePtr Obrigatorio(const xmlNode* pai, const char* nome) {
  xmlNodePtr filho = FilhoDsig(pai, nome);
  if (!filho) throw Recusa{TFalhaAssinatura::Forma, std::string("elemento ") + nome + " ausente na assinatura"};
  return filho;
}

// The URI must match exactly, letter case included. The EVP_MD returned is OpenSSL's own static
// object and is not to be freed.
const EVP_MD* ResumoDoAlgoritmo(const std::string& algoritmo) {
  if (algoritmo == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
  if (algoritmo == "http://www.w3.org/2001/04/xmlenc#sha256") return EVP_sha256();
  throw Recusa{TFalhaAssinatura::Forma, "método de resumo não aceito: [" + algoritmo + "]"};
}

// Returns only the digest half of the method. The RSA half is enforced by ChavesDosCertificados,
// which refuses any other kind of key.
const EVP_MD* AssinaturaDoAlgoritmo(const std::string& algoritmo) {
  if (algoritmo == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return EVP_sha1();
  if (algoritmo == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return EVP_sha256();
  throw Recusa{TFalhaAssinatura::Forma, "método de assinatura não aceito: [" + algoritmo + "]"};
}

// A canonicalisation method element (CanonicalizationMethod, Transform):
// its algorithm and, for the exclusive one, the prefixes it keeps.
std::optional<TCanonizacao> Canonizacao(const xmlNode* metodo) {
  std::optional<TCanonizacao> c14n = CanonizacaoDoAlgoritmo(Atributo(metodo, "Algorithm"));
  // Null goes back to the caller, which words its own refusal. Only the exclusive form has a
  // prefix list to read.
  if (!c14n || c14n->modo != XML_C14N_EXCLUSIVE_1_0) return c14n;
  for (const xmlNode* filho = metodo->children; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE || !xmlStrEqual(filho->name, BAD_CAST "InclusiveNamespaces") ||
        !filho->ns || !xmlStrEqual(filho->ns->href, BAD_CAST kNsExcC14n))
      continue;
    // The list is separated by white space: "ds xsi" adds two prefixes, and an empty or absent
    // list adds none.
    std::istringstream prefixos(Atributo(filho, "PrefixList"));
    for (std::string prefixo; prefixos >> prefixo;) c14n->prefixosInclusivos.push_back(prefixo);
  }
  return c14n;
}

// What the signature says, read before anything is computed.
struct Assinatura {
  // Points into the caller's document and is not owned, so an Assinatura must not outlive that
  // document.
  xmlNodePtr signedInfo = nullptr;
  TCanonizacao c14nSignedInfo;
  const EVP_MD* mdAssinatura = nullptr;
  std::string uri;
  bool envelopada = false;
  // Keeps its default value when no Transform names a canonicalisation.
  TCanonizacao c14nReferencia;
  const EVP_MD* mdReferencia = nullptr;
  // Decoded bytes, not Base64; LeAssinatura ensures their length is that of `mdReferencia`.
  std::string resumo;
  std::string valor;
  std::vector<std::string> certificados;  // DER
};

Assinatura LeAssinatura(const xmlNode* elemento) {
  if (!EDsig(elemento, "Signature")) throw Recusa{TFalhaAssinatura::Forma, "assinatura ausente"};
  Assinatura lida;
  lida.signedInfo = Obrigatorio(elemento, "SignedInfo");
  const std::optional<TCanonizacao> c14n = Canonizacao(Obrigatorio(lida.signedInfo, "CanonicalizationMethod"));
  if (!c14n)
    throw Recusa{TFalhaAssinatura::Forma,
                 "canonização não aceita: [" +
                     Atributo(FilhoDsig(lida.signedInfo, "CanonicalizationMethod"), "Algorithm") + "]"};
  lida.c14nSignedInfo = *c14n;
  lida.mdAssinatura = AssinaturaDoAlgoritmo(Atributo(Obrigatorio(lida.signedInfo, "SignatureMethod"), "Algorithm"));

  const xmlNode* referencia = nullptr;
  for (const xmlNode* no = lida.signedInfo->children; no; no = no->next) {
    if (!EDsig(no, "Reference")) continue;
    // Only one digest is compared later, so a second Reference would go unchecked if it were
    // accepted.
    if (referencia) throw Recusa{TFalhaAssinatura::Forma, "a assinatura tem mais de uma referência"};
    referencia = no;
  }
  if (!referencia) throw Recusa{TFalhaAssinatura::Forma, "elemento Reference ausente na assinatura"};
  lida.uri = Atributo(referencia, "URI");

  // A same-document reference gives a node set: the enveloped-signature
  // transform takes the signature out of it, and one canonicalisation, the
  // last transform, writes it (Canonical XML 1.0 when none is named).
  bool canonizada = false;
  for (const xmlNode* transformacao = FilhoDsig(FilhoDsig(referencia, "Transforms"), "Transform"); transformacao;
       transformacao = transformacao->next) {
    if (transformacao->type != XML_ELEMENT_NODE) continue;
    const std::string algoritmo = Atributo(transformacao, "Algorithm");
    // Canonicalisation turns the node set into bytes, so nothing may follow it.
    // Enveloped-signature and then C14N passes; C14N and then enveloped-signature is refused, as
    // is a second canonicalisation.
    if (!EDsig(transformacao, "Transform") || canonizada)
      throw Recusa{TFalhaAssinatura::Forma, "transformação não aceita depois da canonização: [" + algoritmo + "]"};
    if (algoritmo == kEnvelopada) {
      lida.envelopada = true;
    } else if (const std::optional<TCanonizacao> forma = Canonizacao(transformacao)) {
      lida.c14nReferencia = *forma;
      canonizada = true;
    } else {
      throw Recusa{TFalhaAssinatura::Forma, "transformação não aceita: [" + algoritmo + "]"};
    }
  }
  lida.mdReferencia = ResumoDoAlgoritmo(Atributo(Obrigatorio(referencia, "DigestMethod"), "Algorithm"));
  lida.resumo = DecodeBase64(Conteudo(Obrigatorio(referencia, "DigestValue")));
  // SHA-1 needs 20 bytes and SHA-256 needs 32. A DigestValue that decodes to 31 bytes is therefore
  // refused as Forma here, not later as a digest that differs.
  if (lida.resumo.size() != static_cast<std::size_t>(EVP_MD_get_size(lida.mdReferencia)))
    throw Recusa{TFalhaAssinatura::Forma, "DigestValue da assinatura inválido"};
  lida.valor = DecodeBase64(Conteudo(Obrigatorio(elemento, "SignatureValue")));
  if (lida.valor.empty()) throw Recusa{TFalhaAssinatura::Forma, "SignatureValue da assinatura vazio"};

  // Gathers the certificates of every X509Data, in document order. Finding none is not refused
  // here: ChavesDosCertificados does so, after the Reference and digest checks, and reports it as
  // Certificado.
  for (const xmlNode* dados = FilhoDsig(FilhoDsig(elemento, "KeyInfo"), "X509Data"); dados; dados = dados->next)
    if (EDsig(dados, "X509Data"))
      for (const xmlNode* certificado = dados->children; certificado; certificado = certificado->next)
        if (EDsig(certificado, "X509Certificate")) lida.certificados.push_back(DecodeBase64(Conteudo(certificado)));
  return lida;
}

using ChavePublica = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The RSA keys of the certificates the signature carries.
std::vector<ChavePublica> ChavesDosCertificados(const std::vector<std::string>& certificados) {
  if (certificados.empty())
    throw Recusa{TFalhaAssinatura::Certificado, "a assinatura não traz o certificado (KeyInfo/X509Data)"};
  std::vector<ChavePublica> chaves;
  // One unreadable or non-RSA certificate refuses the whole signature. Skipping it would break the
  // pairing the caller relies on: key i comes from certificate i.
  for (const std::string& der : certificados) {
    // d2i_X509 advances the pointer it is given, so it gets a local one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, decltype(&X509_free)> certificado(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())),
                                                            X509_free);
    // X509_get_pubkey gives a reference of its own, so the key stays usable after the X509 is
    // freed at the end of this pass.
    ChavePublica chave(certificado ? X509_get_pubkey(certificado.get()) : nullptr, EVP_PKEY_free);
    ERR_clear_error();
    if (!chave) throw Recusa{TFalhaAssinatura::Certificado, "certificado da assinatura ilegível"};
    if (EVP_PKEY_base_id(chave.get()) != EVP_PKEY_RSA)
      throw Recusa{TFalhaAssinatura::Certificado, "a chave do certificado da assinatura não é RSA"};
    chaves.push_back(std::move(chave));
  }
  return chaves;
}

bool Confere(EVP_PKEY* chave, const EVP_MD* md, const std::string& texto, const std::string& valor) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!contexto) throw std::bad_alloc();
  // EVP_DigestVerify gives 0 for a mismatch and may give a negative number for an error, so only
  // an exact 1 counts. No padding is set, which leaves RSA at its default, PKCS#1 v1.5.
  const bool confere =
      EVP_DigestVerifyInit(contexto.get(), nullptr, md, nullptr, chave) == 1 &&
      EVP_DigestVerify(contexto.get(), reinterpret_cast<const unsigned char*>(valor.data()), valor.size(),
                       reinterpret_cast<const unsigned char*>(texto.data()), texto.size()) == 1;
  // A key that does not match is an ordinary outcome while several are tried; its errors must not
  // stay in the thread's queue for later OpenSSL calls to report.
  ERR_clear_error();
  return confere;
}

}  // namespace

TVerificacaoAssinatura VerificaAssinaturaXml(xmlDocPtr doc, const xmlNode* assinado, const xmlNode* assinatura) {
  TVerificacaoAssinatura verificacao;
  try {
    const Assinatura lida = LeAssinatura(assinatura);
    // Set before the remaining checks, so the caller has the DigestValue even when one of them
    // fails.
    verificacao.resumo = lida.resumo;

    const std::string nome = reinterpret_cast<const char*>(assinado->name);
    const std::string id = Atributo(assinado, "Id");
    // For the Id "NFe35" the URI must be "#NFe35". An empty Id is refused on its own, since a bare
    // "#" would otherwise match it. An empty URI, which means the whole document, never matches.
    if (id.empty() || lida.uri != "#" + id)
      throw Recusa{TFalhaAssinatura::Referencia,
                   "a referência da assinatura [" + lida.uri + "] não é o Id do " + nome + " [" + id + "]"};

    // The signature is left out of the digested content only when the enveloped-signature
    // transform was named; otherwise null is passed and the element is digested as it stands.
    if (ResumoCanonico(doc, assinado, lida.envelopada ? assinatura : nullptr, lida.c14nReferencia,
                       lida.mdReferencia) != lida.resumo)
      throw Recusa{TFalhaAssinatura::Resumo, "o resumo do " + nome + " não confere com o DigestValue da assinatura"};

    const std::vector<ChavePublica> chaves = ChavesDosCertificados(lida.certificados);
    const std::string signedInfo = FormaCanonica(doc, lida.signedInfo, lida.c14nSignedInfo);
    // KeyInfo need not list the signer first, so each key is tried until one verifies. With three
    // certificates and a match on the second, `assinante` is 1, and certificates 0 and 2 go to
    // `outrosCertificados`. Reaching chaves.size() means none matched.
    std::size_t assinante = 0;
    while (assinante < chaves.size() && !Confere(chaves[assinante].get(), lida.mdAssinatura, signedInfo, lida.valor))
      ++assinante;
    if (assinante == chaves.size())
      throw Recusa{TFalhaAssinatura::Valor,
                   "o valor da assinatura (SignatureValue) não confere com o certificado da assinatura"};
    verificacao.certificado = lida.certificados[assinante];
    for (std::size_t i = 0; i < lida.certificados.size(); ++i)
      if (i != assinante) verificacao.outrosCertificados.push_back(lida.certificados[i]);
  } catch (const Recusa& recusa) {
    // The certificate fields are still empty here, because they are filled only after a key has
    // verified the value.
    verificacao.falha = recusa.falha;
    verificacao.motivo = recusa.motivo;
  } catch (const FalhaCalculoAssinatura& falha) {
    // A failed calculation is reported as Resumo whichever step raised it, the canonicalisation of
    // SignedInfo included.
    verificacao.falha = TFalhaAssinatura::Resumo;
    verificacao.motivo = falha.what();
  }
  return verificacao;
}
