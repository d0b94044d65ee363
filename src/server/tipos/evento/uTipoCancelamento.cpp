#include "server/tipos/evento/uTipoCancelamento.h"

#include "server/tipos/evento/uTipoEvento.h"

void RegistraTipoCancelamento(TCatalogoPexo& catalogo) {
  catalogo.Registra({.tipoKind = kTipoKindCancelamento, .envio = EnvioDoEvento()});
}
