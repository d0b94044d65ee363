#pragma once
// Who an ICP-Brasil certificate was issued to, as the certificates carry it:
// a company's CNPJ in the other-name 2.16.76.1.3.3 of the subject's
// alternative names (the 14 digits), a person's CPF in the other-name
// 2.16.76.1.3.1 (birth date ddmmyyyy, then the 11 digits of the CPF, then
// other data) or, failing that, the digits after the last ":" of the
// subject's common name ("RAZAO SOCIAL LTDA:12345678000195",
// "FULANO DE TAL:12345678909").

#include <openssl/types.h>

#include <string>

class TCertificado;

// The CNPJ (14 digits) and the CPF (11 digits) the certificate names, each
// "" when it names none.
struct TTitularCertificado {
  std::string cnpj;
  std::string cpf;
};
TTitularCertificado TitularDoCertificado(X509* certificado);
// The same of a certificate's DER bytes; both "" when they are no
// certificate.
TTitularCertificado TitularDoCertificado(const std::string& der);

// The CNPJ of a company certificate, or "" when it names none.
std::string CnpjDoCertificado(const TCertificado& certificado);
