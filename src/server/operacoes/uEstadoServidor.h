#pragma once
// The server's share of the program's context (uContextoPrograma.h): the
// print system and its printer list with the printer chosen last, and
// whether a pass is running.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/texto/uContextoPrograma.h"

class TSistemaImpressao;

struct TEstadoServidor {
  std::function<std::vector<std::string>()> provedorImpressoras;
  int impressoraSelecionada = -1;
  std::shared_ptr<TSistemaImpressao> sistemaImpressao;
  bool processandoVerificacao = false;
};

inline TEstadoServidor& EstadoServidor() { return TContextoPrograma::Atual().Parte<TEstadoServidor>(); }
