#pragma once
// The integration data module: one query on the ERP table NFEENTRADA of the
// integration database (BancoTezmo). The server configures it at start-up;
// nothing opens the query.

#include <memory>

#include "foundation/config/uEstadoConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"

class TdmTezmoNFeIntegracao {
 public:
  TdmTezmoNFeIntegracao();
  TdmTezmoNFeIntegracao(const TdmTezmoNFeIntegracao&) = delete;
  TdmTezmoNFeIntegracao& operator=(const TdmTezmoNFeIntegracao&) = delete;

  // Placeholder without parameters until ConfiguraConexao runs.
  std::shared_ptr<TConexao> conIntegracao;
  // "select documentdata, status, kind" / "  from NFEENTRADA" / " where status = 0"
  TQuery qryRequisicoes;

  // Puts the query on `conexao` (ConfiguracaoNFe->BancoTezmo().Conexao())
  // and adapts its SQL to ConfiguracaoNFe->BancoTezmo().Tipo().
  void ConfiguraConexao(const std::shared_ptr<TConexao>& conexao);
};

// The server's one instance, in the program's context.
inline constexpr TPonteiroNoContexto<TEstadoConfiguracao, TdmTezmoNFeIntegracao, &TEstadoConfiguracao::dmIntegracao>
    dmTezmoNFeIntegracao{};
