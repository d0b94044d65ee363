#include "foundation/config/uTezmoWebService.h"

#include <stdexcept>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

bool LeWebServiceDoEstado(TConexao& banco, int codigoUf, int ambiente, int tipoServico, TWebService& webService) {
  if (tipoServico < 0 || tipoServico >= static_cast<int>(kColunasEstadoWeb.size()))
    throw std::invalid_argument("Tipo de serviço de web service inválido: " + std::to_string(tipoServico) +
                                " (de 0 a 4)");
  const std::string prefixo = ambiente == 1 ? "PRO_" : "HOM_";
  std::string colunas;
  for (const TColunaServicoWeb& servico : kColunasServicoWeb)
    colunas += "W." + prefixo + servico.Nome + ", W." + prefixo + servico.Nome + "_VER, ";
  const std::string sql = CompatibilizaBanco(
      "select " + colunas + "W.TIPO_AUTORIZADOR from QZEV_ESTADOS E inner join QZEV_WEBSERVICE W"
      " on (W.COD_WEBSERVICE = E." + std::string(kColunasEstadoWeb[tipoServico]) +
      ") where E.COD_UF = :COD_UF FOR READ ONLY",
      banco.Tipo());
  TParams params;
  params.Add("COD_UF").SetAsInteger(codigoUf);
  const TResultado resultado = banco.Consulta(sql, params);
  if (resultado.linhas.empty()) return false;

  const std::vector<TValor>& linha = resultado.linhas.front();
  for (size_t i = 0; i < kColunasServicoWeb.size(); ++i) {
    (webService.*kColunasServicoWeb[i].Endereco)(linha.at(2 * i).AsString());
    (webService.*kColunasServicoWeb[i].Versao)(linha.at(2 * i + 1).AsString());
  }
  webService.SetTipoWebService(static_cast<int>(linha.at(2 * kColunasServicoWeb.size()).AsInteger()));
  webService.SetCodigoUf(codigoUf);
  return true;
}
