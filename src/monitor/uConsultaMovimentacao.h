#pragma once
// What the request movement screen reads: the server's unfinished requests
// of QZEV_REQANDAMENTO (not done, not taken, not cancel-or-void), each with a
// readable label of its kind.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "desktop/uRowSetModel.h"

class TConexao;

// Columns of the grid, in order; kColunaSituacao is hidden.
enum TColunaMovimentacao {
  kColunaTipo, kColunaInstancia, kColunaBase, kColunaChave, kColunaEmitente,
  kColunaDataHora, kColunaStatus, kColunaDescricao, kColunaSituacao, kColunasMovimentacao
};

// The characters the grid's type column shows of a label; a longer one is
// cut there, so a kind's or an event type's label is written to fit.
inline constexpr std::size_t kLarguraTipoMovimentacao = 35;

// The label of a request kind, its descriptor's
// (foundation/requisicao/uDescritorTipoRequisicao.h); an event takes the
// suffix of the first tpEvento of its sent XML. A kind without a label
// shows as stored.
std::string RotuloTipoKind(const std::string& tipoKind, const std::string& xmlEnviado);

// The rows the screen shows, read now on `conexao`, in grid column order.
// Database errors reach the caller.
std::vector<LinhaRowSet> LeMovimentacao(const std::shared_ptr<TConexao>& conexao);
