/*
 * Fills the catalogue it is given by handing it to one registration function per kind, so the
 * catalogue is all they share.
 */
#include "server/tipos/uTiposDoServidor.h"

#include "server/tipos/cancinut/uTipoCanInut.h"
#include "server/tipos/consulta/uTipoConsulta.h"
#include "server/tipos/envio/uTipoAquisicao.h"
#include "server/tipos/envio/uTipoEnvio.h"
#include "server/tipos/evento/uTipoCancelamento.h"
#include "server/tipos/evento/uTipoEvento.h"
#include "server/tipos/impressao/uTipoImpressao.h"
#include "server/tipos/inutilizacao/uTipoInutilizacao.h"

// A new kind is one line here, over the registration of its own folder.
void RegistraTiposDoServidor(TCatalogoPexo& catalogo) {
  // Running any of these twice on one catalogue raises std::logic_error, because Registra refuses
  // a second row of a TIPO_KIND.
  RegistraTipoEnvio(catalogo);
  RegistraTipoEvento(catalogo);
  RegistraTipoCancelamento(catalogo);
  RegistraTipoConsulta(catalogo);
  RegistraTipoInutilizacao(catalogo);
  RegistraTipoImpressao(catalogo);
  RegistraTipoCanInut(catalogo);
  RegistraTipoAquisicao(catalogo);
}
