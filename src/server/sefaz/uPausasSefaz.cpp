/*
 * Both kinds of pause are stored as an end time and compared with the caller's `agora`, so no
 * timer runs. Lookups leave expired entries in place: an outage's failure count thus outlives its
 * pause and lengthens the next one, until EmServico erases it.
 */
#include "server/sefaz/uPausasSefaz.h"

#include <algorithm>

std::optional<TDateTime> TPausasSefaz::PausadaAte(const std::string& cnpj, const std::string& endereco,
                                                  TDateTime agora) const {
  const auto pausa = fins_.find({cnpj, endereco});
  if (pausa == fins_.end() || MomentoChegou(pausa->second, agora)) return std::nullopt;
  return pausa->second;
}

TDateTime TPausasSefaz::Pausa(const std::string& cnpj, const std::string& endereco, TDateTime agora) {
  // TDateTime counts days, so the 60 minutes go in as 60 / 1440 of one.
  const TDateTime fim = agora + kMinutosPausaConsumoIndevido / (24.0 * 60.0);
  fins_[{cnpj, endereco}] = fim;
  if (aoPausar_) aoPausar_(cnpj, endereco, fim);
  return fim;
}

void TPausasSefaz::Restaura(const std::string& cnpj, const std::string& endereco, TDateTime fim) {
  const auto [pausa, nova] = fins_.try_emplace({cnpj, endereco}, fim);
  if (!nova) pausa->second = std::max(pausa->second, fim);
}

int SegundosAteNovaTentativa(int tentativas) {
  int espera = kPrimeiraEsperaSegundos;
  // Attempts 1, 2 and 6 give 60, 120 and 1920 seconds; the 7th reaches 3840, cut to 3600. Stopping
  // at the maximum also keeps a large count from overflowing `espera`.
  for (int i = 1; i < tentativas && espera < kEsperaMaximaSegundos; ++i) espera *= 2;
  return std::min(espera, kEsperaMaximaSegundos);
}

std::optional<TDateTime> TPausasSefaz::ForaDeServicoAte(const std::string& endereco, TDateTime agora) const {
  const auto fora = foraDeServico_.find(endereco);
  if (fora == foraDeServico_.end() || MomentoChegou(fora->second.fim, agora)) return std::nullopt;
  return fora->second.fim;
}

bool TPausasSefaz::IniciaChamada(const std::string& endereco) {
  if (respondidos_.contains(endereco)) return false;
  sondando_.insert(endereco);
  return true;
}

TDateTime TPausasSefaz::ForaDeServico(const std::string& endereco, TDateTime agora) {
  // Without this, IniciaChamada would return false and the first call after the pause would not be
  // a probe.
  respondidos_.erase(endereco);
  TForaDeServico& fora = foraDeServico_[endereco];
  ++fora.falhas;
  fora.fim = agora + SegundosAteNovaTentativa(fora.falhas) / 86400.0;
  return fora.fim;
}
