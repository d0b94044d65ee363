#pragma once
// Values of qzeventrada.STATUS, the inbox of the ERP's requests: the ERP,
// the monitor and the DF-e distribution write new rows, the server's intake
// takes them.

// The intake takes a row together with its work row, or alone when it
// writes none (a kind this build does not serve, a row it gave up on).
enum class TSituacaoEntrada : int {
  Nova = 0,
  Tomada = 7,
};

constexpr int Numero(TSituacaoEntrada situacao) { return static_cast<int>(situacao); }
