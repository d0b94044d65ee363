/*
 * Reads a list up to a row limit, finds out how many rows match and words the notice for a cut
 * list. LeListaFiltrada adds the filter to the statement, has LeListaLimitada read it, then takes
 * the notice and the grid rows from that one result.
 */
#include "monitor/uListaLimitada.h"

#include <QLocale>

#include "foundation/dados/uDadosParametros.h"
#include "monitor/interno/uLinhasGrade.h"
#include "monitor/uFiltroMonitor.h"

QString TListaLimitada::Aviso() const {
  if (!Cortada()) return {};
  const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
  return QString::fromUtf8("Mostrando as %1 mais recentes de %2 linhas (%3). Refine o filtro para ver as demais.")
      .arg(brasil.toString(static_cast<qlonglong>(lidas)), brasil.toString(static_cast<qlonglong>(total)),
           QString::fromStdString(ordem));
}

TListaLimitada LeListaLimitada(TConexao& conexao, const std::string& sql, const TParams& params,
                               const TOrdemLista& ordem, std::size_t limite) {
  TListaLimitada lista;
  lista.ordem = ordem.descricao;
  lista.resultado = conexao.Consulta(sql + "\n" + ordem.clausula + "\nFOR READ ONLY", params, limite);
  lista.lidas = lista.resultado.linhas.size();
  lista.total = static_cast<std::int64_t>(lista.lidas);
  // Fewer rows than the limit means the list is whole, and the count is saved. At exactly 5,000 it
  // may be whole or cut; a count of 5,000 then leaves Cortada false.
  if (lista.lidas < limite) return lista;
  // Counted without the order, which only costs a sort here.
  const TResultado contagem = conexao.Consulta("select count(*) from (" + sql + ") lista", params);
  lista.total = contagem.linhas.at(0).at(0).AsLargeInt();
  return lista;
}

TLeituraLista LeListaFiltrada(TConexao& conexao, std::string sql, const TFiltroSql& filtro, const std::string& ligacao,
                              const TOrdemLista& ordem,
                              const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte) {
  TParams params;
  // `sql` is this function's own copy. The conditions must be in it before the read, because the
  // count wraps the same text and uses the same parameters.
  filtro.Aplica(sql, params, ligacao);
  const TListaLimitada lista = LeListaLimitada(conexao, sql, params, ordem);
  TLeituraLista leitura;
  leitura.aviso = lista.Aviso();
  leitura.linhas = LinhasGrade(lista.resultado, converte);
  return leitura;
}
