/*
 * Schedules the next attempts of rows that stay in one state, held both in a map and in
 * QZEV_TENTATIVAS. Le fills the map for one state; NaVez and AguardaDesde answer from the map
 * alone, and Agenda writes the table and then the map. EsqueceMovidas works on the table only, so
 * a map read earlier keeps its entries.
 */
#include "server/esteira/uNovasTentativas.h"

#include <algorithm>

namespace {

constexpr const char* kInicioNota = "Tentativa [";
constexpr const char* kMeioNota = "] - próxima tentativa: [";

}  // namespace

std::string ComTentativa(const std::string& texto, int tentativas, TDateTime proxima) {
  // An earlier note ends the text: " - Tentativa [n] - próxima tentativa: [data]".
  std::string sem = texto;
  // The last note start is taken, and the text is cut there only if the middle part follows and a
  // bracket closes it. "Lote em processamento - Tentativa [1] - próxima tentativa: [...]" goes
  // back to "Lote em processamento" before the new note is added.
  const std::size_t nota = sem.rfind(std::string(" - ") + kInicioNota);
  if (nota != std::string::npos && sem.find(kMeioNota, nota) != std::string::npos && sem.back() == ']')
    sem.erase(nota);
  return (sem.empty() ? "" : sem + " - ") + NotaTentativa(tentativas, proxima);
}

std::string NotaTentativa(int tentativas, TDateTime proxima) {
  return kInicioNota + std::to_string(tentativas) + kMeioNota + FormatDateTime("dd/mm/yyyy hh:nn:ss", proxima) + "]";
}

TNovasTentativas TNovasTentativas::Le(TConexao& banco, TSituacaoRequisicao situacao) {
  TNovasTentativas lidas(situacao);
  TParams params;
  params.Add("SITUACAO").SetAsInteger(Numero(situacao));
  const TResultado linhas = banco.Consulta(
      "select SEQUENCIA, TENTATIVAS, DESDE, PROXIMA from QZEV_TENTATIVAS where SITUACAO = :SITUACAO", params);
  // Null columns read as 0, so a null TENTATIVAS makes the next Agenda record attempt 1.
  for (const auto& linha : linhas.linhas)
    lidas.tentativas_[linha[0].AsLargeInt()] = {.tentativas = linha[1].IsNull() ? 0 : linha[1].AsInteger(),
                                                .desde = linha[2].IsNull() ? 0 : linha[2].AsDateTime(),
                                                .proxima = linha[3].IsNull() ? 0 : linha[3].AsDateTime()};
  return lidas;
}

bool TNovasTentativas::NaVez(std::int64_t sequencia, TDateTime agora) const {
  const auto tentativa = tentativas_.find(sequencia);
  // A row with no entry has no attempt recorded in this state and may be served at once.
  return tentativa == tentativas_.end() || MomentoChegou(tentativa->second.proxima, agora);
}

std::optional<TDateTime> TNovasTentativas::AguardaDesde(std::int64_t sequencia) const {
  const auto tentativa = tentativas_.find(sequencia);
  if (tentativa == tentativas_.end()) return std::nullopt;
  return tentativa->second.desde;
}

TNovasTentativas::TTentativa TNovasTentativas::Agenda(TConexao& banco, std::int64_t sequencia, TDateTime agora,
                                                      std::optional<TDateTime> naoAntesDe) {
  // The first attempt sets desde and later ones carry it over, so it still marks the start of the
  // wait while tentativas and proxima move on.
  TTentativa tentativa = tentativas_.contains(sequencia) ? tentativas_[sequencia] : TTentativa{.desde = agora};
  ++tentativa.tentativas;
  // TDateTime counts days, hence the division by 86400: a wait of 60 seconds adds about 0.000694.
  tentativa.proxima = agora + SegundosAteNovaTentativa(tentativa.tentativas) / 86400.0;
  // naoAntesDe can lengthen the wait but not shorten it.
  if (naoAntesDe) tentativa.proxima = std::max(tentativa.proxima, *naoAntesDe);
  TParams params;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  banco.Executa("delete from QZEV_TENTATIVAS where SEQUENCIA = :SEQUENCIA", params);
  params.Add("SITUACAO").SetAsInteger(Numero(situacao_));
  params.Add("TENTATIVAS").SetAsInteger(tentativa.tentativas);
  params.Add("DESDE").SetAsDateTime(tentativa.desde);
  params.Add("PROXIMA").SetAsDateTime(tentativa.proxima);
  banco.Executa(
      "insert into QZEV_TENTATIVAS (SEQUENCIA, SITUACAO, TENTATIVAS, DESDE, PROXIMA)"
      " values (:SEQUENCIA, :SITUACAO, :TENTATIVAS, :DESDE, :PROXIMA)",
      params);
  // The map changes only once both statements have succeeded; an error raised by either leaves it
  // as it was.
  tentativas_[sequencia] = tentativa;
  return tentativa;
}

void TNovasTentativas::EsqueceMovidas(TConexao& banco) {
  // Both columns must match: a row that went from state 0 to 2 still exists, but its attempts kept
  // under 0 find no partner and are deleted.
  banco.Executa(
      "delete from QZEV_TENTATIVAS where not exists (select 1 from QZEV_REQANDAMENTO"
      " where QZEV_REQANDAMENTO.SEQUENCIA = QZEV_TENTATIVAS.SEQUENCIA"
      " and QZEV_REQANDAMENTO.SITUACAO = QZEV_TENTATIVAS.SITUACAO)");
}
