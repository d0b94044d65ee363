#pragma once
// The pauses SEFAZ asked of the companies' calls (server/sefaz/uPausasSefaz.h)
// kept in the configuration database, QZEV_PAUSAS (created at start-up,
// foundation/config/uTezmoNFeAtualizaBanco.h): a start of the server takes
// them back, so no call of a company goes to a service SEFAZ paused before
// the pause ends, whatever happened to the server in between.

#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uDataHora.h"
#include "server/sefaz/uPausasSefaz.h"

// Keeps the pause of the company's calls to the address until `fim`, in
// place of an earlier one. Database errors are raised.
void GravaPausa(TConexao& banco, const std::string& cnpj, const std::string& endereco, TDateTime fim);
// The pauses kept that last beyond `agora`, given to `pausas`; those that
// ended are forgotten. Their number; database errors are raised.
int RestauraPausas(TConexao& banco, TPausasSefaz& pausas, TDateTime agora);
