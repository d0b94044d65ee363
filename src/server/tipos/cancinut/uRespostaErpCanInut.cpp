/*
 * Builds the ERP's cancellation line from a single field order, so a failure line keeps the
 * positions of a registered cancellation.
 */
#include "server/tipos/cancinut/uRespostaErpCanInut.h"

#include "server/mensagens/uLinhasErp.h"

std::vector<std::string> TRespostaErpCanInut::CamposCancelamento(TCodigoStatus cStat, const std::string& xMotivo,
                                                                 const std::string& chave,
                                                                 const std::string& dhRegEvento,
                                                                 const std::string& nProt) {
  return {"", cStat.Texto(), xMotivo, chave, dhRegEvento, nProt, ""};
}

std::optional<TLinhaPendente> TRespostaErpCanInut::LinhaDeFalha(const std::string&, const std::string&,
                                                                const std::string& chave,
                                                                TCodigoStatus cStat,
                                                                const std::string& xMotivo) const {
  // Time and protocol go in as empty strings instead of being dropped, so the line keeps its 7
  // fields and the key stays fourth.
  return TLinhaPendente{MontaLinhaRetorno(CamposCancelamento(cStat, xMotivo, chave, "", "")), kKindCancelamento, ""};
}
