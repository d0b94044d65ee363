#include "monitor/uListaLimitada.h"

#include <QLocale>
#include <string>

#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uDialetoSql.h"

QString TListaLimitada::Aviso() const {
  if (!Cortada()) return {};
  const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
  return QString::fromUtf8("Mostrando as primeiras %1 de %2 linhas. Refine o filtro para ver as demais.")
      .arg(brasil.toString(static_cast<qlonglong>(lidas)), brasil.toString(static_cast<qlonglong>(total)));
}

TListaLimitada AbreListaLimitada(TQuery& consulta, std::size_t limite) {
  consulta.Close();
  consulta.SetMaxLinhas(limite);
  consulta.Open();
  TListaLimitada lista;
  lista.lidas = static_cast<std::size_t>(consulta.RecordCount());
  lista.total = static_cast<std::int64_t>(lista.lidas);
  if (lista.lidas < limite) return lista;

  TQuery contagem(consulta.Connection());
  contagem.SQL().SetText("select count(*) from (" + RemoveForReadOnly(consulta.SQL().Text()) + ") lista");
  for (int i = 0; i < consulta.Params().Count(); ++i)
    contagem.ParamByName(consulta.Params().Items(i).Name()).SetValue(consulta.Params().Items(i).Value());
  contagem.Open();
  lista.total = contagem.Fields(0).AsLargeInt();
  return lista;
}
