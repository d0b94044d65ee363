#pragma once
// The print request (IMPRESSAO): the DANFE of a stored NF-e printed again.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoImpressao(TCatalogoPexo& catalogo);
