#pragma once
// When a work row that keeps failing is tried again. A row a pass served
// and left waiting in the state it took it from (an answer that may have
// reached SEFAZ still to settle at 0 with 9013, a lot whose result could
// not be asked at 2, a call put off) is not served at every tick: the
// waits grow from one minute, doubling after each attempt up to one hour,
// and a pause SEFAZ asked (656) is waited out whole. The row's text shows
// the attempts made and when the next one comes. The program keeps this
// for its run: after a start every waiting row is tried at the first tick.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/texto/uDataHora.h"

// The waits after the first attempt and at most, in seconds.
inline constexpr int kPrimeiraEsperaSegundos = 60;
inline constexpr int kEsperaMaximaSegundos = 3600;

// The wait after `tentativas` attempts that failed (1 or more).
int SegundosAteNovaTentativa(int tentativas);

// The attempts made and the next one: "Tentativa [3] - próxima tentativa:
// [17/12/2026 14:35:20]".
std::string NotaTentativa(int tentativas, TDateTime proxima);
// The row's text with that note after it (" - " between), an earlier such
// note taken away first: the text still begins with what the step wrote.
std::string ComTentativa(const std::string& texto, int tentativas, TDateTime proxima);

class TNovasTentativas {
 public:
  struct TTentativa {
    TSituacaoRequisicao situacao = TSituacaoRequisicao::srRecebida;  // the state the row waits in
    int tentativas = 0;
    TDateTime proxima = 0;
  };

  // Whether the row may be served at `agora`.
  bool NaVez(std::int64_t sequencia, TDateTime agora) const;
  // The row was served and still waits in `situacao`: one attempt more, and
  // the next one after its wait (not before `naoAntesDe`).
  const TTentativa& Agenda(std::int64_t sequencia, TSituacaoRequisicao situacao, TDateTime agora,
                           std::optional<TDateTime> naoAntesDe);
  // The row no longer waits: its attempts are forgotten.
  void Esquece(std::int64_t sequencia) { tentativas_.erase(sequencia); }
  // Of the rows that wait in `situacao`, only those of `presentes` are kept
  // (the others were moved by someone else).
  void Mantem(TSituacaoRequisicao situacao, const std::set<std::int64_t>& presentes);

 private:
  std::map<std::int64_t, TTentativa> tentativas_;
};
