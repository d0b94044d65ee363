#pragma once
// TConsultaXML: the parser of an ERP consultation request (kind CONSULTA):
// the situation of one NF-e by its access key. It builds the consSitNFe of
// the request and leaves it, the key and the layout version for
// GravaRequisicao, which writes the work row TPexoConsulta serves.
//
// Records (layout QzevTxtConsulta): "0000" the version, "1000" the key
// (Id, the 44 digits without prefix), "1100" the environment, each once (a
// repeated one is refused, 9006 "Registro 1000 repetido"). A request
// without the key is refused (9006) and nothing is sent, as is one without
// the version or the environment; the values enter the message XML-escaped.

#include <string>

#include "server/mensagens/uMensagem.h"

class TConsultaXML : public TMensagem {
 public:
  // Keeps the text and builds the message.
  void LerRequisicao(const std::string& texto);

  const std::string& Versao() const { return FVersao; }

 private:
  // Builds Xml(), ChaveNfe() and the version from the lines.
  void MontaXml();
};
