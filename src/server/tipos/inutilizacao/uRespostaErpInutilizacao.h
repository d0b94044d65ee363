#pragma once
// The answer to the ERP of a voiding request: one line of the 14 fields of
// CamposInutilizacao (server/mensagens/uLinhasErp.h), return kind 2
// (kKindInutilizacao). The voiding's call writes it with SEFAZ's answer
// (server/operacoes/uEnvioInutilizacao.h), also on cancel-or-void's voiding
// road.

#include "server/mensagens/uRespostaErp.h"

class TRespostaErpInutilizacao : public TRespostaErp {
 public:
  // The fields of the unsigned inutNFe of the message (of a request refused
  // before it was built, the range's fields as its 1100 gave them), with
  // the failure's code and text in the places of SEFAZ's and the request's
  // key (its voiding id, or its ID_ENVIO) in the place of the answer's Id.
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                             const std::string& chave, TCodigoStatus cStat,
                                             const std::string& xMotivo) const override;
};
