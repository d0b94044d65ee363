#pragma once
// What each of SEFAZ's answer codes (cStat) means, in one table that every
// program reads: the server acting on an answer, the monitor's lists (which
// rows ended well, which are events, cancellations, voidings) and the DANFE
// (whether an NF-e is cancelled). The questions one asks of a code
// (UsoAutorizado, EventoRegistrado, ...) are in uCodigoStatus.h and answer
// from this table.
//
//   SignificadoSefaz(LeCodigoStatus("155"));              // TSignificadoSefaz::EventoRegistrado
//   CodigosSefaz({TSignificadoSefaz::EventoRegistrado});  // {135, 136, 155}
//
// A code SEFAZ answers that has no row is a refusal. A row names its code
// with TCodigoSefaz (uCodigoStatus.h), so a code gets a name there first;
// that header reaches most units, this one only the few that read the
// table itself, and the table is in the .cpp: a meaning changed rebuilds
// one unit.

#include <initializer_list>
#include <vector>

#include "foundation/texto/uCodigoStatus.h"

enum class TSignificadoSefaz {
  Recusada,          // refused: nothing done (and any code the table lacks)
  Autorizada,        // the NF-e's use is authorised
  Denegada,          // the NF-e's use is denied: its number is used, kept with its protocol
  Cancelada,         // the NF-e is cancelled (the key's situation)
  Inutilizada,       // the voiding of the range is homologated
  EventoRegistrado,  // the event is registered: its document is kept
  Processada,        // the lot or the request was processed: each outcome is inside
  Aguarde,           // taken, or refused for now: asked again later
  Paralisada,        // the service is paused: nothing was processed, sent again later
  NaoConsta,         // SEFAZ holds nothing under the key or receipt asked
  SvcDesativada,     // the SVC asked no longer serves the state: the state is asked
};

struct TLinhaSignificadoSefaz {
  TCodigoSefaz codigo;
  TSignificadoSefaz significado;
};

// Every row, in the order of the codes.
const std::vector<TLinhaSignificadoSefaz>& TabelaSignificadosSefaz();

TSignificadoSefaz SignificadoSefaz(TCodigoStatus codigo);

// The codes of the rows with any of these meanings, in the order of the
// codes: the lists the monitor's queries bind.
std::vector<int> CodigosSefaz(std::initializer_list<TSignificadoSefaz> significados);
