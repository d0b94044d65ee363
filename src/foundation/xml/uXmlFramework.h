#pragma once
// Cutting elements out of XML text, and the XML-DSig signature SEFAZ requires
// on NF-e, event and voiding messages.

#include <memory>
#include <string>

#include "foundation/texto/uResultadoOperacao.h"

class TCertificado;

// Cuts the element named `Chave` (no "<", no prefix) out of `Texto` by plain
// text search, without parsing: the first occurrence of the name anywhere and
// the first "</" + name count; when either is missing, the "ns2:" prefixed
// form is tried. `MantemChave` true gives the whole element from the
// character in front of the name through its end tag; false gives what lies
// between the first ">" after the name and the end tag. Nesting is not
// counted, case matters, and an element not found gives the empty text.
std::string SeparaTagXml(const std::string& Texto, const std::string& Chave, bool MantemChave);

// The text without a leading byte-order mark, the blanks before and after it
// and its XML declaration, the rest untouched: a document as it can stand
// inside another. A declaration left open (no "?>") stays, from its "<?xml".
std::string SemDeclaracao(const std::string& xml);

// Some states answer with the NF-e namespace bound to the prefix "ns2",
// declared on the answer's root. An element cut from such an answer is
// written back with default-namespace names, so it can stand inside a
// document of our own (nfeProc, procEventoNFe).
std::string SemPrefixoNs2(std::string xml);

// Signs every element `pTipo` ("infNFe", "infEvento", "infInut") of `pXml`
// with the company certificate and returns the whole document with one
// enveloped XML-DSig "Signature" per element, at the place the schema gives
// it: right after the element, or after the "infNFeSupl" an NFC-e carries
// there; a signature already beside the element is replaced. Each has the
// reference "#" + the element's own Id, enveloped-signature and Canonical XML
// 1.0 transforms, RSA-SHA1, SHA-1, the certificate in
// KeyInfo/X509Data/X509Certificate, no line breaks or blanks inside the
// signature; after the first signature, blanks standing alone between two
// tags go (outside the signed elements). CR LF pairs go from the whole text,
// and the XML declaration stays as written.
// The document is read as outside XML for signing (foundation/xml/uXmlExterno.h):
// UTF-8, no DOCTYPE, no namespace error. Never throws: the result's value is
// the signed document; a failure's value is empty and its text
// "Erro ao assinar XML: XML inválido" (no "<" +
// pTipo in the text), "falha ao carregar certificado: " + reason or
// "Erro ao assinar XML: " + one of
//   the reader's refusal (uXmlExterno.h) or the parser's message,
//   "elemento <tipo> não encontrado",
//   "o elemento <tipo> não pode ser a raiz do documento",
//   "o elemento <tipo> está dentro de outro elemento <tipo>",
//   "o elemento <tipo> já contém um elemento Signature",
//   "o elemento <tipo> não tem o atributo Id", "Id inválido: <Id>",
//   "o Id <Id> se repete no elemento <nome>" (another element whose Id, id,
//   ID or xml:id has the value, which a verifier could take for the signed one).
TResultadoComValor<std::string> AssinaXmlNfe(const std::shared_ptr<TCertificado>& pCertif, const std::string& pXml,
                                             const std::string& pTipo);
