#pragma once
// The cancellation rows of an earlier layout of the work table
// (CANCELAMENTO): no request of the ERP writes them any more (its word is
// an event's); those left are sent as events.

#include "server/tipos/uTipoRequisicao.h"

void RegistraTipoCancelamento(TCatalogoPexo& catalogo);
