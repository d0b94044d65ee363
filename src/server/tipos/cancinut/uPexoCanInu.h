#pragma once
// TPexoCanInu: the operation object of a cancel-or-void work row (kind
// CANCINUT, taken at 0). ExecutaCanInu asks SEFAZ for the key's situation
// (NfeConsulta2, the key's state in nfeCabecMsg) at the key's authorisers
// (uAutorizadoresDaChave.h: an NF-e of SVC contingency at its SVC, then at
// its state when SVC does not know it or serves the state no more) and
// then:
//   - authorised (100, or 150 out of time) with a protocol: registers the cancellation event
//     110111 with that protocol at the state's event service (column
//     WS_EVENTO_UF; authority "91" when that set is the national
//     environment); the result line has 7 fields, return kind 1, and a
//     registered cancellation (135, 136, or 155 out of time) is stored in
//     XML_CANC as a procEventoNFe;
//   - cancelled (101, or 151 out of time): answers the cancellation SEFAZ
//     registered (the code and protocol of the event the situation lists,
//     or of the one this installation stored; 135 without either) and
//     voids nothing;
//   - denied (110, 301, 302, 303): nothing is sent; the cancellation line
//     carries SEFAZ's code and says the NF-e is denied;
//   - unknown (217) to every authoriser, and not stored here authorised
//     (qzevnotas with its protocol): voids the key's number at the state
//     (NfeInutilizacao2); the result line is the voiding's 14 fields,
//     return kind 2; stored here authorised, it waits as below;
//   - anything else (the service paused, a refusal of the consultation, an
//     authorisation without its protocol), which may hide an authorised
//     NF-e: nothing is sent or answered; the row waits at 0 with SEFAZ's
//     code and the key is asked again on the next attempts.
// A cancellation or a voiding answered by a paused service (108, 109)
// waits the same way and is sent again.
// It always uses the 3.10-generation SEFAZ services from the state's
// tables, also in integration mode "M", and needs the company's
// certificate. A consultation that failed gives 9031 "Erro ao consultar Nfe
// para o emitente: [...]"; a sending that certainly did not reach SEFAZ
// 9012; both are answered to the ERP as failures. A sending that may have
// reached SEFAZ waits at 0 with 9013, and the next tick settles it on the
// road it took: the cancellation by the key's situation (the registered
// event, or 101) or by a duplicate answer, the voiding by sending it again
// (a range already voided is the voiding done). Once SEFAZ answered, its
// answer is on the row before the line is written. Its voiding road is the
// voiding's own call (uEnvioInutilizacao.h).

#include <string>

#include "server/operacoes/uAutorizadoresDaChave.h"
#include "server/operacoes/uPexoBase.h"
#include "server/sefaz/uSefazConversa.h"

class TPexoCanInu : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  TResultadoOperacao ExecutaCanInu();

 private:
  // The consultation's failed call: settling a request that may be at
  // SEFAZ waits for the next tick; otherwise 9031 is raised.
  TResultadoOperacao FalhaConsulta(const EFalhaConversa& falha, bool reenvio);
  // The voiding of the key's number: the signed inutNFe (its failure
  // raised, 9007) sent by the voiding's own call.
  TResultadoOperacao Inutiliza(const TWebService& webService, bool reenvio);
  // The cancellation of the authorised NF-e with its protocol, at the
  // authoriser that answered it authorised (the SVC's set; the state's
  // event set, or its authorisation set when it has none), to its line.
  TResultadoOperacao Cancela(const TAutorizadorDaChave& autorizador, const TWebService& webService,
                             const std::string& protocolo);
  // The key's NF-e stored here authorised, with its protocol (logged).
  bool NfeAutorizadaGuardada();
  TResultadoOperacao FalhaEvento(const std::string& motivo, bool podeTerChegado);
  // The cancellation's line and row end; a registered one (with its
  // protocol) is stored in XML_CANC.
  TResultadoOperacao RespondeCancelamento(TCodigoStatus codigo, const std::string& motivo,
                                          const std::string& xmlRetorno, const std::string& chave,
                                          const std::string& nProt, const std::string& dhRegEvento);
  // The cancellation SEFAZ registered, as the key's situation lists it or
  // as stored here: from this row's first sending, or from an earlier
  // request (`pedidoAnterior`, said in the text).
  TResultadoOperacao CancelamentoRegistrado(const std::string& procEvento, const TWebService& webService,
                                            bool pedidoAnterior);
  // The cancellation of the key this installation stored (XML_CANC, or an
  // ended row); empty when there is none.
  std::string CancelamentoGuardado();
  // Registered, SEFAZ says, without the event listed: 135 with SEFAZ's
  // answer in the text.
  TResultadoOperacao CancelamentoSemProtocolo(const std::string& motivo, const std::string& xmlRetorno,
                                              const std::string& chave);
};
