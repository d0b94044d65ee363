/*
 * Sorts an event's cStat into two nested sets, the wider one adding only the late cancellation.
 */
#include "foundation/requisicao/uEventoSefaz.h"

bool EventoRegistrado(TCodigoStatus cStat) {
  return EventoVinculado(cStat) || cStat == TCodigoSefaz::csCancelamentoForaDePrazo;
}

bool EventoVinculado(TCodigoStatus cStat) {
  return cStat == TCodigoSefaz::csEventoVinculado || cStat == TCodigoSefaz::csEventoNaoVinculado;
}
