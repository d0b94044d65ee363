#pragma once
// Which authorisers serve an NF-e, decided by the emission type its access
// key carries (place 35). An NF-e issued in SVC contingency (6: SVC-AN, 7:
// SVC-RS) is authorised by the SVC its state names (QZEV_ESTADOS.WS_SVC),
// which passes it on to the state some time later: its consultation, its
// cancellation and correction letter, and a cancel-or-void ask that SVC
// first and the state after. Every other NF-e is its state's alone, and the
// recipient's manifestations always go to the state's event set (the
// national environment). Emission, events, consultations and cancel-or-void
// choose their endpoints here.
//
//   AutorizadoresDaChave(chaveSvc, TConjuntoServicos::EventosUF);
//   // {{ContingenciaSvc, true}, {EventosUF, false}}

#include <string>
#include <vector>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/texto/uCodigoStatus.h"
#include "server/sefaz/uSefazConversa.h"

struct TContextoOperacao;

struct TAutorizadorDaChave {
  TConjuntoServicos conjunto;  // the state's column naming the endpoint set
  bool contingencia = false;   // the SVC, not the state's own authoriser
};

// The authorisers asked, in order, for a request of the key that its state
// serves with the set `doEstado`: the authorisation and its consultation
// (Autorizacao), the cancellation and correction letter (EventosUF). An
// authorisation takes the first alone: an NF-e of SVC contingency is never
// sent to its state.
std::vector<TAutorizadorDaChave> AutorizadoresDaChave(const std::string& chave, TConjuntoServicos doEstado);

// What an authoriser answered sends the request on to the key's next one:
// it holds no NF-e under the key (217, 494: an NF-e of SVC that has not
// reached its state, or one SVC never took), or it is an SVC that serves
// the state no more (113, 114).
bool PassaAoProximoAutorizador(TCodigoStatus codigo);

// The code of the event of an event lot's answer: its retEvento's when the
// lot was processed (128), the lot's own otherwise.
TCodigoStatus CodigoDoEvento(const TRespostaSefaz& resposta);

// The key's situation as its authorisers answer it.
struct TSituacaoNosAutorizadores {
  TRespostaSefaz resposta;          // the answer of the last authoriser asked
  TAutorizadorDaChave autorizador;  // who gave it
  TWebService webService;           // its endpoints (its consultation set)
};

// The key's consultation (NfeConsultaProtocolo, layout `layout`; empty: the
// version of each set's service) asked of its authorisers in order
// (AutorizadoresDaChave, set Autorizacao), the next one asked when one
// passes it on; each pass logged. A failed call is raised (EFalhaConversa)
// as TConversaSefaz raises it.
TSituacaoNosAutorizadores ConsultaNosAutorizadores(const TContextoOperacao& contexto, const std::string& chave,
                                                   int codigoUf, int ambiente, const std::string& layout);
