#pragma once
// Values of qzeventrada.STATUS, the inbox of the ERP's requests: the ERP,
// the monitor and the DF-e distribution write new rows, the server's intake
// takes them.

#include <cstdint>

#include "foundation/dados/uDadosConexao.h"

// The intake takes a row together with its work row, or alone when it
// writes none (a kind this build does not serve, a row it gave up on).
enum class TSituacaoEntrada : int {
  Nova = 0,
  Tomada = 7,
};

constexpr int Numero(TSituacaoEntrada situacao) { return static_cast<int>(situacao); }

// Takes the inbox row ID_ENVIO (STATUS 0 to 7), only while it is still new,
// in one statement: a row another writer took first is left to it
// (ERequisicaoMovida, uRequisicaoMovida.h). No such row: nothing is done.
// Database errors are raised.
void TomaEntrada(TConexao& banco, std::int64_t idEnvio);
