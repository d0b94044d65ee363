#include "server/mensagens/uRespostaErp.h"

int KindRetornoEvento(const std::string& tipoEvento) {
  if (tipoEvento == "110110") return kKindCartaCorrecao;
  if (tipoEvento == "110111") return kKindCancelamento;
  return kKindOutroEvento;
}

std::optional<TLinhaPendente> LinhaDeFalha(const TRespostaErp* resposta, const std::string& xml,
                                           const std::string& chave, TCodigoStatus cStat,
                                           const std::string& xMotivo) {
  if (!resposta) return std::nullopt;
  return resposta->LinhaDeFalha(xml, chave, cStat, xMotivo);
}
