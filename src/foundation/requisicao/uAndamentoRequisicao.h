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

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"

// Values of SITUACAO.
enum TSituacaoRequisicao : int {
  srRecebida = 0,
  srEmProcessamento = 1,
  srAguardandoRetorno = 2,
  srErro = 3,
  srAutorizada = 4,
  srImpressa = 8,
  // Rows of the other kinds: the ERP's line is kept on the row, to be
  // written by the finalisation pass together with the move to 9.
  srRespostaPendente = 8,
  srFinalizada = 9,
};

// The columns of a work row an update writes, by name; a field left empty
// is not touched.
//   AtualizaRequisicao(banco, sequencia, {.Situacao = srErro, .Codigo = 9012, .Descricao = texto});
struct TCamposRequisicao {
  std::optional<int> Situacao{};
  std::optional<int> Codigo{};             // CODIGO_STATUS
  std::optional<std::string> Descricao{};  // DESCR_STATUS
  std::optional<std::string> XmlRetorno{};
  std::optional<std::string> Recibo{};      // RECIBO_ENVIO
  std::optional<std::string> XmlEnviado{};  // XML_ENVIADO
};

// True when a row at `de` may move to `para`.
bool MudancaPermitida(int de, int para);

// Writes the named fields of the work row `sequencia`. A move of SITUACAO
// the rules above do not allow is refused (std::logic_error naming the row
// and both states) and nothing is written; database errors are raised.
// Nothing to write: nothing is done.
void AtualizaRequisicao(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos);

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
