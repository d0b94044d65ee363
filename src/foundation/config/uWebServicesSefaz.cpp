#include "foundation/config/uWebServicesSefaz.h"

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/dados/uTezmoNFeBanco.h"

TWebServicesInstalados InstalaWebServicesSefaz(TConexao& banco) {
  TWebServicesInstalados instalados;
  const TResultado existentes = banco.Consulta("select count(*) from QZEV_WEBSERVICE");
  if (!existentes.linhas.empty() && existentes.linhas.front().front().AsInteger() > 0) return instalados;

  TTransacao transacao(banco);
  for (const std::string& comando : SeparaComandosSql(ScriptWebServicesSefaz())) {
    const std::int64_t linhas = banco.Executa(CompatibilizaBanco(comando, banco.Tipo()));
    if (comando.rfind("INSERT", 0) == 0) instalados.conjuntos += static_cast<int>(linhas);
    else instalados.estados += static_cast<int>(linhas);
  }
  transacao.Commit();
  return instalados;
}
