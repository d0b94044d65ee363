/*
 * Completes a signature template in place, using libxml2 for the tree and OpenSSL for the
 * cryptography. The elements to fill and the private key are obtained first, so an incomplete
 * template or unusable certificate is refused before the document changes. Then the digest of the
 * signed element is written, SignedInfo is signed with that digest inside it, and the certificate
 * is added last. This order is essential, as each step relies on the one before it or must not
 * disturb it.
 */
#include "foundation/xml/interno/uAssinaturaXml.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "foundation/texto/uBase64.h"
#include "foundation/xml/interno/uCanonizacaoXml.h"
#include "foundation/xml/interno/uElementosDsig.h"
#include "foundation/xml/uVorquelCertificado.h"

namespace {

// Looks only at direct children in the XML-DSig namespace, so an element of the same name
// elsewhere in the document is not taken by mistake.
xmlNodePtr FilhoObrigatorio(xmlNodePtr pai, const char* nome) {
  xmlNodePtr filho = FilhoDsig(pai, nome);
  if (!filho) throw FalhaCalculoAssinatura(std::string("elemento ") + nome + " não encontrado na assinatura");
  return filho;
}

std::string AssinaturaRsaSha1(EVP_PKEY* chave, const std::string& texto) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!contexto) throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  const auto* dados = reinterpret_cast<const unsigned char*>(texto.data());
  size_t tamanho = 0;
  // The call without a buffer only asks how many bytes the signature may need, 256 for a 2048-bit
  // RSA key.
  if (EVP_DigestSignInit(contexto.get(), nullptr, EVP_sha1(), nullptr, chave) != 1 ||
      EVP_DigestSign(contexto.get(), nullptr, &tamanho, dados, texto.size()) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  std::string valor(tamanho, '\0');
  if (EVP_DigestSign(contexto.get(), reinterpret_cast<unsigned char*>(valor.data()), &tamanho, dados,
                     texto.size()) != 1)
    throw FalhaCalculoAssinatura("falha ao calcular a assinatura: " + ErroOpenSsl());
  // The second call sets the length actually written, which replaces the upper bound used for the
  // buffer.
  valor.resize(tamanho);
  return valor;
}

// The company's private key, once it is known to sign for its certificate
// with the RSA the signature method names.
EVP_PKEY* ChaveDeAssinatura(const TCertificado* certificado) {
  if (!certificado) throw FalhaCertificadoAssinatura("nenhum certificado informado");
  EVP_PKEY* chave = certificado->ChavePrivada();
  if (!chave) throw FalhaCertificadoAssinatura("o certificado não tem chave privada");
  // Catches a certificate paired with another key, whose signatures could not be verified with the
  // certificate placed in KeyInfo.
  if (X509_check_private_key(certificado->CertificadoX509(), chave) != 1) {
    // The failed check leaves an entry in OpenSSL's error queue, which a later ErroOpenSsl would
    // otherwise report as its own cause.
    ERR_clear_error();
    throw FalhaCertificadoAssinatura("a chave privada não corresponde ao certificado");
  }
  if (EVP_PKEY_base_id(chave) != EVP_PKEY_RSA)
    throw FalhaCertificadoAssinatura("a chave do certificado não é RSA");
  return chave;
}

void EscreveBase64(xmlNodePtr elemento, const std::string& bytes) {
  // Replaces whatever the element held. Base64 has no "&" or "<", so the content needs no
  // escaping.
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

  const TCanonizacao c14n;  // Canonical XML 1.0 without comments, as the template says
  // Must come before the signature, because DigestValue lies inside SignedInfo and is signed with
  // it. Leaving out the subtree of `assinatura` lets the values written later keep this digest
  // valid.
  EscreveBase64(digestValue, ResumoCanonico(doc, assinado, assinatura, c14n, EVP_sha1()));
  EscreveBase64(signatureValue, AssinaturaRsaSha1(chave, FormaCanonica(doc, signedInfo, c14n)));

  // KeyInfo is outside SignedInfo, so adding to it does not affect the value just computed. The
  // child is appended, so a KeyInfo that was not empty would keep its old content as well.
  xmlNodePtr x509Data = xmlNewChild(keyInfo, keyInfo->ns, BAD_CAST "X509Data", nullptr);
  xmlNodePtr x509Certificate = x509Data ? xmlNewChild(x509Data, keyInfo->ns, BAD_CAST "X509Certificate", nullptr) : nullptr;
  if (!x509Certificate) throw FalhaCalculoAssinatura("elemento KeyInfo inválido");
  EscreveBase64(x509Certificate, certificado->CertificadoDer());
}
