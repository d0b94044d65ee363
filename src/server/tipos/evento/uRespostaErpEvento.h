#pragma once
// The answer to the ERP of an event request, and of the rows of the earlier
// cancellation kind: one line of the 15 fields of CamposEvento
// (server/mensagens/uLinhasErp.h), whose return kind is its event type's
// (KindRetornoEvento: 4 correction letter, 1 cancellation, 9 the others).
// The operation writes it with SEFAZ's answer (TPexoEvento).

#include "server/mensagens/uRespostaErp.h"

class TRespostaErpEvento : public TRespostaErp {
 public:
  // The fields of the unsigned evento of the message, without SEFAZ's
  // answer, its registration's time or protocol; for a request refused
  // before its event was built, the environment and type its text names
  // (its 2100; 110111 for an older cancellation request) and the kind of
  // that type, so the ERP pairs it by KIND, key and type as any other.
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                             const std::string& chave, TCodigoStatus cStat,
                                             const std::string& xMotivo) const override;
};
