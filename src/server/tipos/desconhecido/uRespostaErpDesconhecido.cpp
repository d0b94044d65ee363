/*
 * Gives a request of unknown kind a refusal in the NF-e's line format, since it has no format of
 * its own.
 */
#include "server/tipos/desconhecido/uRespostaErpDesconhecido.h"

#include "server/mensagens/uLinhasErp.h"

std::optional<TLinhaPendente> TRespostaErpDesconhecido::LinhaDeFalha(const std::string&, const std::string&,
                                                                     const std::string& chave,
                                                                     TCodigoStatus cStat,
                                                                     const std::string& xMotivo) const {
  // Position carries the meaning: the key is fourth, the code eighth and the text ninth.
  return TLinhaPendente{MontaLinhaRetorno({"", "", "", chave, "", "", "", cStat.Texto(), xMotivo, "", "", ""}),
                        kKindNfe, ""};
}
