#pragma once
// The pauses SEFAZ asks of a company: an answer 656 (undue use) says that
// SEFAZ refuses the company's requests to that service for the next hour,
// and every request made in that hour would lengthen the block. The
// program keeps them here (one object for its run) and the conversation
// makes no call that a pause forbids.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "foundation/texto/uDataHora.h"

// How long a company's calls to a service wait after its answer 656.
inline constexpr int kMinutosPausaConsumoIndevido = 60;

class TPausasSefaz {
 public:
  // Until when the calls of the company `cnpj` to the service at `endereco`
  // are paused at `agora`; none when they are not.
  std::optional<TDateTime> PausadaAte(const std::string& cnpj, const std::string& endereco, TDateTime agora) const;
  // The company's calls to the service wait from `agora` for the pause
  // SEFAZ asks; gives its end.
  TDateTime Pausa(const std::string& cnpj, const std::string& endereco, TDateTime agora);

 private:
  std::map<std::pair<std::string, std::string>, TDateTime> fins_;
};
