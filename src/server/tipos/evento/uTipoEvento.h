#pragma once
// The event (EVENTO, and the ERP's CANCELAMENTO word): an NF-e's event
// registered at SEFAZ and answered to the ERP.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoEvento(TCatalogoPexo& catalogo);

// The event's sending step, which the rows of the earlier cancellation
// kind (CANCELAMENTO) take too.
TPassoDoTipo EnvioDoEvento();
