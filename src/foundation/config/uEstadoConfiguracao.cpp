/*
 * Builds and tears down the settings state here because unique_ptr can delete its three objects
 * only as complete types.
 */
#include "foundation/config/uEstadoConfiguracao.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"

TEstadoConfiguracao::TEstadoConfiguracao() = default;

TEstadoConfiguracao::~TEstadoConfiguracao() {
  dmIntegracao.reset();
  dmConfiguracao.reset();
  configuracao.reset();
}
