#pragma once
// The one writer of a work row's state in QZEV_REQANDAMENTO (SITUACAO,
// CODIGO_STATUS, DESCR_STATUS and what is stored with them): the
// operations, the pipeline's passes and the start-up's recovery all write
// through it, and it knows which moves of SITUACAO are allowed.
//
// Work state SITUACAO:
//   0 received, 1 taken by the sending pass, 2 lot accepted and waiting for
//   its result, 3 ended in error (emission rows are still finalised),
//   4 authorised and waiting to be printed (print requests start here),
//   8 printed and waiting for finalisation (the other kinds: answered by the
//   finalisation pass with the line kept on the row), 9 done and answered.
// A row at 9 never moves again; only a row at 0 is taken; a row goes to 4
// only from the sending or the receipt (0, 1, 2).
// A new row enters at its kind's start (0; 4 for a print request), at 3 or
// 8 when it was refused at the intake, or handed to the finalisation (9
// then 8 in its insert's transaction). A row that ended in error (3) goes
// back to its kind's start only when the monitor reprocesses it, judged on
// its kind, state and code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uCodigoStatus.h"

// Values of SITUACAO; the number is what the column holds.
enum class TSituacaoRequisicao : int {
  srRecebida = 0,
  srEmProcessamento = 1,
  srAguardandoRetorno = 2,
  srErro = 3,
  srAutorizada = 4,
  // Waiting for finalisation: an emission row printed; a row of the other
  // kinds with the ERP's line kept on it, to be written by the
  // finalisation pass together with the move to 9.
  srAguardandoFinalizacao = 8,
  srFinalizada = 9,
};

constexpr int Numero(TSituacaoRequisicao situacao) {
  return static_cast<int>(situacao);
}

// The state a SITUACAO value names; none for a value no state holds.
std::optional<TSituacaoRequisicao> SituacaoDeNumero(int numero);

// The code a CODIGO_STATUS value holds; none when it is null.
TCodigoStatus CodigoStatusLido(const TValor& codigoStatus);

// A new work row: the columns its insert writes (SEQUENCIA is chosen by the
// insert).
struct TNovaRequisicao {
  int Kind = 0;
  std::string TipoKind{};
  std::int64_t IdEnvio = 0;
  std::string Chave{};  // CHAVE_NFE
  std::string Emitente{};
  TDateTime DataHora = 0;
  TSituacaoRequisicao Situacao = TSituacaoRequisicao::srRecebida;
  TCodigoStatus Codigo{};   // CODIGO_STATUS (none: 0)
  std::string Descricao{};  // DESCR_STATUS
  std::string Versao{};
  std::optional<std::string> MsgEntrada{};  // the request text; none: null
  std::string XmlOriginal{};
  std::string Email{};  // EMAIL_ENVIO
  std::string Impressora{};
  std::int64_t Copia = 1;
  std::string IdServer{};
  std::string IdInstancia{};
};

// The state a new request of the kind `tipoKind` starts in: its
// descriptor's (uDescritorTipoRequisicao.h: 4 for a print request, 8 for
// the monitor's e-mail request), 0 for a kind the table does not hold.
TSituacaoRequisicao SituacaoInicial(const std::string& tipoKind);

// True when a new row may be inserted at `situacao` (its kind's start, or 3
// or 8 for a request refused at the intake).
bool EntradaPermitida(const std::string &tipoKind,
                      TSituacaoRequisicao situacao);

// Inserts the new row with the next SEQUENCIA and returns that number. The
// number is read and the row inserted in one transaction, so a second
// writer (the other program) waits for it; `aoGravar` runs inside it after
// the insert (its error undoes the insert). A start EntradaPermitida
// refuses: std::logic_error, nothing written; database errors are raised.
std::int64_t InsereRequisicao(TConexao& banco, const TNovaRequisicao& nova,
                              const std::function<void()>& aoGravar = {});

// Inserts the new row finished (9) and hands it to the finalisation pass
// (8) in the same transaction, as the monitor's e-mail requests enter: the
// pass never sees it half written, and the hand-over is an update of its
// own that the database may watch. `nova.Situacao` is not read. Returns the
// SEQUENCIA; errors are raised and leave nothing.
std::int64_t InsereParaFinalizacao(TConexao& banco, const TNovaRequisicao& nova);

