#pragma once
// The server program itself, for the tests and benchmarks that run it: the
// binary built beside them, started offscreen and activating at once in an
// installation's program folder.

#include <sys/types.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "ServidorTeste.h"

namespace tezmo::test {

// The program built beside the calling program (build/src/server/).
std::string ProgramaServidor();

// Copies the program into the installation's folder and starts it there,
// without a display and activating at once ("/auto"); its output goes to
// saida.txt in that folder. The caller ends the process it gets.
pid_t IniciaPrograma(const TInstalacaoTeste& instalacao);

// Waits until the condition holds, looking again every tenth of a second,
// for at most `limite` of the clock (generous, so a loaded machine still
// passes and a hang fails instead of blocking). A condition that raises (a
// database the program holds busy) reads as false.
template <class TCondicao>
bool AguardaEstado(TCondicao condicao, std::chrono::seconds limite = std::chrono::seconds(120)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    try {
      if (condicao()) return true;
    } catch (const std::exception&) {
    }
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace tezmo::test
