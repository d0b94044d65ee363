#include "foundation/requisicao/uEventoSefaz.h"

bool EventoNaUF(const std::string& tipoEvento) { return tipoEvento == "110110" || tipoEvento == "110111"; }

bool EventoRegistrado(TCodigoStatus cStat) {
  return EventoVinculado(cStat) || cStat == TCodigoSefaz::csCancelamentoForaDePrazo;
}

bool EventoVinculado(TCodigoStatus cStat) {
  return cStat == TCodigoSefaz::csEventoVinculado || cStat == TCodigoSefaz::csEventoNaoVinculado;
}
