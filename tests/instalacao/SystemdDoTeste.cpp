/*
 * Runs a private systemd for the installation tests and reads what its processes and units say.
 * The constructor checks what the machine offers, forks the script that mounts and starts that
 * systemd, and waits until its manager answers. Commands then enter its namespaces through the PID
 * kept in `systemd_`, which the path and process lookups use too. A failure leaves its reason in
 * `motivo_`, so a test has to look at Motivo() before anything else. The destructor ends the
 * namespace first and only then removes mounts and control groups.
 */
#include "SystemdDoTeste.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ProgramaTeste.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace tezmo::test {

// Takes the folder two levels above the program: /b/tests/prog gives /b.
std::string PastaBuild() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

std::vector<std::string> Palavras(const std::string& texto) {
  std::vector<std::string> palavras;
  std::istringstream leitor(texto);
  for (std::string palavra; leitor >> palavra;) palavras.push_back(palavra);
  return palavras;
}

// `campo` carries its colon: "NSpid:" on the line "NSpid: 812 7" gives {"812", "7"}. Without such
// a line the result is empty.
std::vector<std::string> CampoDoProcesso(pid_t pid, const std::string& campo) {
  std::istringstream status(LeArquivo("/proc/" + std::to_string(pid) + "/status"));
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind(campo, 0) == 0) return Palavras(linha.substr(campo.size()));
  return {};
}

// The "=" is part of the match, so asking for "Exec" does not pick up "ExecStart=". A repeated key
// gives one value per line.
std::vector<std::string> ValoresDaUnidade(const std::string& unidade, const std::string& chave) {
  std::vector<std::string> valores;
  std::istringstream linhas(unidade);
  for (std::string linha; std::getline(linhas, linha);)
    if (linha.rfind(chave + "=", 0) == 0) valores.push_back(linha.substr(chave.size() + 1));
  return valores;
}

void FechaPastasDoServico(const std::string& pasta) {
  for (const char* propria : {"/Log", "/Work", "/var"}) {
    fs::create_directories(pasta + propria);
    // Set explicitly, because create_directories leaves an existing folder's mode alone and gives
    // a new one a mode that depends on the umask.
    fs::permissions(pasta + propria, fs::perms(0700));
  }
}

void EsperaPastasFechadas(const std::string& pasta) {
  for (const char* propria : {"/Log", "/Work", "/var"})
    EXPECT_EQ(fs::status(pasta + propria).permissions(), fs::perms(0700)) << propria;
}

// Only variables set in the test's own environment give a line. `detect_leaks=0` is appended last
// so that it overrides an earlier setting in the same list.
std::string AmbienteDoServicoNoTeste() {
  std::string ambiente;
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    ambiente += "Environment=\"ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0\"\n";
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    ambiente += "Environment=\"UBSAN_OPTIONS=" + std::string(ubsan) + "\"\n";
  if (const char* zona = std::getenv("TZ")) ambiente += "Environment=\"TZ=" + std::string(zona) + "\"\n";
  return ambiente;
}

