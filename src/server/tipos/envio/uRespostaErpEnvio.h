#pragma once
// The answer to the ERP of an emission: one line of 12 fields, return kind
// 0 (kKindNfe), written by its steps (TPexoEnvio: the refusal when SEFAZ
// refuses, and the finalisation's authorisation or failure). A failure
// before SEFAZ ends the row in error (3), and the finalisation answers it
// with the refusal's line: the kind keeps no line of its own on the row.

#include "server/mensagens/uRespostaErp.h"

class TRespostaErpEnvio : public TRespostaErp {
 public:
  // None: the finalisation answers.
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                             const std::string& chave, TCodigoStatus cStat,
                                             const std::string& xMotivo) const override;
};
