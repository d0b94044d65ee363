#pragma once
// The monitor's lists read at most a few thousand rows, so a screen opened
// on years of documents stays responsive; when a filter matches more, the
// screen shows the newest rows (each list's order puts them first) and says
// how many there are and in which order they come.
//
//   TListaLimitada lista = LeListaLimitada(conexao, sql, params, ordem);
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

// The order of a list, newest first, so that a cut keeps today's rows.
struct TOrdemLista {
  std::string clausula;   // "order by DATA_EMISSAO desc, …"
  std::string descricao;  // the order as the hint says it: "por data de emissão, …"
};

// How the lists of documents by issue date say their order.
inline constexpr const char* kEmissaoMaisRecente = "por data de emissão, da mais recente à mais antiga";

// The lists of the work table QZEV_REQANDAMENTO: the last requests first
// (SEQUENCIA, its key, is handed out in order).
inline const TOrdemLista kRequisicoesMaisRecentes{"order by SEQUENCIA desc",
                                                  "da requisição mais recente à mais antiga"};

struct TListaLimitada {
  TResultado resultado;      // the rows read
  std::size_t lidas = 0;     // how many
  std::int64_t total = 0;    // rows the statement matches
  std::string ordem;         // TOrdemLista::descricao
  bool Cortada() const { return total > static_cast<std::int64_t>(lidas); }
  // "Mostrando as 5.000 mais recentes de 12.345 linhas (por data de emissão,
  // da mais recente à mais antiga). Refine o filtro para ver as demais."
  // when cut, otherwise empty.
  QString Aviso() const;
};

// Runs the select (without its order, without "FOR READ ONLY") in
// `ordem`, reading at most `limite` rows; only when it read that many it
// counts every match with "select count(*)" over the unordered statement
// and the same parameters. Database errors reach the caller.
TListaLimitada LeListaLimitada(TConexao& conexao, const std::string& sql, const TParams& params,
                               const TOrdemLista& ordem, std::size_t limite = kLimiteLista);

// A screen's list as its query module reads it.
struct TLeituraLista {
  std::vector<LinhaRowSet> linhas;
  QString aviso;  // TListaLimitada::Aviso ("" when whole)
};

// The bounded list of `sql` with the filter's conditions after `ligacao`
// (" where " or " and "), in `ordem`, each row read turned into a grid row
// by `converte`. Database errors reach the caller.
TLeituraLista LeListaFiltrada(TConexao& conexao, std::string sql, const TFiltroSql& filtro,
                              const std::string& ligacao, const TOrdemLista& ordem,
                              const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte);
