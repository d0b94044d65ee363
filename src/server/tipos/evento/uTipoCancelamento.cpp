/*
 * Registers the older cancellation kind with the event's answer and sending step but no reader, so
 * TiposAceitos leaves it out.
 */
#include "server/tipos/evento/uTipoCancelamento.h"

#include <memory>

#include "server/tipos/evento/uRespostaErpEvento.h"
#include "server/tipos/evento/uTipoEvento.h"

void RegistraTipoCancelamento(TCatalogoPexo& catalogo) {
  catalogo.Registra({.tipoKind = kTipoKindCancelamento,
                     .respostaErp = std::make_shared<TRespostaErpEvento>(),
                     .envio = EnvioDoEvento()});
}
