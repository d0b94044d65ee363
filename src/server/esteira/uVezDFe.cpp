/*
 * Keeps one CNPJ in the row ID_VEZ = 1: the write updates that row and inserts it only when the
 * update changed none.
 */
#include "server/esteira/uVezDFe.h"

void GravaVezDFe(TConexao& banco, const std::string& cnpj) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  // One server serves the database: nothing comes between the two.
  if (banco.Executa("update QZEV_VEZ_DFE set CNPJ = :CNPJ where ID_VEZ = 1", params) == 0)
    banco.Executa("insert into QZEV_VEZ_DFE (ID_VEZ, CNPJ) values (1, :CNPJ)", params);
}

std::optional<std::string> LeVezDFe(TConexao& banco) {
  const TResultado lida = banco.Consulta("select CNPJ from QZEV_VEZ_DFE where ID_VEZ = 1", {});
  // A null CNPJ counts as none kept, like a missing row.
  if (lida.linhas.empty() || lida.linhas[0][0].IsNull()) return std::nullopt;
  return lida.linhas[0][0].AsString();
}
