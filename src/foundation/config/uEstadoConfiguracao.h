#pragma once
// The program's settings object and its two data modules: the share of the
// program's context this floor keeps. One part for the three, so the data
// modules, whose queries run on the settings' databases, always end first.

#include <memory>

#include "foundation/texto/uContextoPrograma.h"

class TConfigNFe;
class TdmTezmoNFeConfiguracao;
class TdmTezmoNFeIntegracao;

struct TEstadoConfiguracao {
  TEstadoConfiguracao();
  ~TEstadoConfiguracao();
  TEstadoConfiguracao(const TEstadoConfiguracao&) = delete;
  TEstadoConfiguracao& operator=(const TEstadoConfiguracao&) = delete;

  std::unique_ptr<TConfigNFe> configuracao;
  std::unique_ptr<TdmTezmoNFeConfiguracao> dmConfiguracao;
  std::unique_ptr<TdmTezmoNFeIntegracao> dmIntegracao;
};
