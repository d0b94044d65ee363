#pragma once
// The number of a new row of the work table QZEV_REQANDAMENTO, shared by
// every program that adds request rows (the server for the ERP's requests,
// the monitor for its e-mail requests).
//
//   EmTransacao(banco, [&] {
//     const std::int64_t sequencia = SequenciaRequisicao(banco);
//     … insert the row with that SEQUENCIA …
//   });
// Inside one transaction the read and the insert are serialised against
// every other writer (on SQLite the transaction holds the write lock from
// its start), so no number is handed out twice.

#include <cstdint>

class TConexao;

// Highest SEQUENCIA of the work table plus one (1 on an empty table).
// Database errors reach the caller.
std::int64_t SequenciaRequisicao(TConexao& banco);
