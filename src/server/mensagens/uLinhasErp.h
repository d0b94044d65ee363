#pragma once
// The ERP's return lines (qzevsaida): the line made of its fields, and the
// fields of the lines two kinds share (an event's: the event request and
// the rows of the earlier cancellation kind; a voiding's: the voiding
// request and cancel-or-void's voiding road). Each kind's answer object
// (uRespostaErp.h) says which fields its line has and its return kind.

#include <string>
#include <vector>

#include "foundation/texto/uCodigoStatus.h"

// One ERP return line of the fields given: each ";" becomes "," and each
// control character a blank, then the fields are joined by ";".
std::string MontaLinhaRetorno(const std::vector<std::string>& campos);

// The 15 fields of an event's result line: from the event sent (before
// sending, the unsigned evento), SEFAZ's answer (empty when there is none),
// the event's code and text, the key and the registration's time and
// protocol.
std::vector<std::string> CamposEvento(const std::string& evento, const std::string& resposta,
                                      TCodigoStatus cStat, const std::string& xMotivo,
                                      const std::string& chave, const std::string& dhRegEvento,
                                      const std::string& nProt);

// The 14 fields of the result line of a voiding answered by SEFAZ: the
// first occurrence of each value in the answer, the first field empty (the
// answer has no element Id).
std::vector<std::string> CamposInutilizacao(const std::string& resposta);
