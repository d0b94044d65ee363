#pragma once
// Values of qzeventrada.STATUS, the inbox of the ERP's requests: the ERP,
// the monitor and the DF-e distribution write new rows, the server's intake
// takes them.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"

// The intake counts each read it begins before it reads a row's text, in a
// table of its own, QZEV_LEITURA_ENTRADA (LEITURAS 1, 2, ...: the reads
// begun), and takes the row together with its work row, or alone when it
// writes none (a kind this build does not serve, a row it gave up on). The
// counts live outside the inbox row so that counting never makes the
// database write the row again (SQLite rewrites a whole row, its text
// included, for any change of it). A row with a count is one whose read
// never ended (the server stopped while reading it, or its work row could
// not be written): it is read again, up to kLeiturasEntrada reads in all,
// then refused unread. A row an earlier version marked in STATUS (1 to 3)
// counts those reads.
//
// A row whose text the intake will never read (beyond its bounds) is taken
// in its count, which becomes kTomadaNaLeitura: its inbox row keeps the
// STATUS the ERP wrote and is not written at all.
enum class TSituacaoEntrada : int {
  Nova = 0,
  Tomada = 7,
};

inline constexpr int kLeiturasEntrada = 3;
inline constexpr int kTomadaNaLeitura = 7;

constexpr int Numero(TSituacaoEntrada situacao) { return static_cast<int>(situacao); }

// The SQL condition of the rows the intake has still to take: new, or
// marked by an earlier version's reads, and not taken in their count.
inline std::string EntradaAguardando() {
  return "STATUS >= " + std::to_string(Numero(TSituacaoEntrada::Nova)) +
         " and STATUS <= " + std::to_string(kLeiturasEntrada) +
         " and ID_ENVIO not in (select ID_ENVIO from QZEV_LEITURA_ENTRADA where LEITURAS = " +
         std::to_string(kTomadaNaLeitura) + ")";
}

// The count of the row ID_ENVIO in QZEV_LEITURA_ENTRADA; none when it has
// none.
std::optional<int> LeiturasDaEntrada(TConexao& banco, std::int64_t idEnvio);

// Counts the read `leitura` of the row ID_ENVIO, committed as it stands,
// only while its count is still `anterior` (none: the row has no count yet,
// and is still to take). False when another writer counted first.
bool MarcaLeituraEntrada(TConexao& banco, std::int64_t idEnvio, std::optional<int> anterior, int leitura);

// Where a row is taken: its STATUS (7), or its count alone.
enum class TTomadaEntrada { NoStatus, NaLeitura };

// Takes the inbox row ID_ENVIO, only while its count still holds the read
// `leitura` its read set: `NoStatus` sets STATUS to 7, then drops the
// count (in the transaction of the work row's insert); `NaLeitura` sets the
// count to kTomadaNaLeitura. A row another writer took or counted again is
// left to it (ERequisicaoMovida, uRequisicaoMovida.h). No such row: nothing
// is done. Database errors are raised.
void TomaEntrada(TConexao& banco, std::int64_t idEnvio, int leitura, TTomadaEntrada onde = TTomadaEntrada::NoStatus);
