#pragma once
// Values of qzeventrada.STATUS, the inbox of the ERP's requests: the ERP,
// the monitor and the DF-e distribution write new rows, the server's intake
// takes them.

#include <cstdint>
#include <string>

#include "foundation/dados/uDadosConexao.h"

// The intake marks a row before it reads its text (1, then 2, ... for each
// read begun), and takes it together with its work row, or alone when it
// writes none (a kind this build does not serve, a row it gave up on). A
// row left marked is one whose read never ended (the server stopped while
// reading it, or its work row could not be written): it is read again, up
// to kLeiturasEntrada reads in all, then refused unread.
enum class TSituacaoEntrada : int {
  Nova = 0,
  Tomada = 7,
};

inline constexpr int kLeiturasEntrada = 3;

constexpr int Numero(TSituacaoEntrada situacao) { return static_cast<int>(situacao); }

// The SQL condition of the rows the intake has still to take: new, or
// marked by reads that never ended.
inline std::string EntradaAguardando() {
  return "STATUS >= " + std::to_string(Numero(TSituacaoEntrada::Nova)) +
         " and STATUS <= " + std::to_string(kLeiturasEntrada);
}

// Takes the inbox row ID_ENVIO (STATUS to 7), only while it still holds the
// mark `leitura` its read set, in one statement: a row another writer took
// or marked again is left to it (ERequisicaoMovida, uRequisicaoMovida.h).
// No such row: nothing is done. Database errors are raised.
void TomaEntrada(TConexao& banco, std::int64_t idEnvio, int leitura);
