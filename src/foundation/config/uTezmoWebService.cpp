/*
 * Looks up the web-service addresses of a state with one query that joins the state to the set it
 * names. The set picks the join column, the environment picks the column prefix, and the row is
 * read back by position, so the select list and the reading loop must keep the same order.
 */
#include "foundation/config/uTezmoWebService.h"

#include <stdexcept>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

const char* ColunaEstadoWeb(TConjuntoServicos conjunto) {
  switch (conjunto) {
    case TConjuntoServicos::Autorizacao: return "WS_AUTORIZACAO";
    case TConjuntoServicos::Eventos: return "WS_EVENTOS";
    case TConjuntoServicos::Epec: return "WS_EPEC";
    case TConjuntoServicos::ContingenciaSvc: return "WS_SVC";
    case TConjuntoServicos::EventosUF: return "WS_EVENTO_UF";
  }
  // Reached by a number cast to the enum without matching a case.
  throw std::invalid_argument("Conjunto de web services inválido: " + std::to_string(static_cast<int>(conjunto)) +
                              " (de 0 a 4)");
}

bool LeWebServiceDoEstado(TConexao& banco, int codigoUf, int ambiente, TConjuntoServicos conjunto,
                          TWebService& webService) {
  // A column name cannot be a bound parameter, so it is joined into the SQL from fixed literals;
  // the state code is bound.
  const std::string colunaEstado = ColunaEstadoWeb(conjunto);
  const std::string prefixo = ambiente == 1 ? "PRO_" : "HOM_";
  std::string colunas;
  for (const char* servico : kColunasServicoWeb)
    colunas += "W." + prefixo + servico + ", W." + prefixo + servico + "_VER, ";
  const std::string sql = CompatibilizaBanco(
      "select " + colunas + "W.TIPO_AUTORIZADOR from QZEV_ESTADOS E inner join QZEV_WEBSERVICE W"
      " on (W.COD_WEBSERVICE = E." + colunaEstado + ") where E.COD_UF = :COD_UF FOR READ ONLY",
      banco.Tipo());
  TParams params;
  params.Add("COD_UF").SetAsInteger(codigoUf);
  const TResultado resultado = banco.Consulta(sql, params);
  // The inner join gives no row when the state is unknown, its column is null or the set does not
  // exist.
  if (resultado.linhas.empty()) return false;

  const std::vector<TValor>& linha = resultado.linhas.front();
  // Address and version alternate: NfeAutorizacao, index 7, is read from columns 14 and 15, and
  // TIPO_AUTORIZADOR follows the ten pairs at 20.
  for (size_t i = 0; i < kColunasServicoWeb.size(); ++i) {
    webService.SetEndereco(static_cast<TColunaWeb>(i), linha.at(2 * i).AsString());
    webService.SetVersao(static_cast<TColunaWeb>(i), linha.at(2 * i + 1).AsString());
  }
  webService.SetTipoWebService(static_cast<int>(linha.at(2 * kColunasServicoWeb.size()).AsInteger()));
  webService.SetCodigoUf(codigoUf);
  return true;
}
