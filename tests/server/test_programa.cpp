// The server program itself, started without a display on a program folder
// whose connection file names the embedded SQLite database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CertificadosTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// The program built beside this test program (build/src/server/).
std::string ProgramaServidor() {
  // The link resolves to this test's real path, whatever the working directory is. The first
  // parent_path drops the program's name and the second its folder, so build/tests/t leads to
  // build.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/server/TezmoNFeServer")
      .string();
}

// Waits (at most a minute, so a hang fails instead of blocking) until the
// condition holds.
template <class TCondicao>
bool Aguarda(TCondicao condicao) {
  // 600 looks 100 ms apart make the minute; the time the condition itself takes comes on top.
  for (int i = 0; i < 600; ++i) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Programa, StartsOffscreenActivatesAndServesTicksUntilTerminated) {
  if (!fs::exists(ProgramaServidor())) GTEST_SKIP() << "server program not built";
  TInstalacaoTeste instalacao;
  PastaTemporaria pastaCertificados;
  AutoridadeTeste autoridade(pastaCertificados.Caminho());
  const CertificadoTeste c = autoridade.EmiteEmpresa("EMPRESA ALFA", "11222333000181");
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, c.pfx, ProtegeSenha(c.senha));
  const std::int64_t consultaDest = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  const std::string programa = instalacao.Pasta() + "/TezmoNFeServer";
  // copy_file carries the permission bits over, so the copy can be executed from the
  // installation's folder.
  fs::copy_file(ProgramaServidor(), programa);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string saida = instalacao.Pasta() + "/saida.txt";
    freopen(saida.c_str(), "w", stdout);
    // Opened with "a" because a second "w" would empty the file stdout has just opened.
    freopen(saida.c_str(), "a", stderr);
    execl(programa.c_str(), programa.c_str(), "-platform", "offscreen", "/auto", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the buffers the child inherited from the test program.
    _exit(127);
  }
  // The result is kept and asserted later: an ASSERT here would return from the test and leave the
  // child running.
  const bool serviu = Aguarda([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  // With WNOHANG waitpid does not block, and 0 means the child has not ended yet.
  const bool vivo = waitpid(pid, nullptr, WNOHANG) == 0;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);

  ASSERT_TRUE(serviu) << LeArquivo(instalacao.Pasta() + "/saida.txt");
  EXPECT_TRUE(vivo);
  // A process killed by SIGTERM's default action fails WIFEXITED, so the program has to catch the
  // signal and leave with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = instalacao.LogDoDia();
  std::size_t posicao = 0;
  for (const char* linha :
       {"Verificando versão do Banco...", "Versão atual do Banco: 2.00",
        "Atualizando versão do Banco para versão: 3.20", "Atualização realizada com sucesso!",
        "Inicialização automática ativada", "Iniciando serviço", "Iniciamendo Carregamento os certificados",
        "Server/Instância: [1/1]  - Empresa: Alfa - Certificado carregado - Validade: ",
        "Fim do Carregamento dos certificados", "Inicio - Listando impressoras disponíveis:",
        "Fim - Listando impressoras disponíveis:", "Buscando novas requisições recebida do ERP - INICIO",
        "Liberando memória... Total:["}) {
    // Each search starts where the previous line was found, so the lines must appear in this
    // order, though others may stand between them.
    posicao = log.find(linha, posicao);
    ASSERT_NE(posicao, std::string::npos) << linha << "\n" << log;
  }
  EXPECT_EQ(log.find(c.senha), std::string::npos);
  EXPECT_EQ(instalacao.StatusEntrada(consultaDest), 7);
  // The event log went to standard output, with its on-screen prefix.
  EXPECT_NE(LeArquivo(instalacao.Pasta() + "/saida.txt").find("-> Iniciando serviço"), std::string::npos);
}

}  // namespace
