#pragma once
// A systemd of the test's own (tests/instalacao/systemd-do-teste), to run
// the service's unit as it is installed, and what the installation tests
// read of the processes it starts.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tezmo::test {

// The build folder of the running test program.
std::string PastaBuild();

// The words of `texto`, split at blanks.
std::vector<std::string> Palavras(const std::string& texto);

// The words after `campo` on the line of /proc/<pid>/status that starts with it.
std::vector<std::string> CampoDoProcesso(pid_t pid, const std::string& campo);

// The value of each "Key=" line of the unit, in order.
std::vector<std::string> ValoresDaUnidade(const std::string& unidade, const std::string& chave);

// The modes the install step must keep: the service user's folders, closed
// to others.
void FechaPastasDoServico(const std::string& pasta);
void EsperaPastasFechadas(const std::string& pasta);

// The Environment= lines a drop-in of the test gives the service: a
// sanitized build's options, but for the leak check (its stop-the-world
// needs ptrace, which the unit's system call filter refuses, and it would
// end the server with status 1), and the test's time zone, so that the
// service and the test name the same day's log at any hour.
std::string AmbienteDoServicoNoTeste();

// What the systemd of the test runs on.
enum class TRaizSystemd {
  // The machine's root, with the build installed in /srv/tezmo (bound from
  // the test's folder, which the unit's PrivateTmp would hide, so the
  // installed unit needs no edit).
  Instalacao,
  // The machine's root under an overlay kept in memory, the test's folder
  // as /pacotes: what dpkg does there leaves the machine as it was.
  Pacote,
};

// The systemd of the test, units read from `unidades` alone, the test's
// CUPS (`pastaCups`, the folder of its socket) the machine's. Where the
// machine does not allow it (not root, no systemd, no namespaces) Motivo()
// says why.
class TSystemdDoTeste {
 public:
  TSystemdDoTeste(const std::string& pasta, const std::string& pastaCups, const std::string& unidades,
                  TRaizSystemd raiz = TRaizSystemd::Instalacao);
  ~TSystemdDoTeste();
  TSystemdDoTeste(const TSystemdDoTeste&) = delete;
  TSystemdDoTeste& operator=(const TSystemdDoTeste&) = delete;

  const std::string& Motivo() const { return motivo_; }
  // What the mounts and the install step printed.
  std::string Registro() const;

  // A shell command run inside its namespaces and root, as root.
  int Executa(const std::string& comando, std::string* saida = nullptr) const;
  int Systemctl(const std::string& argumentos, std::string* saida = nullptr) const;
  std::string Propriedade(const std::string& unidade, const std::string& nome) const;
  // Its root as a path of the test: its files read and written from there.
  std::string Raiz() const;
  // The process of this machine (its PID outside the namespace) that is
  // `pid` inside it.
  pid_t ProcessoDaMaquina(pid_t pid) const;

 private:
  std::string unidades_, registro_, grupos_, motivo_;
  TRaizSystemd raiz_;
  pid_t unshare_ = -1, systemd_ = -1;
};

}  // namespace tezmo::test
