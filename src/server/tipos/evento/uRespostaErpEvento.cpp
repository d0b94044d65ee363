#include "server/tipos/evento/uRespostaErpEvento.h"

#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uLinhasErp.h"

std::optional<TLinhaPendente> TRespostaErpEvento::LinhaDeFalha(const std::string& xml, const std::string& chave,
                                                               TCodigoStatus cStat, const std::string& xMotivo) const {
  const std::string evento = SeparaTagXml(xml, "evento", true);
  return TLinhaPendente{MontaLinhaRetorno(CamposEvento(evento, "", cStat, xMotivo, chave, "", "")),
                        KindRetornoEvento(SeparaTagXml(evento, "tpEvento", false)), ""};
}
