/*
 * Holds the query for entries of status 0 in the integration database, built on an unopened
 * connection until ConfiguraConexao supplies the caller's and adapts the SQL.
 */
#include "foundation/config/udmTezmoNFeIntegracao.h"

#include <stdexcept>

#include "foundation/config/uTezmoNFeConfiguracao.h"

TdmTezmoNFeIntegracao::TdmTezmoNFeIntegracao() : conIntegracao(std::make_shared<TConexao>()) {
  qryRequisicoes.SetConnection(conIntegracao);
  qryRequisicoes.SQL().Add("select documentdata, status, kind");
  qryRequisicoes.SQL().Add("  from NFEENTRADA");
  qryRequisicoes.SQL().Add(" where status = 0");
}

void TdmTezmoNFeIntegracao::ConfiguraConexao(const std::shared_ptr<TConexao>& conexao) {
  // Checked first, so a call made too early leaves the query as it was.
  if (!ConfiguracaoNFe) throw std::logic_error("ConfiguracaoNFe ainda não foi criado");
  qryRequisicoes.SetConnection(conexao);
  const std::string adaptado = CompatibilizaBanco(qryRequisicoes.SQL().Text(), ConfiguracaoNFe->BancoTezmo().Tipo());
  qryRequisicoes.SQL().Clear();
  qryRequisicoes.SQL().SetText(adaptado);
}
