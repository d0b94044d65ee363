#pragma once
// How the monitor parses XML text: no network, no DTD loading and no entity
// substitution, the parser's first complaint kept as text instead of being
// printed.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>

struct LiberaDocumentoXml {
  void operator()(xmlDoc* documento) const { xmlFreeDoc(documento); }
};
using TDocumentoXml = std::unique_ptr<xmlDoc, LiberaDocumentoXml>;

// The first message a libxml2 structured handler receives.
struct TPrimeiroErro {
  std::string mensagem;
};
// A structured error handler whose data is a TPrimeiroErro.
void RecebeErroEstruturado(void* dados, xmlErrorPtr erro);

// The parsed document; null when the text is not well-formed, `erro` then
// holding the parser's first message.
TDocumentoXml LeDocumentoXml(const std::string& texto, TPrimeiroErro& erro);
