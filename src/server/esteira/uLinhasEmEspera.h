#pragma once
// Work rows parked in their designed waits (the seconds between an NF-e's
// consultation and its sending, the second before its mail, a pause between
// store attempts) or in their calls to SEFAZ (EstacionaAte, until the call
// has ended), so the one work thread serves other rows meanwhile.
//
// A row's step runs on a stack of its own, on the work thread: when the step
// asks for a wait (Estaciona), the row is parked with the time it may go on
// and the thread goes back to the pass that started it, which serves other
// rows and takes the parked ones up again (Retoma...) when their time has
// come. Nothing runs at once: a step runs only while the pass hands it the
// thread, so the database, the rows and the ERP's lines stay on the one
// thread, as the rest of the pipeline. A row parks only outside a
// transaction and outside an error handler; elsewhere its wait is slept.
//
// What a parked row holds in the database is what a row sleeping its wait
// holds: a stop or a kill in the wait leaves the row as a kill in the sleep
// did (a sending row taken at 1, settled at the next start).
//
// Each row belongs to a group (the authoriser its calls go to): at most a
// given number of a group's rows are parked at once.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/texto/uDataHora.h"

class TLinhasEmEspera {
 public:
  // How many rows of one group may be parked at once when nothing else is
  // set.
  static constexpr int kLimitePadrao = 8;

  // `agora`: the program's clock; `aoFalhar`: what is done with an error
  // that escapes a step (reported, the row left as the step left it).
  TLinhasEmEspera(std::function<TDateTime()> agora, std::function<void(std::exception_ptr)> aoFalhar);
  // A row still parked is left as it is (see the .cpp).
  ~TLinhasEmEspera();
  TLinhasEmEspera(const TLinhasEmEspera&) = delete;
  TLinhasEmEspera& operator=(const TLinhasEmEspera&) = delete;

  // Rows of one group parked at once (at least 1).
  void SetLimite(int limite) { limite_ = limite < 1 ? 1 : limite; }
  int Limite() const { return limite_; }

  // Runs `passo`, the step of row `sequencia` of `grupo`, on its own stack
  // until it ends or parks.
  void Inicia(std::int64_t sequencia, const std::string& grupo, std::function<void()> passo);
  // From inside a step Inicia runs: parks the row for `milissegundos` of the
  // program's clock and returns once the row is taken up again; true. False
  // (nothing done) anywhere else, or inside a transaction of `emTransacao`,
  // or inside an error handler: the caller sleeps the wait itself.
  bool Estaciona(int milissegundos, bool emTransacao);
  // The same, parked until `pronta()` says true (a call under way has
  // ended), whatever the clock says.
  bool EstacionaAte(std::function<bool()> pronta, bool emTransacao);

  std::size_t Estacionadas() const { return linhas_.size(); }
  // Parked rows waiting on `pronta` rather than on the clock.
  std::size_t AguardandoChamada() const;
  bool Contem(std::int64_t sequencia) const;
  // Whether one more row of `grupo` may be parked.
  bool CabeNoGrupo(const std::string& grupo) const;
  // When the first row parked on the clock may go on.
  std::optional<TDateTime> ProximaRetomada() const;
  // Takes up a row whose call has ended, else the row whose time came
  // first, if any has come; whether one was. Does nothing when called from
  // a step.
  bool RetomaPronta();
  // Takes up the row parked on the clock that goes on first, whatever the
  // clock says (its wait was waited by the caller); whether there was one.
  bool RetomaPrimeira();

 private:
  struct TLinha;
  // The bottom of each row's stack (makecontext hands ints only: the row's
  // address comes in two halves).
  static void Entrada(unsigned alto, unsigned baixo);
  void Retoma(TLinha& linha);
  // Parks the row whose step runs now; false when it cannot park.
  bool EstacionaCorrente(bool emTransacao);

  std::function<TDateTime()> agora_;
  std::function<void(std::exception_ptr)> aoFalhar_;
  int limite_ = kLimitePadrao;
  std::vector<std::unique_ptr<TLinha>> linhas_;  // parked, in the order they parked
  TLinha* corrente_ = nullptr;                    // the row whose step runs now
  std::vector<void*> pilhasLivres_;  // stacks of rows that ended, kept for the next ones
};
