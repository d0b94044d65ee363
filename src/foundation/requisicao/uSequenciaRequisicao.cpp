/*
 * Derives the next work-row number from the table's maximum, reserving nothing itself.
 */
#include "foundation/requisicao/uSequenciaRequisicao.h"

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

std::int64_t SequenciaRequisicao(TConexao& banco) {
  const TResultado r = banco.Consulta(
      CompatibilizaBanco("select coalesce(max(SEQUENCIA),0) SEQUENCIA   from QZEV_REQANDAMENTO ", banco.Tipo()));
  // An empty table still returns one row, whose coalesced 0 becomes 1 below.
  if (r.linhas.empty()) return 1;
  return r.linhas.front().front().AsLargeInt() + 1;
}
