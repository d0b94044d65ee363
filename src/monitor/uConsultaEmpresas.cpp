/*
 * Reads every company with one unfiltered select and copies the columns by position, so the select
 * list, at(0) to at(2) and TEmpresaMonitor's fields must keep the same order.
 */
#include "monitor/uConsultaEmpresas.h"

#include "foundation/dados/uDadosConexao.h"

std::vector<TEmpresaMonitor> LeEmpresas(const std::shared_ptr<TConexao>& conexao) {
  const TResultado empresas = conexao->Consulta(
      "select DES_EMPRESA, CNPJ, PATH_ENTRADA from QZEV_EMPRESAS order by ID_SERVER, ID_INSTANCIA, DES_EMPRESA");
  std::vector<TEmpresaMonitor> lidas;
  for (const std::vector<TValor>& linha : empresas.linhas)
    lidas.push_back({linha.at(0).AsString(), linha.at(1).AsString(), linha.at(2).AsString()});
  return lidas;
}
