/*
 * Registers the event kind with its reader, its answer to the ERP and a sending step that is built
 * apart, so that another kind can run the same operation.
 */
#include "server/tipos/evento/uTipoEvento.h"

#include <memory>

#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/evento/uPexoEvento.h"
#include "server/tipos/evento/uRespostaErpEvento.h"
#include "server/tipos/uPassosDosTipos.h"

TPassoDoTipo EnvioDoEvento() {
  // Operacao opens the context with this certificate demand first, so a failed opening ends the
  // row without ExecutaEnvio running.
  return Envio("Processando Evento: [", Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio,
                                                              {.certificado = TCertificadoExigido::ForaDoZandor}));
}

void RegistraTipoEvento(TCatalogoPexo& catalogo) {
  catalogo.Registra({.tipoKind = kTipoKindEvento,
                     .respostaErp = std::make_shared<TRespostaErpEvento>(),
                     .leitor = Leitor<TEventoXML>(),
                     .envio = EnvioDoEvento()});
}
