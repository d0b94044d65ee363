#pragma once
// The answer to the ERP of a cancel-or-void request on its cancellation
// road, and of one that failed before its road was known: one line of the
// 7 fields of CamposCancelamento, return kind 1 (kKindCancelamento). Its
// voiding road answers with the voiding's line
// (server/tipos/inutilizacao/uRespostaErpInutilizacao.h).

#include <string>
#include <vector>

#include "server/mensagens/uRespostaErp.h"

class TRespostaErpCanInut : public TRespostaErp {
 public:
  // The fields of the line: an empty first field, the code and text, the
  // access key, the registration's time and protocol, an empty last field.
  static std::vector<std::string> CamposCancelamento(TCodigoStatus cStat, const std::string& xMotivo,
                                                     const std::string& chave, const std::string& dhRegEvento,
                                                     const std::string& nProt);

  // The failure's code and text for the key, nothing registered.
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string& xml, const std::string& texto,
                                             const std::string& chave, TCodigoStatus cStat,
                                             const std::string& xMotivo) const override;
};
