#pragma once
// Verifying the XML-DSig signature of one element of a parsed document with
// the certificate the signature carries: the forms SEFAZ documents use, an
// enveloped signature with one same-document reference "#" + the element's
// Id, RSA-SHA1 or RSA-SHA256 over SignedInfo, a SHA-1 or SHA-256 digest, and
// Canonical XML 1.0 or 1.1 or Exclusive Canonicalization (with or without
// comments) as the signature names them.
//
// The reference is bound to the element the caller gives, not looked up by
// Id: whatever else in the document carries the same Id, the digest covers
// the very element the caller goes on to read. Only the signature is
// checked here: who issued its certificate, and whether it was valid, is
// the caller's to check with the certificates it gives
// (foundation/xml/uCadeiaCertificado.h).

#include <libxml/tree.h>

#include <string>
#include <vector>

// The check that failed, in the order they are made.
enum class TFalhaAssinatura {
  Nenhuma,
  Forma,        // no Signature there, or one of another form than the above
  Referencia,   // its Reference does not name the element's Id
  Resumo,       // the element's digest is not the DigestValue
  Certificado,  // no RSA certificate in KeyInfo/X509Data/X509Certificate
  Valor,        // SignatureValue does not verify with the certificate
};

struct TVerificacaoAssinatura {
  TFalhaAssinatura falha = TFalhaAssinatura::Nenhuma;
  std::string motivo;  // why, in Portuguese, for a failure
  std::string resumo;  // the bytes of the DigestValue, once the signature's form was read
  // For a valid signature: the certificate (DER) whose key verified it, and
  // the other certificates KeyInfo carries, in their order.
  std::string certificado;
  std::vector<std::string> outrosCertificados;

  bool Valida() const { return falha == TFalhaAssinatura::Nenhuma; }
};

// Verifies `assinatura` (the ds:Signature element) as the signature of
// `assinado`, an element of `doc`. The document is the same afterwards (it
// is rearranged for a moment while SignedInfo is canonicalised, so nothing
// else may read it meanwhile). Never throws but for memory.
TVerificacaoAssinatura VerificaAssinaturaXml(xmlDocPtr doc, const xmlNode* assinado, const xmlNode* assinatura);
