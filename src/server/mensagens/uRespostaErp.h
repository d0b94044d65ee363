#pragma once
// The answer to the ERP (qzevsaida) of a request kind, one object per kind
// that answers: its return kind (KIND), the fields of its line in order and
// the line of a request that failed before SEFAZ did anything. The kinds'
// objects live in their folders (server/tipos/<kind>/uRespostaErp<Kind>.h);
// the catalogue's row of a kind holds its object, and the reader and the
// runner hand it to the parser (TMensagem::SetRespostaErp) and to the
// operation's context (TContextoOperacao::respostaErp), where the failure's
// line is asked of it.
//
// Every return kind the ERP reads is named here, and only here.

#include <optional>
#include <string>

#include "foundation/texto/uCodigoStatus.h"
#include "server/mensagens/uPexoRespostaErp.h"

// An NF-e's line: its authorisation, its refusal and the refusal of a
// request whose first line names no kind.
inline constexpr int kKindNfe = 0;
// A cancellation's line: the cancellation event's and cancel-or-void's.
inline constexpr int kKindCancelamento = 1;
// A voiding's line: the voiding request's and cancel-or-void's voiding road.
inline constexpr int kKindInutilizacao = 2;
// A correction letter's line.
inline constexpr int kKindCartaCorrecao = 4;
// The line of any other event.
inline constexpr int kKindOutroEvento = 9;

// The return kind of an event's line, by its tpEvento: its type's row
// (foundation/requisicao/uTiposEvento.h: 4 correction letter, 1
// cancellation, 9 the others), 9 for a type without one.
int KindRetornoEvento(const std::string& tipoEvento);

class TRespostaErp {
 public:
  virtual ~TRespostaErp() = default;

  // The line that tells the ERP a request of the kind failed with `cStat`
  // and `xMotivo` before anything reached SEFAZ, its fields taken from the
  // request's unsigned message `xml` where it has them, or else (a request
  // refused before its message was built) from the request's text `texto`
  // (all of it, or the start of a text refused unread) as the ERP gave
  // them, and its access key `chave` (the request's ID_ENVIO when none was
  // read). None for a kind whose failures are answered otherwise (an
  // emission's by its finalisation).
  virtual std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                                     const std::string& chave, TCodigoStatus cStat,
                                                     const std::string& xMotivo) const = 0;
};

// The line of the failure for the kind whose answer is `resposta`; none
// without one (the kind answers the ERP no line).
std::optional<TLinhaPendente> LinhaDeFalha(const TRespostaErp* resposta, const std::string& xml,
                                           const std::string& texto, const std::string& chave, TCodigoStatus cStat,
                                           const std::string& xMotivo);