TSystemdDoTeste::TSystemdDoTeste(const std::string& pasta, const std::string& pastaCups,
                                 const std::string& unidades, TRaizSystemd raiz)
    : unidades_(unidades), raiz_(raiz) {
  if (!TestesComoRoot()) {
    motivo_ = "needs root for the namespaces of a systemd of the test's own";
    return;
  }
  for (const char* programa : {"/lib/systemd/systemd", "/usr/bin/systemctl", "/usr/bin/unshare", "/usr/bin/nsenter"})
    if (!fs::exists(programa)) {
      motivo_ = std::string(programa) + " is not installed";
      return;
    }
  if (raiz == TRaizSystemd::Instalacao && !fs::is_directory("/srv")) {
    motivo_ = "no /srv to mount the installation on";
    return;
  }
  // Targets the unit and systemd's default dependencies name, empty.
  for (const char* alvo : {"sysinit", "basic", "shutdown", "sockets", "timers", "paths", "network-online",
                           "multi-user", "teste"})
    GravaArquivo(unidades_ + "/" + alvo + ".target", "[Unit]\nDescription=" + std::string(alvo) + "\n");
  registro_ = unidades_ + "/montagem.txt";
  grupos_ = unidades_ + "/grupos.txt";
  const std::string roteiro = PastaFontes() + "/tests/instalacao/systemd-do-teste";
  const std::string primeiro = raiz == TRaizSystemd::Pacote ? "--pacote" : PastaBuild();
  unshare_ = fork();
  if (unshare_ == 0) {
    freopen(registro_.c_str(), "w", stdout);
    freopen(registro_.c_str(), "a", stderr);
    execl(roteiro.c_str(), roteiro.c_str(), primeiro.c_str(), pasta.c_str(), pastaCups.c_str(), unidades_.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit keeps the child from running the test program's exit
    // handlers or flushing its buffers a second time.
    _exit(127);
  }
  // A script that has ended also returns true, to stop the wait at once; `unshare_` at -1 then
  // marks it as reaped and tells this case from a real start.
  const bool pronto = AguardaEstado([&] {
    if (waitpid(unshare_, nullptr, WNOHANG) == unshare_) {
      unshare_ = -1;
      return true;
    }
    std::istringstream filhos(LeArquivo("/proc/" + std::to_string(unshare_) + "/task/" +
                                        std::to_string(unshare_) + "/children"));
    // The systemd is the first child of the forked process; until one is listed there is nothing
    // to enter.
    if (!(filhos >> systemd_)) return false;
    std::string estado;
    Systemctl("is-system-running", &estado);
    // "degraded" counts as started: some unit failed, but the manager takes commands.
    return estado.rfind("running", 0) == 0 || estado.rfind("degraded", 0) == 0;
  });
  if (!pronto || unshare_ < 0) motivo_ = "the systemd of the test did not start:\n" + Registro();
}

TSystemdDoTeste::~TSystemdDoTeste() {
  if (systemd_ > 0) kill(systemd_, SIGKILL);  // and with it every process of its namespace
  // Reaps the forked process. It has to follow the kill, since this wait blocks until that process
  // ends.
  if (unshare_ > 0) waitpid(unshare_, nullptr, 0);
  // The package's root, mounted where the test sees it.
  if (raiz_ == TRaizSystemd::Pacote)
    for (const char* montagem : {"/raiz", "/camadas"})
      if (fs::exists(unidades_ + montagem)) ::tezmo::test::Executa("umount -l '" + unidades_ + montagem + "'");
  // Its control groups, once their processes are gone.
  std::istringstream grupos(ArquivoExiste(grupos_) ? LeArquivo(grupos_) : "");
  // Each entry is a pair of words, of which only the second, the group's folder, is removed. rmdir
  // works from the deepest folder up and fails while a group still has processes, hence the
  // retries for up to 30 seconds.
  for (std::string ponto, proprio; grupos >> ponto >> proprio;)
    AguardaEstado([&] {
      ::tezmo::test::Executa("find '" + proprio + "' -depth -type d -exec rmdir {} +");
      return !fs::exists(proprio);
    }, std::chrono::seconds(30));
}

std::string TSystemdDoTeste::Registro() const { return ArquivoExiste(registro_) ? LeArquivo(registro_) : ""; }

int TSystemdDoTeste::Executa(const std::string& comando, std::string* saida) const {
  std::string citado;
  // Closes the quotes, adds an escaped quote and opens them again: it's becomes it'\''s, so the
  // outer shell hands the command over unchanged.
  for (const char c : comando) citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return ::tezmo::test::Executa("nsenter -t " + std::to_string(systemd_) + " -m -p -r -w sh -c '" + citado + "'", saida);
}

int TSystemdDoTeste::Systemctl(const std::string& argumentos, std::string* saida) const {
  return Executa("systemctl --no-pager " + argumentos, saida);
}

std::string TSystemdDoTeste::Propriedade(const std::string& unidade, const std::string& nome) const {
  std::string valor;
  Systemctl("show -P " + nome + " " + unidade, &valor);
  // Cuts at the first line break; a value without one is returned whole.
  return valor.substr(0, valor.find('\n'));
}

std::string TSystemdDoTeste::Raiz() const {
  // The /proc path works only while that systemd is alive.
  return raiz_ == TRaizSystemd::Pacote ? unidades_ + "/raiz" : "/proc/" + std::to_string(systemd_) + "/root";
}

// NSpid lists a process's PIDs from the outer namespace to the inner one. With "812 7", asking for
// 7 returns 812. Returns -1 when nothing matches.
pid_t TSystemdDoTeste::ProcessoDaMaquina(pid_t pid) const {
  for (const auto& entrada : fs::directory_iterator("/proc")) {
    const std::string nome = entrada.path().filename();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    try {
      const std::vector<std::string> pids = CampoDoProcesso(std::stoi(nome), "NSpid:");
      // Exactly two PIDs means one namespace below this one. Comparing the namespaces themselves
      // rules out another container's process with the same inner PID.
      if (pids.size() == 2 && pids[1] == std::to_string(pid) &&
          fs::equivalent("/proc/" + nome + "/ns/pid", "/proc/" + std::to_string(systemd_) + "/ns/pid"))
        return std::stoi(pids[0]);
    } catch (const std::exception&) {
      // a process that ended meanwhile
    }
  }
  return -1;
}

}  // namespace tezmo::test
