/*
 * Starts a copy of the server program inside a test's installation folder and returns its process
 * id without waiting, so ending and reaping the child is left to the caller.
 */
#include "ProgramaTeste.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace tezmo::test {

namespace fs = std::filesystem;

std::string ProgramaServidor() {
  // With the test at <build>/x/y, this gives <build>/src/server/TezmoNFeServer.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/server/TezmoNFeServer").string();
}

pid_t IniciaPrograma(const TInstalacaoTeste& instalacao) {
  const std::string programa = instalacao.Pasta() + "/TezmoNFeServer";
  fs::copy_file(ProgramaServidor(), programa, fs::copy_options::overwrite_existing);
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string saida = instalacao.Pasta() + "/saida.txt";
    freopen(saida.c_str(), "w", stdout);
    // Append mode keeps this second opening from emptying the file.
    freopen(saida.c_str(), "a", stderr);
    execl(programa.c_str(), programa.c_str(), "-platform", "offscreen", "/auto", static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the exit handlers inherited from the test.
    _exit(127);
  }
  return pid;
}

}  // namespace tezmo::test
