#pragma once
// What SEFAZ's answer to an event (its cStat) means to every program: the
// server that sends the event and the DANFE that marks a cancelled NF-e.
// What an event's type means is its row of uTiposEvento.h.

#include <string>

#include "foundation/texto/uCodigoStatus.h"

// SEFAZ registered the event: 135, 136 or 155 (a cancellation out of time).
bool EventoRegistrado(TCodigoStatus cStat);

// Registered with one of the two answers that leave the NF-e's document to
// be kept with the event: 135 or 136.
bool EventoVinculado(TCodigoStatus cStat);
