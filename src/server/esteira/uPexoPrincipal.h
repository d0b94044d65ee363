#pragma once
// The service side of the event-log window: the event log every part of
// the server writes to, the request timer and its tick, the two timers'
// switch, the working-set trim and the application's exception handler.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/esteira/uPexoAgenda.h"
#include "server/esteira/uPexoSaidaEventos.h"
#include "server/esteira/uRelatorPexo.h"

class TdmPexoServicos;

class TPexoPrincipal : public TRelatorPexo {
 public:
  // `servicos`: the pipeline whose passes the request tick runs, and which
  // reports to this service. The service only keeps the reference (its owner
  // may make the pipeline right after it) and uses it once a timer or a
  // caller asks; the owner keeps the pipeline alive as long as the service.
  TPexoPrincipal(TSaidaEventos& saida, TAgendador& agendador, TdmPexoServicos& servicos);
  TPexoPrincipal(const TPexoPrincipal&) = delete;
  TPexoPrincipal& operator=(const TPexoPrincipal&) = delete;

  // Shows the event, writes a critical one to the daily log too, then lets
  // pending messages run.
  void GravaEvento(const std::string& mensagem, bool critico) override;
  // The application's handler of errors that nothing else caught: a printer
  // error gives the selected printer's index, a database error the
  // configuration database's failure (below), any other "Falha de execução".
  void EventosException(const std::exception_ptr& erro) override;

  // A failure of the configuration database (full, locked, gone) is said
  // once with where the database is (`origem`: the connection file, its
  // section and the database), again once an hour while it lasts, or at
  // once when it changes, and once when a tick meets it no more.
  struct TFalhaBanco {
    std::string texto;
    TDateTime desde = 0;
    TDateTime ultimoAviso = 0;
  };
  void SetOrigemBanco(std::function<std::string()> origem) { origemBanco_ = std::move(origem); }
  // Called when a failure of the database begins and when it ends.
  void SetAoMudarFalhaBanco(std::function<void()> aviso) { aoMudarFalhaBanco_ = std::move(aviso); }
  const std::optional<TFalhaBanco>& FalhaBanco() const { return falhaBanco_; }

  // Starts and stops both timers (the request timer stays off while a pass
  // runs; the end of the tick turns it on).
  void AtivaVerificacao();
  void DesativaVerificacao();
  bool VerificacaoAtiva() const { return ativa_; }

  TTemporizador& tmProcessaRequisicao() { return *FtmProcessaRequisicao; }
  // One request tick: the five passes, then the trim.
  void tmProcessaRequisicaoTimer();
  // The daily-log lines of the memory state after a tick. The heap is not
  // trimmed here: what a tick freed stays in the process for the next one
  // (MantemHeapDoProcesso), and glibc gives back only what exceeds its trim
  // threshold; trimming on every tick made each request fault its pages in
  // again.
  void TrimAppMemorySize();

 private:
  void FalhaNoBanco(const std::string& texto);
  void BancoRestabelecido();

  TSaidaEventos& saida_;
  TAgendador& agendador_;
  TdmPexoServicos& servicos_;
  std::unique_ptr<TTemporizador> FtmProcessaRequisicao;
  bool ativa_ = false;
  std::function<std::string()> origemBanco_;
  std::function<void()> aoMudarFalhaBanco_;
  std::optional<TFalhaBanco> falhaBanco_;
  bool falhaBancoNoTique_ = false;  // the tick under way met the failure
};
