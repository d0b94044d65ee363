#pragma once
// Cutting elements out of XML text, and the XML-DSig signature SEFAZ requires
// on NF-e, event and voiding messages.

#include <memory>
#include <string>

class TCertificado;

// Cuts the element named `Chave` (no "<", no prefix) out of `Texto` by plain
// text search, without parsing: the first occurrence of the name anywhere and
// the first "</" + name count; when either is missing, the "ns2:" prefixed
// form is tried. `MantemChave` true gives the whole element from the
// character in front of the name through its end tag; false gives what lies
// between the first ">" after the name and the end tag. Nesting is not
// counted, case matters, and an element not found gives the empty text.
std::string SeparaTagXml(const std::string& Texto, const std::string& Chave, bool MantemChave);

// The text without a leading XML declaration (and the blanks around it).
std::string SemDeclaracao(const std::string& xml);

// Some states answer with the NF-e namespace bound to the prefix "ns2",
// declared on the answer's root. An element cut from such an answer is
// written back with default-namespace names, so it can stand inside a
// document of our own (nfeProc, procEventoNFe).
std::string SemPrefixoNs2(std::string xml);

// Signs the element `pTipo` ("infNFe", "infEvento", "infInut") of `pXml` with
// the company certificate and returns the whole document with an enveloped
// XML-DSig "Signature" right after the signed element: reference "#" + its
// Id, enveloped-signature and Canonical XML 1.0 transforms, RSA-SHA1, SHA-1,
// the certificate in KeyInfo/X509Data/X509Certificate, no line breaks or
// blanks inside the signature. Never throws: on failure the result is empty
// and `vErro` holds "Erro ao assinar XML: XML inválido", "falha ao carregar
// certificado: " + reason or "Erro ao assinar XML: " + reason.
std::string AssinaXmlNfe(const std::shared_ptr<TCertificado>& pCertif, const std::string& pXml,
                         const std::string& pTipo, std::string& vErro);
