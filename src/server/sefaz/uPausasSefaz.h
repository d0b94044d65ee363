#pragma once
// The pauses SEFAZ asks of a company: an answer 656 (undue use) says that
// SEFAZ refuses the company's requests to that service for the next hour,
// and every request made in that hour would lengthen the block. The
// program keeps them here (one object for its run) and the conversation
// makes no call that a pause forbids. Its owner is told of each pause as it
// starts, to keep it beyond the run, and gives back at a start the pauses
// an earlier run kept.
//
// It keeps too the authorisers out of service: a service's address whose
// call timed out or was answered with an HTTP status of the server's
// failure (502, 503, 504 and the like) is paused for every company, for the
// growing waits of a row tried again (one minute, doubling up to an hour);
// the first call after a pause is its probe, and a probe answered ends it.
// So one state's outage costs one call's wait per back-off, not one per
// row, and the other states' rows go on. These pauses last the run.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "foundation/texto/uDataHora.h"

// How long a company's calls to a service wait after its answer 656.
inline constexpr int kMinutosPausaConsumoIndevido = 60;

// The growing waits of a call tried again: after the first failure and at
// most, in seconds.
inline constexpr int kPrimeiraEsperaSegundos = 60;
inline constexpr int kEsperaMaximaSegundos = 3600;

// The wait after `tentativas` attempts that failed (1 or more).
int SegundosAteNovaTentativa(int tentativas);

class TPausasSefaz {
 public:
  // Told of a pause as it starts: the company, the service's address and
  // the pause's end. It must not raise.
  using TAoPausar = std::function<void(const std::string& cnpj, const std::string& endereco, TDateTime fim)>;

  // Until when the calls of the company `cnpj` to the service at `endereco`
  // are paused at `agora`; none when they are not.
  std::optional<TDateTime> PausadaAte(const std::string& cnpj, const std::string& endereco, TDateTime agora) const;
  // The company's calls to the service wait from `agora` for the pause
  // SEFAZ asks; gives its end.
  TDateTime Pausa(const std::string& cnpj, const std::string& endereco, TDateTime agora);
  // A pause kept from an earlier run: the calls wait until `fim`, or until
  // the later end of a pause already known.
  void Restaura(const std::string& cnpj, const std::string& endereco, TDateTime fim);
  void SetAoPausar(TAoPausar aoPausar) { aoPausar_ = std::move(aoPausar); }

  // Until when every call to the authoriser's address `endereco` waits at
  // `agora`; none when it is in service.
  std::optional<TDateTime> ForaDeServicoAte(const std::string& endereco, TDateTime agora) const;
  // A call to the address failed as an authoriser out of service does: its
  // calls wait from `agora` the back-off of its failures in a row; gives its end.
  TDateTime ForaDeServico(const std::string& endereco, TDateTime agora);
  // A call to the address was answered: it is in service.
  void EmServico(const std::string& endereco) {
    foraDeServico_.erase(endereco);
    respondidos_.insert(endereco);
  }
  // An address not known in service (no call of this run answered yet, or
  // out of service since) takes one call at a time: that call probes it,
  // and the calls of the other rows wait for its outcome instead of all
  // meeting the same outage. Whether a probe of the address is under way.
  bool EmSondagem(const std::string& endereco) const { return sondando_.contains(endereco); }
  // A call to the address starts: true when it is its probe, which the
  // caller ends with FimDaSondagem once its outcome is recorded.
  bool IniciaChamada(const std::string& endereco);
  void FimDaSondagem(const std::string& endereco) { sondando_.erase(endereco); }

 private:
  std::map<std::pair<std::string, std::string>, TDateTime> fins_;
  struct TForaDeServico {
    int falhas = 0;
    TDateTime fim = 0;
  };
  std::map<std::string, TForaDeServico> foraDeServico_;
  std::set<std::string> respondidos_;  // answered since their last outage
  std::set<std::string> sondando_;     // a probe under way
  TAoPausar aoPausar_;
};
