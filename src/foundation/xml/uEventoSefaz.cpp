/*
 * Classifies event types and answer codes: 135 and 136 are both linked and registered, 155 only
 * registered.
 */
#include "foundation/xml/uEventoSefaz.h"

bool EventoNaUF(const std::string& tipoEvento) { return tipoEvento == "110110" || tipoEvento == "110111"; }

bool EventoRegistrado(const std::string& cStat) { return EventoVinculado(cStat) || cStat == "155"; }

bool EventoVinculado(const std::string& cStat) { return cStat == "135" || cStat == "136"; }
