/*
 * Finds the CNPJ and the CPF a certificate carries, from its alternative names first and its
 * common name second. The DER and TCertificado entry points both end in the X509 overload, which
 * reads each number on its own. A candidate passes SeDigitos before it is accepted, so a number of
 * the wrong length counts as absent and lets the next source be tried.
 */
#include "foundation/xml/uTitularCertificado.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"

namespace {

constexpr const char* kOidCnpj = "2.16.76.1.3.3";
constexpr const char* kOidPessoaFisica = "2.16.76.1.3.1";
constexpr std::size_t kDigitosCnpj = 14;
constexpr std::size_t kDigitosCpf = 11;
constexpr std::size_t kDigitosNascimento = 8;  // ddmmyyyy ahead of the CPF

// Gives the text back only when it has exactly `digitos` characters, all digits; otherwise "".
std::string SeDigitos(const std::string& texto, std::size_t digitos) {
  return texto.size() == digitos && SoDigitos(texto) ? texto : std::string();
}

// The value of the first other-name `oid` of the subject's alternative
// names, as text ("" when there is none).
std::string OutroNome(X509* x509, const char* oid) {
  // The decoded list is a new object owned here. It is null when the extension is absent or cannot
  // be decoded, and both cases read as no name.
  std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> nomes(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x509, NID_subject_alt_name, nullptr, nullptr)),
      GENERAL_NAMES_free);
  if (!nomes) return {};
  // The 1 makes OpenSSL accept only the dotted numeric form, not a name.
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> procurado(OBJ_txt2obj(oid, 1), ASN1_OBJECT_free);
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
    const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
    // The type is tested first because `d` is a union: `otherName` may be read only for
    // GEN_OTHERNAME.
    if (nome->type != GEN_OTHERNAME || OBJ_cmp(nome->d.otherName->type_id, procurado.get()) != 0) continue;
    const ASN1_TYPE* valor = nome->d.otherName->value;
    // an octet, printable or UTF-8 string: all three are ASN1_STRING
    if (!valor || valor->type == V_ASN1_NULL || valor->type == V_ASN1_BOOLEAN || valor->type == V_ASN1_OBJECT)
      continue;
    // The bytes need not end in a zero, so the text is built from its length.
    const ASN1_STRING* texto = valor->value.asn1_string;
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(texto)),
                       static_cast<std::size_t>(ASN1_STRING_length(texto)));
  }
  return {};
}

// Takes what follows the last ":", so a name may itself contain one: "A:B:12345678909" gives the
// CPF when 11 digits are asked for and "" when 14 are. A name without ":" gives "".
std::string DigitosDoNomeComum(X509* x509, std::size_t digitos) {
  char nome[512] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, nome, sizeof nome) <= 0) return {};
  const std::string texto = nome;
  const auto doisPontos = texto.rfind(':');
  return doisPontos == std::string::npos ? std::string() : SeDigitos(texto.substr(doisPontos + 1), digitos);
}

}  // namespace

// A null certificate gives both fields empty, which the DER overload relies on for bytes it cannot
// decode.
TTitularCertificado TitularDoCertificado(X509* certificado) {
  if (!certificado) return {};
  TTitularCertificado titular;
  titular.cnpj = SeDigitos(OutroNome(certificado, kOidCnpj), kDigitosCnpj);
  if (titular.cnpj.empty()) titular.cnpj = DigitosDoNomeComum(certificado, kDigitosCnpj);
  const std::string pessoa = OutroNome(certificado, kOidPessoaFisica);
  // The CPF starts at position 8, after the birth date: "0101198012345678909..." gives
  // "12345678909". A value under 8 + 11 = 19 characters is passed over, which also keeps substr
  // within range.
  if (pessoa.size() >= kDigitosNascimento + kDigitosCpf)
    titular.cpf = SeDigitos(pessoa.substr(kDigitosNascimento, kDigitosCpf), kDigitosCpf);
  // The length keeps the two numbers apart: a common name ending in 14 digits fills the CNPJ and
  // leaves the CPF empty.
  if (titular.cpf.empty()) titular.cpf = DigitosDoNomeComum(certificado, kDigitosCpf);
  return titular;
}

TTitularCertificado TitularDoCertificado(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> certificado(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())),
                                                          X509_free);
  ERR_clear_error();
  return TitularDoCertificado(certificado.get());
}

std::string CnpjDoCertificado(const TCertificado& certificado) {
  return TitularDoCertificado(certificado.CertificadoX509()).cnpj;
}
