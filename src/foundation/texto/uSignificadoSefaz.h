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
// A code SEFAZ answers that has no row is a refusal. A row holds its code
// as SEFAZ's number, and what a request that waits the code out says, so a
// new code, or a new meaning, is one row of the .cpp: that unit alone is
// rebuilt. Only a code some program compares with has a name in
// TCodigoSefaz (uCodigoStatus.h, which reaches most units).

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
  JaRecebida,        // SEFAZ holds the NF-e already (sent again): the key's consultation settles it
  Paralisada,        // the service is paused, or failed on SEFAZ's side (999): nothing known
                     // processed, sent again later
  NaoConsta,         // SEFAZ holds nothing under the key or receipt asked
  SvcDesativada,     // the SVC asked no longer serves the state: the state is asked
};

struct TLinhaSignificadoSefaz {
  int codigo;  // SEFAZ's cStat
  TSignificadoSefaz significado;
  // A code a request waits out (Paralisada): the request's text while it
  // waits, and what the operator is told the first time the request gets
  // the code (none: the log only); on the NF-e's authorisation, where the
  // contingency is open to the operator, `avisoAutorizacao` when the row has
  // one.
  const char* espera = nullptr;
  const char* aviso = nullptr;
  const char* avisoAutorizacao = nullptr;
};

// Every row, in the order of the codes.
const std::vector<TLinhaSignificadoSefaz>& TabelaSignificadosSefaz();

TSignificadoSefaz SignificadoSefaz(TCodigoStatus codigo);

// What a request waiting out `codigo` (ServicoParalisado) says: its row's
// text and the operator's notice (none: the log only) of the code's row,
// `autorizacao` on the NF-e's authorisation service. Each text is followed
// by the key, the request and SEFAZ's answer.
struct TEsperaSefaz {
  const char* texto;
  const char* aviso;
};
TEsperaSefaz EsperaSefaz(TCodigoStatus codigo, bool autorizacao);

// The codes of the rows with any of these meanings, in the order of the
// codes: the lists the monitor's queries bind.
std::vector<int> CodigosSefaz(std::initializer_list<TSignificadoSefaz> significados);
