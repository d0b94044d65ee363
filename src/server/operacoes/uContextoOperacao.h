#pragma once
// What the runner hands an operation on one work row: the row's number,
// both connections, the program's clock and waiter, and the configuration
// values the operations read. The runner builds it once per step; an
// operation reads nothing of the program's configuration but this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uRelogio.h"

// The configuration values of the operations.
struct TConfiguracaoOperacao {
  std::string tipoIntegracao;  // TIPO_INTEGRACAO: "M" is through the Zandor service
  std::string urlZandor;       // the Zandor service's base address
  std::string pastaPrograma;   // the program's folder; its Work/ holds a step's files
  std::string arquivoAutoridadesTls;  // PATH_CA: the bundle the TLS clients trust beside the system's store

  bool ModoZandor() const { return tipoIntegracao == "M"; }
};

// The values as the settings object of the current program context holds
// them now. The pipeline fills its operations' context from what main
// handed it (TAmbienteServidor::ConfiguracaoOperacao); this serves what
// builds an operation without a pipeline (the tests).
TConfiguracaoOperacao ConfiguracaoDoPrograma();

struct TContextoOperacao {
  std::int64_t sequencia = 0;  // SEQUENCIA of the work row
  std::shared_ptr<TConexao> baseIntegracao;
  std::shared_ptr<TConexao> baseTezmo;
  TRelogio agora;  // none: the system's clock
  TEspera espera;  // none: a real sleep
  TConfiguracaoOperacao configuracao;
  // How the runner ends the row when an error escapes the step: by the
  // after-send policy (the sending pass), or by the pass itself.
  bool encerraFalha = false;
};
