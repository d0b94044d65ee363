/*
 * Gives nullopt for every failure without looking at its arguments, which is why the parameters
 * stay unnamed.
 */
#include "server/tipos/envio/uRespostaErpEnvio.h"

std::optional<TLinhaPendente> TRespostaErpEnvio::LinhaDeFalha(const std::string&, const std::string&, const std::string&,
                                                              TCodigoStatus,
                                                              const std::string&) const {
  return std::nullopt;
}
