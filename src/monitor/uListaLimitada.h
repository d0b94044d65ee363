#pragma once
// The monitor's lists read at most a few thousand rows, so a screen opened
// on years of documents stays responsive; when a filter matches more, the
// screen shows the first rows and says how many there are.
//
//   TListaLimitada lista = LeListaLimitada(conexao, sql, params);
//   use(lista.resultado);                                 // the rows read
//   lblAviso.setText(lista.Aviso());                      // "" when whole

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "foundation/dados/uDadosConexao.h"

class TFiltroSql;
class TLinhaConsulta;

constexpr std::size_t kLimiteLista = 5000;

struct TListaLimitada {
  TResultado resultado;      // the rows read
  std::size_t lidas = 0;     // how many
  std::int64_t total = 0;    // rows the statement matches
  bool Cortada() const { return total > static_cast<std::int64_t>(lidas); }
  // "Mostrando as primeiras 5.000 de 12.345 linhas. Refine o filtro para ver
  // as demais." when cut, otherwise empty.
  QString Aviso() const;
};

// Runs the select reading at most `limite` rows; only when it read that many
// it counts every match with "select count(*)" over the same statement and
// parameters. Database errors reach the caller.
TListaLimitada LeListaLimitada(TConexao& conexao, const std::string& sql, const TParams& params,
                               std::size_t limite = kLimiteLista);

// A screen's list as its query module reads it.
struct TLeituraLista {
  std::vector<LinhaRowSet> linhas;
  QString aviso;  // TListaLimitada::Aviso ("" when whole)
};

// The bounded list of `sql` with the filter's conditions after `ligacao`
// (" where " or " and ") and then `fim` (order, "FOR READ ONLY"), each row
// read turned into a grid row by `converte`. Database errors reach the caller.
TLeituraLista LeListaFiltrada(TConexao& conexao, std::string sql, const TFiltroSql& filtro,
                              const std::string& ligacao, const std::string& fim,
                              const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte);
