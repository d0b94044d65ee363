#pragma once
// The voiding's call, one step that both voiding roads use: the voiding
// request (TPexoInutiliza) and the voiding road of a cancel-or-void
// request (TPexoCanInu).
//
// The signed inutNFe goes onto the row as XML_ENVIADO, then to SEFAZ's
// voiding service of `layout` (the header's state `cUF`); SEFAZ's answer
// is kept on the row and answered to the ERP as one line of 14 fields,
// return kind 2, written together with the row's move to 9. A call that
// certainly did not reach SEFAZ ends the row with 9012 "Erro ao enviar
// Inutilização: [...]"; one that may have reached it waits to be settled
// (0, 9013). A voiding answered by a paused service (108, 109) is not
// answered: the row waits at 0 with SEFAZ's code and it is sent again on
// the next attempts. A voiding sent again (`reenvio`: an earlier attempt
// sent it), or one whose range an earlier request of this installation voided or
// sent, that SEFAZ answers as a range already voided (256, 563) is
// answered as voided (102), SEFAZ's answer in the text, with the earlier
// homologation's protocol when it is held, or when SEFAZ holds that very
// range voided (ConfereFaixaJaInutilizada).

#include <string>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/texto/uResultadoOperacao.h"

class TPexoBase;

// SEFAZ's answer, or the failed call's result (the row waiting to be
// settled); a call that certainly did not reach SEFAZ is raised (9012).
TResultadoOperacao EnviaInutilizacaoSefaz(TPexoBase& operacao, const TWebService& webService,
                                          const std::string& layout, const std::string& cUF,
                                          const std::string& inutNFe, bool reenvio);
// The failed call: one that may have reached SEFAZ waits to be settled;
// one that certainly did not is raised (9012).
TResultadoOperacao FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado);
// What SEFAZ answered a voiding, as the ERP's line gives it.
struct TRespostaInutilizacao {
  TCodigoStatus codigo;
  std::string motivo, dhRecbto, nProt;
  std::string documento;  // SEFAZ's answer as received (none: the service gave no document)
};
// SEFAZ's answer to the voiding `inutNFe`, as it is answered: a range
// already voided (256, 563) that this row sent before (`reenvio`), or that
// another row of this installation homologated or sent and waits for, is
// answered as voided (102, SEFAZ's answer in the text), with the
// homologation's date and protocol when one is held. A range this
// installation holds no row of is voided all the same when SEFAZ holds
// that very range (563, or a 256 whose answer names the range sent): 102
// with the protocol the answer gives (its nProt, or one its text quotes),
// saying so when it gives none. A 256 that names no range keeps SEFAZ's
// refusal: its voided number may belong to a smaller range.
TRespostaInutilizacao ConfereFaixaJaInutilizada(const TPexoBase& operacao, const std::string& inutNFe, bool reenvio,
                                                TRespostaInutilizacao resposta);
