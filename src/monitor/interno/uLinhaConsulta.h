#pragma once
// One row of a result (TConexao::Consulta) read by column name, letter case
// ignored, the way a data set's FieldByName finds it:
//
//   const TResultado r = conexao.Consulta("select CNPJ, LOGO from …", params);
//   for (std::size_t i = 0; i < r.linhas.size(); ++i) use(TLinhaConsulta(r, i)["CNPJ"].AsString());

#include <cstddef>
#include <string>

#include "foundation/dados/uDadosConexao.h"

class TLinhaConsulta {
 public:
  TLinhaConsulta(const TResultado& resultado, std::size_t linha) : resultado_(resultado), linha_(linha) {}

  // The value of the column; throws EErroBanco "Campo [NOME] não encontrado"
  // for a column the statement does not return.
  const TValor& operator[](const std::string& nome) const;

 private:
  const TResultado& resultado_;
  std::size_t linha_;
};
