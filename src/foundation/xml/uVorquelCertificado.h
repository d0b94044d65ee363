#pragma once
// The companies' client certificates: each company's PKCS#12 (PFX) read from
// memory with its password, and the dictionary that holds one certificate per
// company key for the whole run of the program. The certificate signs the XML
// sent to SEFAZ and is the TLS client certificate of the SOAP calls.

#include <openssl/types.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uResultadoOperacao.h"

// A company certificate with its private key, kept only in memory.
class TCertificado {
 public:
  // Takes ownership of the three OpenSSL objects (`chave` and `cadeia` may be
  // null).
  TCertificado(X509* certificado, EVP_PKEY* chave, STACK_OF(X509) * cadeia);
  ~TCertificado();
  TCertificado(const TCertificado&) = delete;
  TCertificado& operator=(const TCertificado&) = delete;

  // Start and end of validity, in local time.
  TDateTime ValidFromDate() const;
  TDateTime ValidToDate() const;
  // Whether `agora` lies within the validity (both ends included).
  bool Valido(TDateTime agora) const;

  // Distinguished names, most specific first: "CN=..., OU=..., O=..., C=BR".
  std::string IssuerName() const;
  std::string SubjectName() const;

  // The certificate itself, its private key (null when the PFX had none) and
  // the other certificates of its chain that the PFX carried. The objects
  // stay owned by this certificate.
  X509* CertificadoX509() const { return certificado_; }
  EVP_PKEY* ChavePrivada() const { return chave_; }
  STACK_OF(X509) * Cadeia() const { return cadeia_; }

  // The DER encoding of the certificate.
  std::string CertificadoDer() const;
  // PEM of the certificate followed by its chain, and PEM of the private key,
  // for a TLS client in memory (libcurl's CURLOPT_SSLCERT_BLOB and
  // CURLOPT_SSLKEY_BLOB). The key text is a secret: never log or store it.
  std::string CertificadoPem() const;
  std::string ChavePrivadaPem() const;

 private:
  X509* certificado_;
  EVP_PKEY* chave_;
  STACK_OF(X509) * cadeia_;
};

// The program's certificates and companies, kept in the program's context
// (uContextoPrograma.h) and read through the accessors below.
struct TEstadoCertificados {
  std::unordered_map<std::string, std::shared_ptr<TCertificado>> certificados;
  std::vector<std::string> cnpjs;
  std::string emitentePadrao;
  std::string ufPadrao;
};

// Company key (FormataEmissor: CNPJ@ID_SERVER@ID_INSTANCIA) to certificate;
// keys compare exactly.
std::unordered_map<std::string, std::shared_ptr<TCertificado>>& Certificados();
// The CNPJ of each company whose certificate loaded at the last activation,
// in load order.
std::vector<std::string>& lstCNPJ();
// The default issuer's CNPJ and state code, set by the activation.
std::string& EmitentePadrao();
std::string& UfPadrao();

// Reads a PKCS#12 from `pCertificado` (its bytes) with `pPassword`: the
// certificate, or a failure with the reason (its value null) when the data
// or the password is refused. No file is written and the certificate's
// validity is not checked. The password goes nowhere but to the decryption.
TResultadoComValor<std::shared_ptr<TCertificado>> Certificado(const std::string& pCertificado,
                                                              const std::string& pPassword);

// Adds the certificate under `pEmpresa` as given. Null does nothing; a key
// already present throws "Duplicates not allowed" and keeps the first.
void AdicionaCertificado(const std::string& pEmpresa, std::shared_ptr<TCertificado> pCertificado);

// The certificate stored under `pEmpresa` (under EmitentePadrao when
// `pEmpresa` is empty), or null.
std::shared_ptr<TCertificado> BuscaCertificado(const std::string& pEmpresa);
