/*
 * Installs the built-in web-service sets into an empty table and raises old event-service versions
 * in sets already stored. Both count the rows their statements changed.
 */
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
    // The test is for upper-case INSERT at the very start; any other statement of the script
    // counts as states.
    if (comando.rfind("INSERT", 0) == 0) instalados.conjuntos += static_cast<int>(linhas);
    else instalados.estados += static_cast<int>(linhas);
  }
  transacao.Commit();
  return instalados;
}

int CorrigeVersaoEventosSefaz(TConexao& banco) {
  int corrigidos = 0;
  for (const std::string prefixo : {"PRO_", "HOM_"}) {
    // Trimming and upper case make padding and letter case irrelevant. The patterns have no
    // closing %, so an address ending in "?wsdl" is kept. A second run finds no "1.00" left to
    // change and returns 0.
    const std::string endereco = "upper(rtrim(" + prefixo + "RECEPCAOEVENTO))";
    corrigidos += static_cast<int>(banco.Executa(
        "update QZEV_WEBSERVICE set " + prefixo + "RECEPCAOEVENTO_VER = '4.00' where rtrim(" + prefixo +
        "RECEPCAOEVENTO_VER) = '1.00' and (" + endereco + " like '%RECEPCAOEVENTO4' or " + endereco +
        " like '%RECEPCAOEVENTO4.ASMX')"));
  }
  return corrigidos;
}
