#include "monitor/uListaLimitada.h"

#include <QLocale>

#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uDialetoSql.h"
#include "monitor/interno/uLinhasGrade.h"
#include "monitor/uFiltroMonitor.h"

QString TListaLimitada::Aviso() const {
  if (!Cortada()) return {};
  const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
  return QString::fromUtf8("Mostrando as primeiras %1 de %2 linhas. Refine o filtro para ver as demais.")
      .arg(brasil.toString(static_cast<qlonglong>(lidas)), brasil.toString(static_cast<qlonglong>(total)));
}

TListaLimitada LeListaLimitada(TConexao& conexao, const std::string& sql, const TParams& params, std::size_t limite) {
  TListaLimitada lista;
  lista.resultado = conexao.Consulta(sql, params, limite);
  lista.lidas = lista.resultado.linhas.size();
  lista.total = static_cast<std::int64_t>(lista.lidas);
  if (lista.lidas < limite) return lista;
  const TResultado contagem = conexao.Consulta("select count(*) from (" + RemoveForReadOnly(sql) + ") lista", params);
  lista.total = contagem.linhas.at(0).at(0).AsLargeInt();
  return lista;
}

TLeituraLista LeListaFiltrada(TConexao& conexao, std::string sql, const TFiltroSql& filtro, const std::string& ligacao,
                              const std::string& fim,
                              const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte) {
  TParams params;
  filtro.Aplica(sql, params, ligacao);
  sql += "\n" + fim;
  const TListaLimitada lista = LeListaLimitada(conexao, sql, params);
  TLeituraLista leitura;
  leitura.aviso = lista.Aviso();
  leitura.linhas = LinhasGrade(lista.resultado, converte);
  return leitura;
}
