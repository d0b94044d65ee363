#include "config/uListasCadastro.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"

namespace {

// `sql` selects the code first, then its shown text.
TListaCodigos Lista(const char* sql) {
  const std::shared_ptr<TConexao>& banco = ConfiguracaoNFe->BancoSrv().Conexao();
  if (!banco) throw TErroBanco("Consulta sem conexão com o banco de dados");
  TListaCodigos lista;
  for (const std::vector<TValor>& linha : banco->Consulta(sql).linhas)
    lista.emplace_back(QString::fromStdString(linha.at(1).AsString()), QString::fromStdString(linha.at(0).AsString()));
  return lista;
}

}  // namespace

TListaCodigos ListaWebServices() {
  return Lista("select COD_WEBSERVICE, DES_WEBSERVICE from QZEV_WEBSERVICE order by COD_WEBSERVICE");
}

TListaCodigos ListaEstados() {
  return Lista("select COD_UF, DES_UF from QZEV_ESTADOS order by COD_UF");
}
