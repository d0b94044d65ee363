#pragma once
// The voiding (INUTILIZACAO): a range of NF-e numbers voided at SEFAZ.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoInutilizacao(TCatalogoPexo& catalogo);
