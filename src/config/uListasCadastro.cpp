/*
 * Reads code lists from the configuration database for the look-up editors. The functions share
 * one connection, taken from the global configuration at each call, and query anew each time, so
 * nothing is cached here.
 */
#include "config/uListasCadastro.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"

namespace {

// Throws instead of returning a null connection, so callers can use the reference directly.
TConexao& Banco() {
  const std::shared_ptr<TConexao>& banco = ConfiguracaoNFe->BancoSrv().Conexao();
  if (!banco) throw EErroBanco("Consulta sem conexão com o banco de dados");
  return *banco;
}

// `sql` selects the code first, then its shown text.
TListaCodigos Lista(const char* sql) {
  TListaCodigos lista;
  for (const std::vector<TValor>& linha : Banco().Consulta(sql).linhas)
    lista.emplace_back(QString::fromStdString(linha.at(1).AsString()), QString::fromStdString(linha.at(0).AsString()));
  return lista;
}

}  // namespace

TListaCodigos ListaWebServices() {
  return Lista("select COD_WEBSERVICE, DES_WEBSERVICE from QZEV_WEBSERVICE order by COD_WEBSERVICE");
}

TListaCodigos ListaWebServicesDfe(bool ouDownload) {
  // Read and tested here: an empty text is NULL in some of the databases.
  const auto tem = [](const TValor& endereco) { return !endereco.AsString().empty(); };
  TListaCodigos lista;
  for (const std::vector<TValor>& linha :
       Banco().Consulta("select COD_WEBSERVICE, DES_WEBSERVICE, PRO_NFEDISTRIBUICAODFE, HOM_NFEDISTRIBUICAODFE,"
                       " PRO_NFEDOWNLOADNF, HOM_NFEDOWNLOADNF from QZEV_WEBSERVICE order by COD_WEBSERVICE")
           .linhas) {
    // One address in either environment is enough. A set with only a download address is listed
    // when ouDownload is true and left out when it is false.
    const bool distribuicao = tem(linha.at(2)) || tem(linha.at(3));
    const bool download = tem(linha.at(4)) || tem(linha.at(5));
    if (distribuicao || (ouDownload && download))
      lista.emplace_back(QString::fromStdString(linha.at(1).AsString()), QString::fromStdString(linha.at(0).AsString()));
  }
  return lista;
}

TListaCodigos ListaEstados() {
  return Lista("select COD_UF, DES_UF from QZEV_ESTADOS order by COD_UF");
}
