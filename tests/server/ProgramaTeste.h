#pragma once
// The server program itself, for the tests and benchmarks that run it: the
// binary built beside them, started offscreen and activating at once in an
// installation's program folder.

#include <sys/types.h>

#include <string>

#include "ServidorTeste.h"

namespace tezmo::test {

// The program built beside the calling program (build/src/server/).
std::string ProgramaServidor();

// Copies the program into the installation's folder and starts it there,
// without a display and activating at once ("/auto"); its output goes to
// saida.txt in that folder. The caller ends the process it gets.
pid_t IniciaPrograma(const TInstalacaoTeste& instalacao);

}  // namespace tezmo::test
