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

#include <functional>
#include <string>
#include <vector>

#include "server/uLinhasErp.h"
#include "server/uPexoBase.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/uSefazConversa.h"

class TPexoInutiliza : public TPexoBase {
 public:
  // The whole operation; true when the service answered (whatever it said).
  bool ExecutaInutilizacao();
  // The endpoints of the message's cUF (the company's state when it is not
  // a number) for its tpAmb; a tpAmb that is not a number is raised.
  void VerificaWebservice();
  // infInut signed into FXmlAssinado (mode "M": the message as it is); false
  // with code 9004 and the signing error in XMotivo().
  bool AssinaXml();
  bool EnviaInutilizacao();
  bool EnviaInutilizacaoZandor();

 protected:
  // The signed inutNFe (FXmlAssinado) to the voiding service of `layout`,
  // the header's state `cUF`: XML_ENVIADO first, then the call, then the
  // answer kept and answered (RegistraResposta).
  bool EnviaInutilizacaoSefaz(const std::string& layout, const std::string& cUF);
  // The service answered (FCStat, FXMotivo): its code, text and
  // `xmlRetorno` onto the row first; then `armazena` (storing a document;
  // it may leave 9022 in FCStat); then the ERP's line of `campos`, with the
  // service's code, return kind FKind, written together with the row's move
  // to 9 (and a storing failure's code and text). A refused line leaves the
  // row at 9 with 9021. Always true: the service answered.
  bool RegistraResposta(const std::vector<std::string>& campos, const std::string& xmlRetorno,
                        const std::function<void()>& armazena = {});

  // 9012 for a call that certainly did not reach SEFAZ; one that may have
  // waits to be settled (0, 9013).
  bool FalhaEnvio(const std::string& motivo, bool podeTerChegado);
  // A voiding sent again (FReenvio) that SEFAZ answers as a range already
  // voided (256, 563) was voided by the first sending: answered as voided
  // (102), with SEFAZ's answer in the text.
  void ConfereReenvio();

  bool FReenvio = false;
};
