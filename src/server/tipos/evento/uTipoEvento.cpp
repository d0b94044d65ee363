#include "server/tipos/evento/uTipoEvento.h"

#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/evento/uPexoEvento.h"
#include "server/tipos/uPassosDosTipos.h"

TPassoDoTipo EnvioDoEvento() {
  return Envio("Processando Evento: [", Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio,
                                                              {.certificado = TCertificadoExigido::ForaDoZandor}));
}

void RegistraTipoEvento(TCatalogoPexo& catalogo) {
  catalogo.Registra({.tipoKind = kTipoKindEvento, .leitor = Leitor<TEventoXML>(), .envio = EnvioDoEvento()});
}
