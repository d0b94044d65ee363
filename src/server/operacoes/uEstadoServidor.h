#pragma once
// The server's share of the program's context (uContextoPrograma.h): the
// print system and its printer list with the printer chosen last, the
// printers found not available, and whether a pass is running.

#include <functional>
#include <map>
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
  // The printers found not available, each with the state the journal said
  // of it last (said again only when it changes or after it came back).
  std::map<std::string, std::string> impressorasIndisponiveis;
};

inline TEstadoServidor& EstadoServidor() { return TContextoPrograma::Atual().Parte<TEstadoServidor>(); }
