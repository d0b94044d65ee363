#pragma once
// Handing a request back to the server from the requests-with-errors screen.
//
// A request is answered once. A row that ended (SITUACAO 9) has had its
// answer: for the kinds that answer the ERP its line was written with that
// state, and sending it again would give the ERP a second, contradicting
// answer. A row the server is still on (received, taken, waiting for SEFAZ,
// authorised, an emission or e-mail row its finalisation answers, a line
// still to be written) is settled by the server at its next check. What is
// left is a row that ended in error (3) without an answer: only that one
// goes back, and only while it is still as it was judged. For every row the
// screen shows one sentence saying why it is or is not offered and what the
// operator can do instead.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/dados/uDadosValor.h"
#include "foundation/texto/uCodigoStatus.h"

class TConexao;

// The state a finished request goes back to so that the server takes it
// again: its kind's start (foundation/requisicao/uDescritorTipoRequisicao.h:
// the e-mail request to the finalisation, 8; a print request to the
// printing, 4; the others to 0). Nothing for a kind the server does not
// reprocess.
std::optional<int> SituacaoReprocessamento(const std::string& tipoKind);

// What the reprocessing decision reads of a work row.
struct TEstadoRequisicao {
  std::string tipoKind;
  std::optional<int> situacao;  // SITUACAO; nothing when null
  TCodigoStatus codigo;         // CODIGO_STATUS; none when null
};

// The state as a row's TIPO_KIND, SITUACAO and CODIGO_STATUS hold it.
TEstadoRequisicao EstadoDaLinha(const std::string& tipoKind, const TValor& situacao, const TValor& codigo);

struct TReprocessamento {
  bool oferecido = false;
  std::string motivo;  // the sentence the screen shows for the row
};

TReprocessamento AvaliaReprocessamento(const TEstadoRequisicao& estado);

// The row `sequencia` as it is now; nothing when it is gone. Database errors
// reach the caller.
std::optional<TEstadoRequisicao> LeEstadoRequisicao(const std::shared_ptr<TConexao>& conexao,
                                                    std::int64_t sequencia);

// Puts the row back in the state its kind's pass takes it from, only while
// it still has the kind, state and code of `estado` (which the caller judged
// offered): a row that moved meanwhile is left as it is. Written by the work
// row's one writer (ReprocessaRequisicao). True when the row was changed.
// Database errors reach the caller.
bool Reprocessa(const std::shared_ptr<TConexao>& conexao, std::int64_t sequencia, const TEstadoRequisicao& estado);
