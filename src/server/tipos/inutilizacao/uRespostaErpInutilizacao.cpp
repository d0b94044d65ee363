#include "server/tipos/inutilizacao/uRespostaErpInutilizacao.h"

#include <vector>

#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uLinhasErp.h"

std::optional<TLinhaPendente> TRespostaErpInutilizacao::LinhaDeFalha(const std::string& xml, const std::string&,
                                                                     TCodigoStatus cStat,
                                                                     const std::string& xMotivo) const {
  std::vector<std::string> campos = CamposInutilizacao(SeparaTagXml(xml, "inutNFe", true));
  campos[3] = cStat.Texto();
  campos[4] = xMotivo;
  return TLinhaPendente{MontaLinhaRetorno(campos), kKindInutilizacao, ""};
}
