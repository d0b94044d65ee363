/*
 * Gives the return kind of an event type and forwards a failure to the kind's answer object, where
 * a null object yields no line, so callers need not test the pointer themselves.
 */
#include "server/mensagens/uRespostaErp.h"

#include "foundation/requisicao/uTiposEvento.h"

int KindRetornoEvento(const std::string& tipoEvento) {
  const std::optional<TTipoEvento> tipo = TipoEvento(tipoEvento);
  return tipo ? tipo->kindErp : kKindOutroEvento;
}

std::optional<TLinhaPendente> LinhaDeFalha(const TRespostaErp* resposta, const std::string& xml,
                                           const std::string& texto, const std::string& chave, TCodigoStatus cStat,
                                           const std::string& xMotivo) {
  if (!resposta) return std::nullopt;
  return resposta->LinhaDeFalha(xml, texto, chave, cStat, xMotivo);
}