// The columns of a work row an update writes, by name; a field left empty
// is not touched. Every write names the state it expects the row in: a
// move (`Situacao`) expects the states it is allowed from, and `Esperada`,
// when named, narrows them to one; a write without a move names
// `Esperada`.
//   AtualizaRequisicao(banco, sequencia, {.Situacao =
//   TSituacaoRequisicao::srErro, .Codigo = TCodigoPexo::cpFalhaEnvio, .Descricao = texto});
//   AtualizaRequisicao(banco, sequencia, {.Esperada =
//   TSituacaoRequisicao::srEmProcessamento, .XmlEnviado = xml});
struct TCamposRequisicao {
  std::optional<TSituacaoRequisicao> Esperada{};
  std::optional<TSituacaoRequisicao> Situacao{};
  std::optional<TCodigoStatus> Codigo{};   // CODIGO_STATUS (its number)
  std::optional<std::string> Descricao{};  // DESCR_STATUS
  std::optional<std::string> XmlRetorno{};
  std::optional<std::string> Recibo{};      // RECIBO_ENVIO
  std::optional<std::string> XmlEnviado{};  // XML_ENVIADO
};

// True when a row at `de` may move to `para`. A row at 9 never moves again,
// not even to 9.
bool MudancaPermitida(TSituacaoRequisicao de, TSituacaoRequisicao para);

// Writes the named fields of the work row `sequencia`, only where the row
// is in the state the write expects; a row at 9 takes no write. A row found
// elsewhere is left as it is: ERequisicaoMovida (uRequisicaoMovida.h, a
// std::logic_error) naming the row, the state it was found in and the one
// expected (for a move: both states). A write
// without a move that names no state: std::logic_error, nothing written.
// Database errors are raised. No such row, or nothing to write: nothing is
// done.
void AtualizaRequisicao(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos);

// The e-mail step writes its progress on its row, also on an emission's
// row after its end (the one write a row at 9 takes, which the monitor and
// the resend at start-up read): its code and text only, and only while the
// row holds the state `situacao` and the CODIGO_STATUS `codigoLido` (none:
// null) the step expects. A row found otherwise is left as it is: false.
bool AnotaEmailDaRequisicao(TConexao &banco, std::int64_t sequencia,
                            TSituacaoRequisicao situacao,
                            TCodigoStatus codigoLido, TCodigoStatus codigo,
                            const std::string &descricao);

// The state the monitor judged a row in before offering to reprocess it.
struct TEstadoJulgado {
  std::string TipoKind{};
  TSituacaoRequisicao Situacao = TSituacaoRequisicao::srErro;
  TCodigoStatus Codigo{};  // CODIGO_STATUS; none: null
};

// True when a row of the kind `tipoKind` at `de` may be reprocessed from
// `para`: only a row ended in error (3), back to its kind's start, of a kind
// its descriptor sends back (TRegraReprocessamento::VoltaAoInicio: not an
// emission or an e-mail request, whose rows at 3 the finalisation answers).
bool ReprocessamentoPermitido(const std::string& tipoKind, TSituacaoRequisicao de, TSituacaoRequisicao para);

// Moves the row `sequencia` back to `para` to be served again, only if it
// still holds the judged kind, state and code (a row the server moved
// meanwhile is left as it is: false); its code and text stay until the
// server serves it. A move ReprocessamentoPermitido refuses:
// std::logic_error, nothing written; database errors are raised.
bool ReprocessaRequisicao(TConexao &banco, std::int64_t sequencia,
                          const TEstadoJulgado &julgado,
                          TSituacaoRequisicao para);

// What the start-up did with the rows an earlier run left taken (1).
struct TRecuperacaoRequisicoes {
  std::int64_t aConfirmar = 0;  // back to 0 with 9013: their message had gone out
  std::int64_t reenviadas = 0;  // back to 0, to be sent again
  std::int64_t encerradas = 0;  // other kinds, ended at 3 with 9029
};
// Rows at 1 of the kinds `tiposEnvio` (an SQL condition on TIPO_KIND) go
// back to 0, with 9013 when their message had gone out; those of any other
// kind end at 3 with 9029.
TRecuperacaoRequisicoes RecuperaRequisicoesTomadas(TConexao& banco, const std::string& tiposEnvio);
