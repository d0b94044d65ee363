#pragma once
// What the tests of the installed unit share: the unit file's values, the
// service user's folders, and a systemd of the test's own.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace tezmo::test {

// The value of each "Key=" line of the unit, in order.
std::vector<std::string> ValoresDaUnidade(const std::string& unidade, const std::string& chave);
std::vector<std::string> Palavras(const std::string& texto);
// The words after `campo` on the line of /proc/<pid>/status that starts with it.
std::vector<std::string> CampoDoProcesso(pid_t pid, const std::string& campo);
// The build folder of the running test.
std::string PastaBuild();
// The modes the install step must keep: the service user's folders, closed
// to others.
void FechaPastasDoServico(const std::string& pasta);
void EsperaPastasFechadas(const std::string& pasta);
// The lines of a drop-in that hand the test's own environment to the
// service: a sanitized build's options (without the leak check, whose
// stop-the-world needs ptrace, which the unit's system call filter refuses)
// and the time zone, so the service dates its daily log as the test does.
std::string AmbienteDoTesteNaUnidade();

// A systemd of the test's own (tests/instalacao/systemd-do-teste), to run
// the unit as it is installed: the installation is /srv/tezmo inside its
// namespaces (bound from the test's folder, which the unit's PrivateTmp
// would hide, so the installed unit needs no edit) and the test's CUPS is
// the machine's. Where the machine does not allow it (not root, no systemd,
// no namespaces) Motivo() says why.
class TSystemdDoTeste {
 public:
  TSystemdDoTeste(const std::string& instalacao, const std::string& pastaCups, const std::string& unidades);
  ~TSystemdDoTeste();
  TSystemdDoTeste(const TSystemdDoTeste&) = delete;
  TSystemdDoTeste& operator=(const TSystemdDoTeste&) = delete;

  const std::string& Motivo() const { return motivo_; }
  // What the mounts and the install step printed.
  std::string Registro() const { return ArquivoExiste(registro_) ? LeArquivo(registro_) : ""; }

  int Systemctl(const std::string& argumentos, std::string* saida = nullptr) const {
    return Executa("nsenter -t " + std::to_string(systemd_) + " -m -p systemctl --no-pager " + argumentos, saida);
  }
  std::string Propriedade(const std::string& unidade, const std::string& nome) const {
    std::string valor;
    Systemctl("show -P " + nome + " " + unidade, &valor);
    return valor.substr(0, valor.find('\n'));
  }
  // The process of this machine (its PID outside the namespace) that is
  // `pid` inside it.
  pid_t ProcessoDaMaquina(pid_t pid) const;

 private:
  std::string unidades_, registro_, grupos_, motivo_;
  pid_t unshare_ = -1, systemd_ = -1;
};

}  // namespace tezmo::test
