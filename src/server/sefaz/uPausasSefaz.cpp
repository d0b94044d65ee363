#include "server/sefaz/uPausasSefaz.h"

#include <algorithm>

std::optional<TDateTime> TPausasSefaz::PausadaAte(const std::string& cnpj, const std::string& endereco,
                                                  TDateTime agora) const {
  const auto pausa = fins_.find({cnpj, endereco});
  if (pausa == fins_.end() || MomentoChegou(pausa->second, agora)) return std::nullopt;
  return pausa->second;
}

TDateTime TPausasSefaz::Pausa(const std::string& cnpj, const std::string& endereco, TDateTime agora) {
  const TDateTime fim = agora + kMinutosPausaConsumoIndevido / (24.0 * 60.0);
  fins_[{cnpj, endereco}] = fim;
  if (aoPausar_) aoPausar_(cnpj, endereco, fim);
  return fim;
}

void TPausasSefaz::Restaura(const std::string& cnpj, const std::string& endereco, TDateTime fim) {
  const auto [pausa, nova] = fins_.try_emplace({cnpj, endereco}, fim);
  if (!nova) pausa->second = std::max(pausa->second, fim);
}
