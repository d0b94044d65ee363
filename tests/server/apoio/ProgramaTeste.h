#pragma once
// The server program itself, for the tests and benchmarks that run it: the
// binary built beside them, started offscreen and activating at once in an
// installation's program folder.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "CertificadosTeste.h"
#include "EstradaEnvioTeste.h"
#include "ServidorTeste.h"

namespace tezmo::test {

// The program built beside the calling program (build/src/server/).
std::string ProgramaServidor();

// An installation with the company Alfa (11222333000181@1@1) whose
// certificate loads, so that "/auto" activates the service.
struct TInstalacaoComAlfa {
  explicit TInstalacaoComAlfa(const TOpcoesInstalacao& opcoes = {});
  // Alfa again, with these certificate bytes (empty: none).
  void InsereAlfa(const std::string& pfx);

  TInstalacaoTeste instalacao;
  PastaTemporaria pastaCertificados;
  CertificadoTeste c;
};

// How the program is started.
struct TInicioPrograma {
  std::vector<std::string> argumentos{"-platform", "offscreen", "/auto"};
  // Run as nobody when the tests run as root, so that file modes bind the
  // program as they bind a service user (the folder must be nobody's).
  bool comoNobody = false;
  // Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM.
  bool semTela = false;
  // Further variables of its environment (NAME=value).
  std::vector<std::string> ambiente;
  // The current folder it starts in; empty: its own folder.
  std::string pastaAtual;
  // The most address space it may take (RLIMIT_AS), in bytes; 0: no limit.
  // An allocation beyond it fails as it would on a machine without more
  // memory.
  std::uint64_t limiteMemoria = 0;
  // Its bound on data memory (RLIMIT_DATA: heap and private writable
  // mappings), in bytes, as a service's MemoryMax bounds it; 0: none.
  unsigned long long limiteDados = 0;
};

// Copies the program into the installation's folder and starts it there,
// as `inicio` says (by default without a display and activating at once);
// its output goes to saida.txt in that folder. The caller ends the process
// it gets.
pid_t IniciaPrograma(const TInstalacaoTeste& instalacao, const TInicioPrograma& inicio = {});

// Starts `programa` with `argumentos` in its folder as `inicio` says
// (inicio.argumentos is not used), its output to `saida`.
pid_t IniciaExecutavel(const std::string& programa, const std::vector<std::string>& argumentos,
                       const std::string& saida, const TInicioPrograma& inicio);

// The wait status of the process once it ended (at most `segundos`); -1 when
// it did not end in time (it is then killed).
int AguardaFimPrograma(pid_t pid, int segundos = 60);

// The process's peak resident memory so far (VmHWM), in MiB; -1 when it
// is gone.
long PicoMemoriaProcessoMiB(pid_t pid);

// The event service of web-service set 1 at the stand-in's address, its
// next answer an event lot's valid answer (128) with empty elements after
// its reason, its envelope whole, up to 1 MiB under the client's byte
// bound: some 16 million elements, a tree of gigabytes for a reader without
// a bound. The bytes of that answer.
std::size_t RespondeEventoCompacto(TEstradaEnvio& estrada);
// A correction letter of kChave400 by kCnpjEmpresa, as the ERP writes it.
std::string CartaCorrecaoTeste();

// True when the tests run as root; nobody's uid and gid.
bool TestesComoRoot();
inline constexpr uid_t kUidNobody = 65534;
inline constexpr gid_t kGidNobody = 65534;
// Hands the folder and everything in it to nobody (nothing when not root).
void EntregaAoNobody(const std::string& pasta);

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
