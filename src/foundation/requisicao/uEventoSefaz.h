#pragma once
// What an event's type and SEFAZ's answer to it (its cStat) mean to every
// program: the server that sends the event and the DANFE that marks a
// cancelled NF-e.

#include <string>

#include "foundation/texto/uCodigoStatus.h"

// The correction letter (110110) and the cancellation (110111): the events
// the state's own event service receives; the others go to the national one.
bool EventoNaUF(const std::string& tipoEvento);

// SEFAZ registered the event: 135, 136 or 155 (a cancellation out of time).
bool EventoRegistrado(TCodigoStatus cStat);

// Registered with one of the two answers that leave the NF-e's document to
// be kept with the event: 135 or 136.
bool EventoVinculado(TCodigoStatus cStat);
