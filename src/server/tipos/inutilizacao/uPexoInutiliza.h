#pragma once
// TPexoInutiliza: the operation object of a voiding work row (kind
// INUTILIZACAO, taken at 0). ExecutaInutilizacao signs infInut and sends the
// inutNFe to the authoriser of the message's state: the 4.00 service
// (NFeInutilizacao4, no header) when the request's version is "4.00",
// otherwise the 3.10 generation's (the state 29 service for state 29,
// NfeInutilizacao2 for the others, with nfeCabecMsg carrying the message's
// cUF), or posts it unsigned to the Zandor service in integration mode "M".
//
// A request that may have reached SEFAZ without an answer (an answer lost,
// cut or unreadable) waits at 0 with 9013 and is sent again at the next
// tick: SEFAZ then answers that the range is already voided, which is read
// as the voiding done.
//
// Every answer, homologated (102) or refused, is first kept on the row
// (code, text, XML_RETORNO) and then reaches the ERP as one result line of
// 14 fields, return kind 2, written together with the row's move to 9; a
// line the ERP's table refuses leaves the row at 9 with 9021. Nothing
// after the answer sends the voiding again. A call that certainly did not
// reach SEFAZ gives 9012 "Erro ao enviar Inutilização: [...]", answered to
// the ERP as a failure.

#include "server/operacoes/uPexoBase.h"

class TPexoInutiliza : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // The whole operation; a success when the service answered (whatever it
  // said).
  TResultadoOperacao ExecutaInutilizacao();

 private:
  // The endpoints of the message's cUF (the company's state when it is not
  // a number) for its tpAmb; a tpAmb that is not a number is raised.
  TWebService VerificaWebservice() const;
  // The stored message with the version it is sent in (a row stored with
  // its version already written keeps it).
  std::string Mensagem(const TWebService& webService) const;
  // infInut of `inutNFe` signed; a signing failure is raised (9007).
  std::string AssinaXml(const std::string& inutNFe) const;
  TResultadoOperacao EnviaInutilizacaoZandor(const TWebService& webService, const std::string& inutNFe,
                                             bool reenvio);
};
