#pragma once
// How the monitor parses XML text: as outside XML (no network, a DOCTYPE
// refused, foundation/xml/uXmlExterno.h), the parser's first complaint kept
// as text instead of being printed.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>

#include "foundation/xml/uXmlExterno.h"

// The first message a libxml2 structured handler receives.
struct TPrimeiroErro {
  std::string mensagem;
};
// A structured error handler whose data is a TPrimeiroErro.
void RecebeErroEstruturado(void* dados, xmlErrorPtr erro);

// The parsed document; null when the text is not well-formed or holds a
// DOCTYPE, `erro` then holding the parser's first message or the refusal.
// `semBrancos` drops the text nodes made of blanks only.
TDocumentoXml LeDocumentoXml(const std::string& texto, TPrimeiroErro& erro, bool semBrancos = false);
