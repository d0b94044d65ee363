#pragma once
// The consultation (CONSULTA): an NF-e's situation asked of SEFAZ.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoConsulta(TCatalogoPexo& catalogo);
