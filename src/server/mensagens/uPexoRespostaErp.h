#pragma once
// The ERP's answer to a request that failed before SEFAZ did anything, and
// the answer kept on a work row until it is written.
//
// Every request of a kind that answers the ERP (emission, events, voiding,
// cancel-or-void, a request whose first line names no kind) gets exactly
// one line in qzevsaida. A failure that certainly did not reach SEFAZ is
// answered with its code and text in the line its kind's answer object
// builds (TRespostaErp::LinhaDeFalha, uRespostaErp.h); the line is first
// kept on the work row, after a mark in DESCR_STATUS, with the row at 8,
// and the finalisation pass writes it together with the row's move to 9
// (also after a stop, or when the ERP's table refused it once). A failure
// that may have reached SEFAZ is never answered as a failure: the row
// waits at 0 with 9013 and the operation settles it at the next tick.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/texto/uResultadoOperacao.h"

struct TLinhaPendente {
  std::string Linha;      // the line as it goes to qzevsaida
  int Kind = 0;           // its return kind (qzevsaida.KIND)
  std::string Descricao;  // the row's own text, without the line
};

// `descricao` followed by the mark and the line to write.
std::string ComLinhaPendente(const std::string& descricao, const std::string& linha, int kind);
// The line kept in a row's text, when it holds one.
std::optional<TLinhaPendente> LinhaPendente(const std::string& descricao);

// The work row a line for the ERP answers, and whose fields move with it.
struct TRequisicaoDaLinha {
  std::int64_t sequencia = 0;
  // CNPJ@ID_SERVER@ID_INSTANCIA of the work row: the line's ID_EMPRESA
  // only when the row's inbox row is gone (GravaLinhaErp).
  std::string empresa;
  std::string chave;    // CHAVE_NFE, for the log
};

// One return line for the ERP (qzevsaida, STATUS 0), under the ID_EMPRESA
// of the request's inbox row as it stands, and, in the same
// transaction, the work row's fields `campos` (its move out of the state
// that asked for the line): both are written or neither. Written: success
// with `codigo` and `descricao`; otherwise a failure with 9021 and the
// refusal's text, logged. Nothing is raised.
TResultadoOperacao GravaLinhaErp(TConexao& banco, const TRequisicaoDaLinha& requisicao, const std::string& linha,
                                 int kindRetorno, TCodigoStatus codigo, const std::string& descricao,
                                 const TCamposRequisicao& campos);

// The answer kept on the work row `sequencia` (at 8, see above) written to
// the ERP together with the row's move to 9: success with the row's code
// and text. A failure when the row cannot be read (logged) or keeps no line
// (the row's code and text), or the line was refused again (9021 and the
// refusal's text; the row stays, for the next tick).
TResultadoOperacao RespondeLinhaPendente(TConexao& banco, std::int64_t sequencia);

