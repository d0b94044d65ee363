/*
 * Decides from a certificate's extensions whether it may sign documents, and gives the refusal as
 * a text, or nothing when it may. The checks run in order and the first to fail answers: readable
 * certificate, readable extensions, not an authority, key usage, extended key usage. The two usage
 * checks name the uses found through bit tables, so the message shows what the certificate holds.
 */
#include "foundation/xml/uUsoCertificado.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>

namespace {

// Pairs one OpenSSL usage bit with the name shown in a refusal.
struct TNomeUso {
  std::uint32_t bit;
  const char* nome;
};

constexpr TNomeUso kUsosChave[] = {
    {KU_DIGITAL_SIGNATURE, "digitalSignature"}, {KU_NON_REPUDIATION, "nonRepudiation"},
    {KU_KEY_ENCIPHERMENT, "keyEncipherment"},   {KU_DATA_ENCIPHERMENT, "dataEncipherment"},
    {KU_KEY_AGREEMENT, "keyAgreement"},         {KU_KEY_CERT_SIGN, "keyCertSign"},
    {KU_CRL_SIGN, "cRLSign"},                   {KU_ENCIPHER_ONLY, "encipherOnly"},
    {KU_DECIPHER_ONLY, "decipherOnly"},
};

constexpr TNomeUso kUsosEstendidos[] = {
    {XKU_SSL_SERVER, "serverAuth"}, {XKU_SSL_CLIENT, "clientAuth"},     {XKU_SMIME, "emailProtection"},
    {XKU_CODE_SIGN, "codeSigning"}, {XKU_OCSP_SIGN, "OCSPSigning"},     {XKU_TIMESTAMP, "timeStamping"},
    {XKU_DVCS, "DVCS"},             {XKU_ANYEKU, "anyExtendedKeyUsage"},
};

// Lists the names of the bits set, in the table's order: keyCertSign and cRLSign give
// "keyCertSign, cRLSign". A bit absent from the table is not listed, so "nenhum" means that no use
// in the table is set.
template <std::size_t N>
std::string Nomes(std::uint32_t bits, const TNomeUso (&usos)[N]) {
  std::string nomes;
  for (const TNomeUso& uso : usos)
    if (bits & uso.bit) nomes += (nomes.empty() ? "" : ", ") + std::string(uso.nome);
  return nomes.empty() ? "nenhum" : nomes;
}

}  // namespace

std::optional<std::string> RecusaUsoAssinatura(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  const std::unique_ptr<X509, decltype(&X509_free)> certificado(
      d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
  ERR_clear_error();
  if (!certificado) return "certificado da assinatura ilegível";
  // Reads the extensions once; an extension that cannot be read makes the
  // certificate invalid for every use.
  const std::uint32_t marcas = X509_get_extension_flags(certificado.get());
  // Tested before the other flags, which mean little when the extensions could not be decoded.
  if (marcas & EXFLAG_INVALID)
    return "certificado da assinatura com extensões ilegíveis: não mostra poder assinar documentos";
  if (marcas & EXFLAG_CA)
    return "certificado da assinatura é de autoridade certificadora (basicConstraints CA:TRUE), não de quem "
           "assina documentos";
  // The flag says the extension is present. A certificate without it is not restricted in its key
  // usage, so its absence is no refusal.
  if (marcas & EXFLAG_KUSAGE) {
    const std::uint32_t usos = X509_get_key_usage(certificado.get());
    // Either bit is enough, whatever others come with it; keyEncipherment alone is refused.
    if (!(usos & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)))
      return "uso da chave do certificado da assinatura (keyUsage) [" + Nomes(usos, kUsosChave) +
             "] não permite assinar documentos (exige digitalSignature ou nonRepudiation)";
  }
  // As with key usage, an absent extension restricts nothing.
  if (marcas & EXFLAG_XKUSAGE) {
    const std::uint32_t usos = X509_get_extended_key_usage(certificado.get());
    // One accepted use suffices: serverAuth with clientAuth passes, serverAuth alone does not.
    if (!(usos & (XKU_SSL_CLIENT | XKU_SMIME | XKU_ANYEKU)))
      return "uso estendido do certificado da assinatura (extendedKeyUsage) [" + Nomes(usos, kUsosEstendidos) +
             "] não permite assinar documentos (exige clientAuth ou emailProtection)";
  }
  return std::nullopt;
}
