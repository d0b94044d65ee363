#include "config/uListasCadastro.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"

namespace {

TListaCodigos Lista(const char* sql, const char* texto, const char* codigo) {
  TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
  consulta.SQL().Add(sql);
  consulta.Open();
  TListaCodigos lista;
  for (; !consulta.Eof(); consulta.Next())
    lista.emplace_back(QString::fromStdString(consulta.FieldByName(texto).AsString()),
                       QString::fromStdString(consulta.FieldByName(codigo).AsString()));
  return lista;
}

}  // namespace

TListaCodigos ListaWebServices() {
  return Lista("select COD_WEBSERVICE, DES_WEBSERVICE from QZEV_WEBSERVICE order by COD_WEBSERVICE",
               "DES_WEBSERVICE", "COD_WEBSERVICE");
}

TListaCodigos ListaEstados() {
  return Lista("select COD_UF, DES_UF from QZEV_ESTADOS order by COD_UF", "DES_UF", "COD_UF");
}
