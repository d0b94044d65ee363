// Peak resident memory of the server program answered by SEFAZ's address
// with a compact answer under the client's byte bound: an event lot's valid
// answer with some 16 million empty elements after it (63 MiB), which a
// reader without a bound on its tree's nodes made into gigabytes.
//
// The real program (build/src/server/TezmoNFeServer, copied into a program
// folder with the server tests' installation) runs offscreen and activated
// with "/auto"; this process plays the ERP and the SEFAZ stand-in. Once the
// program has run a tick with nothing to do, its resident set (VmRSS) is
// read and its peak (VmHWM) reset; a correction letter is put in the inbox,
// answered with that answer, and once the daily log says it was refused the
// peak is read.
//
//   bench_servidor_resposta_compacta   prints ocioso_kb=… pico_kb=… bytes=…
// Exit status 0 when the answer was refused and the program lived on.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "EstradaEnvioTeste.h"
#include "FakeSefaz.h"
#include "MemoriaProcesso.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

namespace {

using namespace tezmo::test;

// Sets the process's peak resident set back to its present one.
void ZeraPico(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

}  // namespace

int main() {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  const std::size_t bytes = RespondeEventoCompacto(estrada);
  const pid_t pid = IniciaPrograma(instalacao);
  const bool ativo = AguardaEstado(
      [&] { return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos; });
  long ocioso = 0, pico = 0;
  bool recusada = false;
  if (ativo) {
    ocioso = CampoKb(pid, "VmRSS");
    ZeraPico(pid);
    instalacao.InsereEntrada(CartaCorrecaoTeste().c_str(), std::string(kCnpjEmpresa) + "@1@1");
    recusada = AguardaEstado(
        [&] { return instalacao.LogDoDia().find("XML com mais de 100.000 nós") != std::string::npos; });
    pico = CampoKb(pid, "VmHWM");
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::cout << "ocioso_kb=" << ocioso << " pico_kb=" << pico << " bytes=" << bytes << "\n";
  if (!recusada || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string saida = LeArquivo(instalacao.Pasta() + "/saida.txt");
    std::cerr << "a resposta não foi recusada ou o servidor não terminou bem; o fim da sua saída:\n"
              << saida.substr(saida.size() > 4000 ? saida.size() - 4000 : 0);
    return 1;
  }
  return 0;
}
