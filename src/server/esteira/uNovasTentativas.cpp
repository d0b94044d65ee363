#include "server/esteira/uNovasTentativas.h"

#include <algorithm>

namespace {

constexpr const char* kInicioNota = "Tentativa [";
constexpr const char* kMeioNota = "] - próxima tentativa: [";

}  // namespace

int SegundosAteNovaTentativa(int tentativas) {
  int espera = kPrimeiraEsperaSegundos;
  for (int i = 1; i < tentativas && espera < kEsperaMaximaSegundos; ++i) espera *= 2;
  return std::min(espera, kEsperaMaximaSegundos);
}

std::string ComTentativa(const std::string& texto, int tentativas, TDateTime proxima) {
  // An earlier note ends the text: " - Tentativa [n] - próxima tentativa: [data]".
  std::string sem = texto;
  const std::size_t nota = sem.rfind(std::string(" - ") + kInicioNota);
  if (nota != std::string::npos && sem.find(kMeioNota, nota) != std::string::npos && sem.back() == ']')
    sem.erase(nota);
  return (sem.empty() ? "" : sem + " - ") + NotaTentativa(tentativas, proxima);
}

std::string NotaTentativa(int tentativas, TDateTime proxima) {
  return kInicioNota + std::to_string(tentativas) + kMeioNota + FormatDateTime("dd/mm/yyyy hh:nn:ss", proxima) + "]";
}

bool TNovasTentativas::NaVez(std::int64_t sequencia, TDateTime agora) const {
  const auto tentativa = tentativas_.find(sequencia);
  return tentativa == tentativas_.end() || tentativa->second.proxima <= agora;
}

const TNovasTentativas::TTentativa& TNovasTentativas::Agenda(std::int64_t sequencia, TSituacaoRequisicao situacao,
                                                             TDateTime agora, std::optional<TDateTime> naoAntesDe) {
  TTentativa& tentativa = tentativas_[sequencia];
  if (tentativa.situacao != situacao) tentativa.tentativas = 0;
  tentativa.situacao = situacao;
  ++tentativa.tentativas;
  tentativa.proxima = agora + SegundosAteNovaTentativa(tentativa.tentativas) / 86400.0;
  if (naoAntesDe) tentativa.proxima = std::max(tentativa.proxima, *naoAntesDe);
  return tentativa;
}

void TNovasTentativas::Mantem(TSituacaoRequisicao situacao, const std::set<std::int64_t>& presentes) {
  std::erase_if(tentativas_, [&](const auto& item) {
    return item.second.situacao == situacao && !presentes.contains(item.first);
  });
}
