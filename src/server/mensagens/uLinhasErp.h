#pragma once
// The ERP's return lines (qzevsaida): the fields of each kind's line and the
// line made of them. The operations write them with their answers, and
// uPexoRespostaErp.h with the failures that never reached SEFAZ.

#include <string>
#include <vector>

#include "foundation/requisicao/uCodigoStatus.h"

// One ERP return line of the fields given: each ";" becomes "," and each
// control character a blank, then the fields are joined by ";".
std::string MontaLinhaRetorno(const std::vector<std::string>& campos);

// The return kind of an event's line: 4 correction letter, 1 cancellation,
// 9 the others.
int KindRetornoEvento(const std::string& tipoEvento);

// The 15 fields of an event's result line: from the event sent (before
// sending, the unsigned evento), SEFAZ's answer (empty when there is none),
// the event's code and text, the key and the registration's time and
// protocol.
std::vector<std::string> CamposEvento(const std::string& evento, const std::string& resposta,
                                      TCodigoStatus cStat, const std::string& xMotivo,
                                      const std::string& chave, const std::string& dhRegEvento,
                                      const std::string& nProt);

// The return kind of a voiding's line.
inline constexpr int kKindInutilizacao = 2;

// The 14 fields of the result line of a voiding answered by SEFAZ: the
// first occurrence of each value in the answer, the first field empty (the
// answer has no element Id).
std::vector<std::string> CamposInutilizacao(const std::string& resposta);
