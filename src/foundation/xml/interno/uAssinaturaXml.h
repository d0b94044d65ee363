#pragma once
// The XML-DSig computation of the one signature form SEFAZ accepts: an
// enveloped signature over a same-document reference "#Id", Canonical XML
// 1.0 (without comments) for the reference and for SignedInfo, SHA-1 digest,
// RSA-SHA1 value and the signing certificate in KeyInfo.

#include <libxml/tree.h>

#include <stdexcept>

#include "foundation/xml/interno/uCanonizacaoXml.h"

class TCertificado;

// A signing certificate that cannot sign; the text names the cause.
struct FalhaCertificadoAssinatura : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fills in `assinatura`, a template of the form above with empty
// DigestValue, SignatureValue and KeyInfo, for the element `assinado` that
// its Reference names: the digest covers that element itself (without the
// subtree of `assinatura`), whatever else of the document carries an Id;
// KeyInfo receives X509Data/X509Certificate with the company certificate
// alone.
void CalculaAssinatura(xmlDocPtr doc, const xmlNode* assinado, xmlNodePtr assinatura,
                       const TCertificado* certificado);
