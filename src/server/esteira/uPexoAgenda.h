#pragma once
// The server's link to its main loop: timers, the message pump, the clock,
// and the queue through which a background thread hands work to the main
// thread. The program's window implements it on Qt (QTimer,
// processEvents, queued calls); the tests implement it by hand and fire the
// timers and drain the queue themselves.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/texto/uDataHora.h"
#include "server/sefaz/uChamadasSimultaneas.h"
#include "server/sefaz/uHttpPost.h"

// A repeating timer of the main loop. OnTimer runs on the main thread.
class TTemporizador {
 public:
  virtual ~TTemporizador() = default;
  virtual int Interval() const = 0;  // milliseconds
  virtual void SetInterval(int milissegundos) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool ligado) = 0;
  // Milliseconds until it fires next; -1 when disabled or not known.
  virtual int Restante() const { return -1; }
  void SetOnTimer(std::function<void()> evento) { aoDisparar_ = std::move(evento); }

 protected:
  // What the implementation calls when the interval elapses.
  void Dispara() {
    if (aoDisparar_) aoDisparar_();
  }

 private:
  std::function<void()> aoDisparar_;
};

// Calls handed from other threads to the main thread. A caller waits until
// its call has run on the main thread, or until the queue is closed (the
// program is ending), in which case the call is dropped.
//
// The calls take turns with the work of the main thread: Drena is reached
// from message pumps, some of which run in the middle of other work (the
// event log pumps while a request pass serves a row). A call therefore
// never runs while the hold (SetRetencao) says so, nor inside another call
// (a pump of that call); it waits in the queue for the next Drena.
class TFilaPrincipal {
 public:
  // From any thread but the main one. True when the call ran.
  bool ExecutaEAguarda(std::function<void()> trabalho);
  // On the main thread: runs the queued calls, unless they are held back;
  // returns how many ran.
  int Drena();
  // While `retida` says true, Drena runs nothing.
  void SetRetencao(std::function<bool()> retida) { retencao_ = std::move(retida); }
  // Whether a queued call is running now (on the main thread).
  bool Executando() const { return drenando_; }
  // How many calls wait.
  std::size_t Pendentes();
  // Blocks until at least `quantidade` calls are waiting (for tests, which
  // play the main loop).
  void AguardaPendentes(std::size_t quantidade);
  // Refuses new calls and releases every waiting caller.
  void Fecha();
  // Called (from the queuing thread) after each call is queued, so the main
  // loop can schedule a Drena.
  void SetAoEnfileirar(std::function<void()> aviso) { aoEnfileirar_ = std::move(aviso); }

 private:
  struct TItem {
    std::function<void()> trabalho;
    bool terminado = false;
    bool executado = false;
  };
  std::mutex mutex_;
  std::condition_variable mudou_;
  std::deque<std::shared_ptr<TItem>> itens_;
  bool fechada_ = false;
  std::function<void()> aoEnfileirar_;
  std::function<bool()> retencao_;  // main thread only, like drenando_
  bool drenando_ = false;
};

class TAgendador {
 public:
  // The calls handed to the main thread wait while a request pass runs
  // (ProcessandoVerificacao): the DF-e distribution never runs inside a
  // row, and a failure of one never takes the other down. Calls to SEFAZ
  // are allowed (a stop asked of an earlier one is forgotten).
  TAgendador();
  virtual ~TAgendador();
  TAgendador(const TAgendador&) = delete;
  TAgendador& operator=(const TAgendador&) = delete;
  // A new timer, disabled, with no interval.
  virtual std::unique_ptr<TTemporizador> CriaTemporizador() = 0;
  // Lets pending window messages, timer events and queued calls run.
  virtual void ProcessaMensagens() = 0;
  // The local date and time now.
  virtual TDateTime Agora() { return Now(); }
  // The designed pauses of the operations (before authorising, before each
  // e-mail, between store attempts): the program sleeps, tests do not. A
  // stop ends the pause at once; it wakes before its end only to tell the
  // service manager's watchdog that the program goes on.
  virtual void Aguarda(int milissegundos);
  // The wait of the work thread while calls of its rows are in flight
  // (uChamadasSimultaneas.h): until one of them ends, a stop is asked, or
  // `milissegundos` of the program's clock pass (-1: no bound but the
  // calls' own time limits). It drives the calls, and runs the thread's
  // call watcher (TAcompanhamentoChamadas) about every tenth of a second,
  // as a call's own wait does.
  virtual void AguardaChamadas(int milissegundos, TChamadasSimultaneas& chamadas);
  // Calls handed to the main thread; a main loop that finds them held back
  // (Drena runs nothing, Pendentes is not 0) tries again a little later.
  TFilaPrincipal& Fila() { return fila_; }
  // The program was asked to end (SIGTERM, "Sair"): the passes stop after
  // the row they serve and the rows not yet taken stay as they are. A call
  // to SEFAZ under way ends within a second, as one that may have reached
  // SEFAZ once its request went out; a call not made is put off, and its
  // row waits for the next start (EFalhaConversa::Adiada). PedeParada may
  // be called from a signal handler.
  void PedeParada();
  bool ParadaPedida() const { return paradaPedida_.load(); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  TFilaPrincipal fila_;
  std::atomic<bool> paradaPedida_{false};
  // Readable once a stop is asked: what a pause waits on (a signal handler
  // can write to it, and can wake nothing else).
  int avisoParada_ = -1;
};
