#pragma once
// When a work row that keeps failing is tried again. A row a pass served
// and left waiting in the state it took it from (an answer that may have
// reached SEFAZ still to settle at 0 with 9013, a lot still in processing
// or whose result could not be asked at 2, a call put off) is not served at
// every tick: the waits grow from one minute, doubling after each attempt
// up to one hour, and a pause SEFAZ asked (656) is waited out whole. The
// row's text shows the attempts made and when the next one comes.
//
// The attempts are kept in the configuration database, QZEV_TENTATIVAS
// (created at start-up, foundation/config/uTezmoNFeAtualizaBanco.h), one
// row per waiting work row, and each pass reads them as it begins: a start
// of the server goes on with the waits an earlier run set.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/texto/uDataHora.h"
#include "server/sefaz/uPausasSefaz.h"  // the growing waits (SegundosAteNovaTentativa)


// The attempts made and the next one: "Tentativa [3] - próxima tentativa:
// [17/12/2026 14:35:20]".
std::string NotaTentativa(int tentativas, TDateTime proxima);
// The row's text with that note after it (" - " between), an earlier such
// note taken away first: the text still begins with what the step wrote.
std::string ComTentativa(const std::string& texto, int tentativas, TDateTime proxima);

// The attempts of the rows that wait in one state, as a pass read them.
class TNovasTentativas {
 public:
  struct TTentativa {
    int tentativas = 0;
    TDateTime desde = 0;  // the end of its first attempt in the state
    TDateTime proxima = 0;
  };

  // What is kept of the rows that wait in `situacao`. Database errors are
  // raised.
  static TNovasTentativas Le(TConexao& banco, TSituacaoRequisicao situacao);

  TSituacaoRequisicao Situacao() const { return situacao_; }
  // Whether the row may be served at `agora`.
  bool NaVez(std::int64_t sequencia, TDateTime agora) const;
  // Since when the row waits in the state; none before its first attempt.
  std::optional<TDateTime> AguardaDesde(std::int64_t sequencia) const;
  // The row was served at `agora` and still waits in the state: one attempt
  // more, and the next one after its wait (not before `naoAntesDe`).
  // Written to `banco` (in place of what it kept of the row in another
  // state); database errors are raised.
  TTentativa Agenda(TConexao& banco, std::int64_t sequencia, TDateTime agora, std::optional<TDateTime> naoAntesDe);
  // What is kept of rows no longer in the state they waited in (moved on,
  // ended, reprocessed, gone) is forgotten.
  static void EsqueceMovidas(TConexao& banco);

 private:
  explicit TNovasTentativas(TSituacaoRequisicao situacao) : situacao_(situacao) {}

  TSituacaoRequisicao situacao_;
  std::map<std::int64_t, TTentativa> tentativas_;
};
