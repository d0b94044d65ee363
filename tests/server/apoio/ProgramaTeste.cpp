#include "ProgramaTeste.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/config/uSenhaProtegida.h"

namespace tezmo::test {

namespace fs = std::filesystem;

std::string ProgramaServidor() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/server/TezmoNFeServer").string();
}

TInstalacaoComAlfa::TInstalacaoComAlfa(const TOpcoesInstalacao& opcoes) : instalacao(opcoes) {
  AutoridadeTeste autoridade(pastaCertificados.Caminho());
  c = autoridade.EmiteEmpresa("EMPRESA ALFA", "11222333000181");
  InsereAlfa(c.pfx);
}

void TInstalacaoComAlfa::InsereAlfa(const std::string& pfx) {
  instalacao.Executa("delete from QZEV_EMPRESAS");
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, pfx,
                           ProtegeSenha(c.senha, LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "1")));
}

pid_t IniciaExecutavel(const std::string& programa, const std::vector<std::string>& argumentos,
                       const std::string& saida, const TInicioPrograma& inicio) {
  const bool trocaUsuario = inicio.comoNobody && TestesComoRoot();
  const pid_t pid = fork();
  if (pid == 0) {
    freopen(saida.c_str(), "w", stdout);
    freopen(saida.c_str(), "a", stderr);
    if (inicio.semTela) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
    }
    for (const std::string& variavel : inicio.ambiente) putenv(const_cast<char*>(variavel.c_str()));
    if (trocaUsuario &&
        (setgroups(0, nullptr) != 0 || setresgid(kGidNobody, kGidNobody, kGidNobody) != 0 ||
         setresuid(kUidNobody, kUidNobody, kUidNobody) != 0))
      _exit(126);
    if (inicio.limiteDados > 0) {
      const rlimit limite{inicio.limiteDados, inicio.limiteDados};
      if (setrlimit(RLIMIT_DATA, &limite) != 0) _exit(126);
    }
    const std::string pastaAtual =
        inicio.pastaAtual.empty() ? fs::path(programa).parent_path().string() : inicio.pastaAtual;
    if (chdir(pastaAtual.c_str()) != 0) _exit(126);
    if (inicio.limiteMemoria > 0) {
      const rlimit limite{inicio.limiteMemoria, inicio.limiteMemoria};
      if (setrlimit(RLIMIT_AS, &limite) != 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(programa.c_str())};
    for (const std::string& argumento : argumentos) argv.push_back(const_cast<char*>(argumento.c_str()));
    argv.push_back(nullptr);
    execv(programa.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

pid_t IniciaPrograma(const TInstalacaoTeste& instalacao, const TInicioPrograma& inicio) {
  const std::string programa = instalacao.Pasta() + "/TezmoNFeServer";
  fs::copy_file(ProgramaServidor(), programa, fs::copy_options::overwrite_existing);
  if (inicio.comoNobody && TestesComoRoot() && chown(programa.c_str(), kUidNobody, kGidNobody) != 0) return -1;
  return IniciaExecutavel(programa, inicio.argumentos, instalacao.Pasta() + "/saida.txt", inicio);
}

int AguardaFimPrograma(pid_t pid, int segundos) {
  int status = 0;
  if (AguardaEstado([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(segundos)))
    return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool TestesComoRoot() { return geteuid() == 0; }

void EntregaAoNobody(const std::string& pasta) {
  if (!TestesComoRoot()) return;
  std::error_code erro;
  [[maybe_unused]] const int r = chown(pasta.c_str(), kUidNobody, kGidNobody);
  for (const auto& item : fs::recursive_directory_iterator(pasta, erro))
    [[maybe_unused]] const int s = lchown(item.path().c_str(), kUidNobody, kGidNobody);
}

}  // namespace tezmo::test
