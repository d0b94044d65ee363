/*
 * Runs the server executable as a child process of the test and watches it from outside. A start
 * copies the built binary into the installation's folder, forks, prepares the child's output,
 * environment, user, limits and current folder, then replaces the child with the program. The pid
 * that comes back is what the wait and the memory reading work on.
 */
#include "ProgramaTeste.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/config/uSenhaProtegida.h"
#include "server/sefaz/uHttpPost.h"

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

// Clears the whole company table, not just Alfa's row. The password is the one in `c` whatever
// bytes `pfx` holds, so `c` must be filled first; it is protected for the same CNPJ, server and
// instance the row gets.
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
    // Opened before the user changes, so creating the file takes the caller's rights, not
    // nobody's.
    freopen(saida.c_str(), "w", stdout);
    freopen(saida.c_str(), "a", stderr);
    if (inicio.semTela) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
    }
    // putenv keeps the pointer itself, and the strings in `inicio` last until execv. Coming after
    // the unsets, an entry here can set DISPLAY again.
    for (const std::string& variavel : inicio.ambiente) putenv(const_cast<char*>(variavel.c_str()));
    // Groups go first and the uid last: once root is given up, the process may no longer change
    // its groups.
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
    // Reached only when execv fails; 126 means a step before it failed. _exit skips the exit
    // handlers and unflushed buffers that fork copied from the test.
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

// The result is the raw wait status, to be read with WIFEXITED and WEXITSTATUS: exit code 126
// arrives as 126 * 256 = 32256.
int AguardaFimPrograma(pid_t pid, int segundos) {
  int status = 0;
  if (AguardaEstado([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(segundos)))
    return status;
  kill(pid, SIGKILL);
  // Reaps the killed child, so that no zombie is left; its status is dropped for the -1.
  waitpid(pid, &status, 0);
  return -1;
}

long PicoMemoriaProcessoMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  // The line counts in kB: "VmHWM:  204800 kB" gives 204800 / 1024 = 200. A zombie's status has no
  // such line and reads as -1.
  while (std::getline(status, linha))
    if (linha.rfind("VmHWM:", 0) == 0) return std::stol(linha.substr(6)) / 1024;
  return -1;
}

std::size_t RespondeEventoCompacto(TEstradaEnvio& estrada) {
  estrada.Instalacao().Executa(
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00' where COD_WEBSERVICE = 1",
      {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
  tezmo::fakes::TRoteiroSefaz roteiro;
  std::string& corpo = roteiro.CorpoBruto;
  corpo =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
      "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">"
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
      "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
      "<xMotivo>Lote de Evento Processado</xMotivo>";
  const std::string fim = "</retEnvEvento></nfeResultMsg></soap:Body></soap:Envelope>";
  const std::size_t alvo = kTamanhoMaximoRespostaHttp - (1u << 20);
  // Elements of 4 bytes are added while one more and the closing tags still fit, so the body ends
  // at most 3 bytes short of `alvo`.
  corpo.reserve(alvo);
  while (corpo.size() + 4 + fim.size() <= alvo) corpo += "<a/>";
  corpo += fim;
  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Evento, roteiro);
  return corpo.size();
}

std::string CartaCorrecaoTeste() {
  const std::string chave = kChave400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;Endereco de entrega corrigido\n";
}

bool TestesComoRoot() { return geteuid() == 0; }

void EntregaAoNobody(const std::string& pasta) {
  if (!TestesComoRoot()) return;
  std::error_code erro;
  [[maybe_unused]] const int r = chown(pasta.c_str(), kUidNobody, kGidNobody);
  // lchown changes a symbolic link itself, not its target. Files made after this call keep their
  // maker as owner.
  for (const auto& item : fs::recursive_directory_iterator(pasta, erro))
    [[maybe_unused]] const int s = lchown(item.path().c_str(), kUidNobody, kGidNobody);
}

}  // namespace tezmo::test
