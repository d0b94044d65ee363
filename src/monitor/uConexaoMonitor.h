#pragma once
// The connection the monitor's screens read and write the configuration
// database through: the data module's, which opening the database
// (AbreBancoConfiguracao) points at the configuration's own.

#include <memory>

#include "foundation/dados/uDadosConexao.h"

// Throws std::logic_error when the data module was not created.
std::shared_ptr<TConexao> ConexaoMonitor();
