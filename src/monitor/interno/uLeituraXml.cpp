#include "monitor/interno/uLeituraXml.h"

#include <libxml/parser.h>

void RecebeErroEstruturado(void* dados, xmlErrorPtr erro) {
  auto& primeiro = *static_cast<TPrimeiroErro*>(dados);
  if (primeiro.mensagem.empty() && erro && erro->message) primeiro.mensagem = erro->message;
}

TDocumentoXml LeDocumentoXml(const std::string& texto, TPrimeiroErro& erro) {
  xmlSetStructuredErrorFunc(&erro, RecebeErroEstruturado);
  TDocumentoXml documento(
      xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "documento.xml", nullptr, XML_PARSE_NONET));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return documento;
}
