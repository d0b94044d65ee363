/*
 * Looks for a CNPJ in the certificate's alternative names first and falls back to the common name.
 * Both searches pass their candidate through the same 14-digit test, so a malformed value in the
 * first counts as absent and lets the second run. An empty string means not found at each step.
 */
#include "config/uCnpjCertificado.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "foundation/xml/uVorquelCertificado.h"

namespace {

constexpr const char* kOidCnpj = "2.16.76.1.3.3";

// Length and digits are tested, not the check digits: "12345678000195" passes,
// "12.345.678/0001-95" gives "".
std::string SeCnpj(const std::string& texto) {
  if (texto.size() != 14 || texto.find_first_not_of("0123456789") != std::string::npos) return {};
  return texto;
}

std::string CnpjDosNomesAlternativos(X509* x509) {
  // The decoded list is a new structure that belongs to this function, so it is freed below, as is
  // the OID object.
  auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x509, NID_subject_alt_name, nullptr, nullptr));
  if (!nomes) return {};
  std::string cnpj;
  ASN1_OBJECT* oid = OBJ_txt2obj(kOidCnpj, 1);
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && cnpj.empty(); ++i) {
    const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes, i);
    if (nome->type != GEN_OTHERNAME || OBJ_cmp(nome->d.otherName->type_id, oid) != 0) continue;
    const ASN1_TYPE* valor = nome->d.otherName->value;
    // an octet, printable or UTF-8 string: all three are ASN1_STRING
    if (valor && valor->type != V_ASN1_NULL && valor->type != V_ASN1_BOOLEAN && valor->type != V_ASN1_OBJECT) {
      const ASN1_STRING* texto = valor->value.asn1_string;
      cnpj = SeCnpj(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(texto)),
                                static_cast<size_t>(ASN1_STRING_length(texto))));
    }
  }
  ASN1_OBJECT_free(oid);
  GENERAL_NAMES_free(nomes);
  return cnpj;
}

std::string CnpjDoNomeComum(X509* x509) {
  char nome[512] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, nome, sizeof nome) <= 0) return {};
  const std::string texto = nome;
  // The last colon counts, so "A:B:12345678000195" still yields the digits.
  const auto doisPontos = texto.rfind(':');
  return doisPontos == std::string::npos ? std::string() : SeCnpj(texto.substr(doisPontos + 1));
}

}  // namespace

std::string CnpjDoCertificado(const TCertificado& certificado) {
  X509* x509 = certificado.CertificadoX509();
  if (!x509) return {};
  const std::string alternativo = CnpjDosNomesAlternativos(x509);
  return alternativo.empty() ? CnpjDoNomeComum(x509) : alternativo;
}
