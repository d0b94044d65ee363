#pragma once
// Whether a certificate may sign documents: the certificate of a signer
// (an ICP-Brasil A1 or A3 certificate), not that of an authority, a TLS
// server or a time-stamping service. Its basic constraints say no CA; its
// key usage, when it has one, allows digitalSignature or nonRepudiation;
// its extended key usage, when it has one, allows clientAuth or
// emailProtection (as ICP-Brasil's certificates of people and companies
// carry) or any use.

#include <optional>
#include <string>

// Why the certificate `der` (DER) may not sign documents, naming the check
// and what the certificate holds, e.g. "uso estendido do certificado da
// assinatura (extendedKeyUsage) [serverAuth] não permite assinar documentos
// (exige clientAuth ou emailProtection)"; none when it may.
std::optional<std::string> RecusaUsoAssinatura(const std::string& der);
