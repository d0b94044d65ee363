#pragma once
// A result's rows as a grid shows them: each row, read by column name, made
// into a grid row by `converte`, in the result's order.

#include <functional>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "foundation/dados/uDadosConexao.h"

class TLinhaConsulta;

std::vector<LinhaRowSet> LinhasGrade(const TResultado& resultado,
                                     const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte);
