#pragma once
// The request kinds this build's server serves.

#include "server/tipos/uTipoRequisicao.h"

// Registers each kind (its folder's registration function) in `catalogo`.
void RegistraTiposDoServidor(TCatalogoPexo& catalogo);
