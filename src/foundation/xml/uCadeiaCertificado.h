#pragma once
// Whether a certificate was issued, through a chain of authorities, by one
// the installation trusts (foundation/xml/uAutoridadesConfiaveis.h), and
// whether it and each authority of its chain were valid at a given instant:
// the check of who signed a document, at the time it was signed.

#include <openssl/types.h>

#include <string>
#include <vector>

// The check that failed.
enum class TFalhaCadeia {
  Nenhuma,
  Autoridade,  // no chain to a trusted authority (or the certificate cannot be read)
  Validade,    // the certificate or an authority of its chain was out of its validity
};

struct TVerificacaoCadeia {
  TFalhaCadeia falha = TFalhaCadeia::Nenhuma;
  // Autoridade: why, OpenSSL's reason in English as it gives it, and the
  // issuer the certificate names, e.g. "self-signed certificate (emissor
  // [CN=..., O=..., C=BR])". Validade: the certificate out of it and its
  // validity, "o certificado válido de 01/01/2018 00:00:00 a 25/09/2018
  // 02:00:00 UTC" or "a autoridade [CN=...] válida de ... a ... UTC". The
  // names go through ValorParaLog.
  std::string motivo;

  bool Valida() const { return falha == TFalhaCadeia::Nenhuma; }
};

// Verifies the certificate `der` (DER) against `autoridades` at `instante`
// (seconds since the Unix epoch), with the certificates `intermediarios`
// (DER, as a signature carries them: not trusted themselves) as candidates
// for the chain. Never throws but for memory.
TVerificacaoCadeia VerificaCadeiaCertificado(const std::string& der, const std::vector<std::string>& intermediarios,
                                             X509_STORE* autoridades, long long instante);
