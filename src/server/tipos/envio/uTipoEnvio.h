#pragma once
// The emission (ENVIO): an NF-e sent to SEFAZ, its receipt awaited,
// printed, answered to the ERP and mailed.

#include "server/tipos/uTipoRequisicao.h"

// The items SEFAZ takes in one NF-e: a request with more is refused at the
// intake (9014).
inline constexpr int kMaximoItensNfe = 990;

void RegistraTipoEnvio(TCatalogoPexo& catalogo);

// The e-mail of an authorised NF-e (TPexoEnvio::EnviaEmail): the emission's
// last step, and the monitor's resend (AQUISICAO).
TOperacaoRequisicao EmailDaNfe();
