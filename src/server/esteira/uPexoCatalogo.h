#pragma once
// The table of request kinds of this build (the structure and its
// registration: server/tipos/uTipoRequisicao.h), and the DF-e distribution
// pass it hands the pipeline beside them.

#include <memory>
#include <string>

#include "server/tipos/uPassosDosTipos.h"
#include "server/tipos/uTipoRequisicao.h"

// The table of this build: the kinds the server's registrations add
// (server/tipos/uTiposDoServidor.cpp), the intake's own refusal of a
// request that names no kind, and the DF-e distribution.
TCatalogoPexo CatalogoPexo();
// The same table without a reader or an operation: the kinds and what the
// passes do with them, and nothing that runs.
TCatalogoPexo CatalogoSemPassos();
// The answer to the ERP of this build's kind `tipoKind`; none for a kind
// that answers nothing or is not in the table. The intake's refusal of a
// request takes it when the pipeline's own table has no row for the kind.
std::shared_ptr<const TRespostaErp> RespostaErpDoTipoKind(const std::string& tipoKind);

// The DF-e distribution over the monitor class TMonitor (a TPexoBase
// made with the configuration connection and values, with
// ExecutaDFe(cnpj) giving the pass's TResultadoOperacao).
template <class TMonitor>
TProcessaDFe MonitorDF() {
  return [](const std::string& cnpj, std::shared_ptr<TConexao> baseConfiguracao,
            const TConfiguracaoOperacao& configuracao) {
    TMonitor monitor({.baseConfiguracao = std::move(baseConfiguracao), .configuracao = configuracao});
    return monitor.ExecutaDFe(cnpj);
  };
}
