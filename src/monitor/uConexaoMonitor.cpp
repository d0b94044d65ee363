/*
 * Takes the connection from the data module's query at each call and keeps none here.
 */
#include "monitor/uConexaoMonitor.h"

#include <stdexcept>

#include "foundation/config/udmTezmoNFeConfiguracao.h"

std::shared_ptr<TConexao> ConexaoMonitor() {
  if (!dmTezmoNFeConfiguracao) throw std::logic_error("Módulo de configuração não criado");
  return dmTezmoNFeConfiguracao->qryEmpresas.Connection();
}
