#include "foundation/texto/uCodigoStatus.h"

#include "foundation/texto/uTexto.h"

TCodigoStatus LeCodigoStatus(const std::string& texto) {
  const std::optional<int> numero = NumeroDosDigitos(texto);
  return numero ? TCodigoStatus(*numero) : TCodigoStatus();
}
