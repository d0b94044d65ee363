#pragma once
// The monitor's resend of an NF-e's e-mail (AQUISICAO): a row the monitor
// hands to the finalisation, served by the emission's e-mail step.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoAquisicao(TCatalogoPexo& catalogo);
