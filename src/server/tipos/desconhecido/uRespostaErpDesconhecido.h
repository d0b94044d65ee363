#pragma once
// The answer to the ERP of a request whose first line names no kind, which
// the intake refuses: the NF-e's refusal line (12 fields, return kind 0,
// kKindNfe) with the request's ID_ENVIO where the key goes (the row's
// CHAVE_NFE holds it) and every field of a document empty.

#include "server/mensagens/uRespostaErp.h"

class TRespostaErpDesconhecido : public TRespostaErp {
 public:
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                             const std::string& chave, TCodigoStatus cStat,
                                             const std::string& xMotivo) const override;
};
