#pragma once
// The pauses SEFAZ asks of a company: an answer 656 (undue use) says that
// SEFAZ refuses the company's requests to that service for the next hour,
// and every request made in that hour would lengthen the block. The
// program keeps them here (one object for its run) and the conversation
// makes no call that a pause forbids. Its owner is told of each pause as it
// starts, to keep it beyond the run, and gives back at a start the pauses
// an earlier run kept.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "foundation/texto/uDataHora.h"

// How long a company's calls to a service wait after its answer 656.
inline constexpr int kMinutosPausaConsumoIndevido = 60;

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

 private:
  std::map<std::pair<std::string, std::string>, TDateTime> fins_;
  TAoPausar aoPausar_;
};
