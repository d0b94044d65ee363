/*
 * Keeps the end of each pause by company and address in QZEV_PAUSAS, and hands those still running
 * back to the TPausasSefaz in memory.
 */
#include "server/esteira/uPausasGravadas.h"

void GravaPausa(TConexao& banco, const std::string& cnpj, const std::string& endereco, TDateTime fim) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  params.Add("ENDERECO").SetAsString(endereco);
  params.Add("FIM").SetValue(TValor::DataHora(fim));
  // One server serves the database: nothing comes between the two.
  if (banco.Executa("update QZEV_PAUSAS set FIM = :FIM where CNPJ = :CNPJ and ENDERECO = :ENDERECO", params) == 0)
    banco.Executa("insert into QZEV_PAUSAS (CNPJ, ENDERECO, FIM) values (:CNPJ, :ENDERECO, :FIM)", params);
}

int RestauraPausas(TConexao& banco, TPausasSefaz& pausas, TDateTime agora) {
  TParams params;
  params.Add("AGORA").SetValue(TValor::DataHora(agora));
  // Deleting before the select leaves only pauses still running to be restored and counted; one
  // that ends exactly at agora is already over.
  banco.Executa("delete from QZEV_PAUSAS where FIM <= :AGORA", params);
  const TResultado lidas = banco.Consulta("select CNPJ, ENDERECO, FIM from QZEV_PAUSAS", {});
  for (const auto& linha : lidas.linhas)
    pausas.Restaura(linha[0].AsString(), linha[1].AsString(), linha[2].AsDateTime());
  return static_cast<int>(lidas.linhas.size());
}
