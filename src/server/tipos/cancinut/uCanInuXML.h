#pragma once
// TCanInuXML: the parser of an ERP cancel-or-void request (kind CANCINUT):
// one NF-e named by its access key, to be cancelled when the authoriser has
// it authorised and voided otherwise. It prepares, in one text kept as
// XML_ORIGINAL, the three messages TPexoCanInu chooses from: the
// cancellation event (evento 110111), the consultation (consSitNFe) and the
// voiding of the key's number (inutNFe), and leaves the key and the issuer
// (the CNPJ inside the key) for GravaRequisicao.
//
// Record "0000" (layout QzevTxtCanInu), once (a repeated one is refused,
// 9006 "Registro 0000 repetido"): the key and the justifications for
// cancelling and for voiding (the cancelling one when the voiding one is
// blank), XML-escaped where they enter; a key whose state, model or number
// its voiding's schema does not take is refused (9006), since no NF-e SEFAZ
// authorised has one and its voiding would be refused by the schema.
// Everything else comes from the key:
// state, year, CNPJ, model, series and number. The voiding's range is the
// key's number alone and its series is written as the schema takes it
// ("001" goes in as "1"); the voiding's Id keeps the key's digits ("ID" +
// 41 digits). The event is dated when the request is read, by the
// program's clock (SetRelogio). The
// environment is the company's (AMBIENTE_DFE; 0 when the company is not
// found). The versions, the event's authority and the protocol stay as
// placeholders for the operation: "@VERSAO_EVENTO@", "@VERSAO_DETALHE@",
// "@ORGAO@", "@PROTOCOLO@", "@VERSAO_CONSULTA@", "@VERSAO_INUT@".

#include <string>

#include "server/mensagens/uMensagem.h"

class TCanInuXML : public TMensagem {
 public:
  // Keeps the text and builds the messages.
  void LerRequisicao(const std::string& texto);

  const std::string& Versao() const { return FVersao; }

 private:
  void MontaXml();
};
