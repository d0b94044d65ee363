#pragma once
// The DF-e rotation's turn (one company a tick when there are many, the
// DF-e timer of server/esteira/udmPexoServicos.h) kept in the configuration
// database, QZEV_VEZ_DFE (created at start-up,
// foundation/config/uTezmoNFeAtualizaBanco.h): the company whose pass comes
// next, kept before each pass runs, so that a restart, even one caused by a
// company's pass, goes on with the round instead of starting it again from
// the first company.

#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"

// Keeps `cnpj` as the company whose pass comes next. Database errors are
// raised.
void GravaVezDFe(TConexao& banco, const std::string& cnpj);
// The company kept as the next one; none when none is kept. Database errors
// are raised.
std::optional<std::string> LeVezDFe(TConexao& banco);
