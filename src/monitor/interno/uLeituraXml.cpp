/*
 * Collects the first libxml2 complaint of one parse in the caller's `erro` and hands back the
 * document.
 */
#include "monitor/interno/uLeituraXml.h"

#include <libxml/parser.h>

void RecebeErroEstruturado(void* dados, xmlErrorPtr erro) {
  auto& primeiro = *static_cast<TPrimeiroErro*>(dados);
  if (primeiro.mensagem.empty() && erro && erro->message) primeiro.mensagem = erro->message;
}

TDocumentoXml LeDocumentoXml(const std::string& texto, TPrimeiroErro& erro, bool semBrancos) {
  // The handler points at the caller's `erro`, so it is removed before this call returns.
  xmlSetStructuredErrorFunc(&erro, RecebeErroEstruturado);
  TXmlExterno lido = LeXmlExterno(texto, TRigorXml::Leitura, semBrancos);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (lido.falha == TFalhaXml::Doctype || erro.mensagem.empty()) erro.mensagem = lido.mensagem;
  return std::move(lido.documento);
}
