#include "foundation/dados/uDadosTransacao.h"

#include <exception>

void EmTransacao(TConexao& banco, const std::function<void()>& trabalho) {
  const bool sqlite = banco.Tipo() == tbSQLite;
  if (sqlite) {
    banco.Executa("BEGIN IMMEDIATE");
  } else {
    banco.StartTransaction();
  }
  try {
    trabalho();
    // A refused commit leaves the transaction open: it is undone below, or
    // everything later on this connection would stay uncommitted.
    sqlite ? static_cast<void>(banco.Executa("COMMIT")) : banco.Commit();
  } catch (...) {
    // any failure of the work or of its commit undoes the transaction
    try {
      sqlite ? static_cast<void>(banco.Executa("ROLLBACK")) : banco.Rollback();
    } catch (const std::exception&) {
      // The work's own error is the one worth reporting.
    }
    throw;
  }
}
