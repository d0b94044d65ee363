#pragma once
// The cancel-or-void (CANCINUT): an NF-e cancelled when SEFAZ authorised
// it, its number voided when not.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoCanInut(TCatalogoPexo& catalogo);
