#pragma once
// A CUPS of the test's own: a cupsd started on a Unix socket in a scratch
// folder, with cups-pdf queues, and this process pointed at it
// (CUPS_SERVER and cupsSetServer). The print system client keeps the
// server it first talked to, and an earlier test may have asked the
// machine's for a printer: cupsSetServer drops that connection. A process
// starts one (CupsDoProcesso) and lives with it. Where the machine does
// not allow it (no cupsd or cups-pdf, not root, which the cups-pdf backend
// needs) Disponivel() is false with the reason, and the tests skip.
// Header-only: the server's tests use it too.
//
// cups-pdf writes a job into the folder its configuration names (by
// default the job's user's ~/PDF, shared by every cupsd of the machine, so
// two test programs printing the same title at once would write, read and
// remove each other's PDF). Each of these CUPS has its queues take a
// cups-pdf instance of its own ("cups-pdf:/<instance>", whose configuration
// cups-pdf reads from /etc/cups/cups-pdf-<instance>.conf), with its output
// and spool folders in the scratch folder; the configuration file goes when
// the CUPS does.

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace tezmo::test {

class TCupsTeste {
 public:
  TCupsTeste() {
    if (geteuid() != 0) {
      motivo_ = "the cups-pdf backend runs only as root";
      return;
    }
    for (const char* arquivo : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf",
                                "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}) {
      if (!ArquivoExiste(arquivo)) {
        motivo_ = std::string(arquivo) + " is not installed";
        return;
      }
    }
    const std::string d = pasta_.Caminho();
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log"}) {
      std::filesystem::create_directory(d + "/" + sub);
    }
    chmod(d.c_str(), 0755);
    chmod((d + "/tmp").c_str(), 01777);  // the filters run as lp
    socket_ = d + "/cups.sock";
    saidaPdf_ = d + "/pdf";
    std::filesystem::create_directory(saidaPdf_);
    chmod(saidaPdf_.c_str(), 01777);  // cups-pdf writes as the job's user
    std::filesystem::create_directory(d + "/pdf-spool");
    instancia_ = "tezmo" + std::to_string(getpid());
    configuracaoPdf_ = "/etc/cups/cups-pdf-" + instancia_ + ".conf";
    std::error_code erro;
    if (!std::filesystem::is_directory("/etc/cups", erro)) {
      motivo_ = "/etc/cups, where cups-pdf reads its instances' configuration, does not exist";
      return;
    }
    GravaArquivo(configuracaoPdf_, "Out " + saidaPdf_ + "\nSpool " + d + "/pdf-spool\n");
    GravaArquivo(d + "/cupsd.conf", "Listen " + socket_ +
                                        "\nLogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                        "  </Limit>\n</Policy>\n");
    GravaArquivo(d + "/cups-files.conf", "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                                             "/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                                             "/state\nAccessLog " + d + "/log/access_log\nErrorLog " + d +
                                             "/log/error_log\nPageLog " + d +
                                             "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    std::string saida;
    Executa("/usr/sbin/cupsd -f -c '" + d + "/cupsd.conf' -s '" + d + "/cups-files.conf' > '" + d +
                "/log/cupsd.out' 2>&1 & echo $!",
            &saida);
    pid_ = std::atoi(saida.c_str());
    for (int i = 0; i < 100 && !ArquivoExiste(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pid_ <= 0 || !ArquivoExiste(socket_)) {
      motivo_ = "cupsd did not start: " + LeArquivo(d + "/log/cupsd.out");
      return;
    }
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());
    disponivel_ = true;
  }
  ~TCupsTeste() {
    if (!configuracaoPdf_.empty()) std::filesystem::remove(configuracaoPdf_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // cupsd writes its state as it stops: let it end before its folder goes.
    for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  TCupsTeste(const TCupsTeste&) = delete;
  TCupsTeste& operator=(const TCupsTeste&) = delete;

  bool Disponivel() const { return disponivel_; }
  const std::string& Motivo() const { return motivo_; }
  // The Unix socket cupsd listens on.
  const std::string& Socket() const { return socket_; }

  // A cups-pdf queue of that name; false (with the reason) when lpadmin fails.
  bool AdicionaFila(const std::string& fila) {
    std::string saida;
    if (Executa("/usr/sbin/lpadmin -h '" + socket_ + "' -p '" + fila +
                    "' -E -v cups-pdf:/" + instancia_ + " -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>&1",
                &saida) == 0) {
      return true;
    }
    motivo_ = "lpadmin failed: " + saida;
    return false;
  }
  // A queue of that name whose jobs go to the device `uri` (socket://…: a
  // printer on the network), through the cups-pdf driver's filters.
  bool AdicionaFilaNoDispositivo(const std::string& fila, const std::string& uri) {
    std::string saida;
    if (Executa("/usr/sbin/lpadmin -h '" + socket_ + "' -p '" + fila + "' -E -v '" + uri +
                    "' -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>&1",
                &saida) == 0) {
      return true;
    }
    motivo_ = "lpadmin failed: " + saida;
    return false;
  }
  // Stops a queue, as an operator pausing the printer.
  void Pausa(const std::string& fila) { Executa("/usr/sbin/cupsdisable -h '" + socket_ + "' '" + fila + "'"); }
  // Makes a queue the system's default printer (lpadmin -d).
  bool DefinePadrao(const std::string& fila) {
    return Executa("/usr/sbin/lpadmin -h '" + socket_ + "' -d '" + fila + "'") == 0;
  }
  // Has a queue refuse new jobs, its printer idle (cupsreject), with that reason.
  void Recusa(const std::string& fila, const std::string& motivo) {
    Executa("/usr/sbin/cupsreject -h '" + socket_ + "' -r '" + motivo + "' '" + fila + "'");
  }

  // The PDF cups-pdf wrote for this CUPS's job titled `titulo` (waiting up
  // to 60 s for the filters); "" when none came.
  std::string EsperaPdf(const std::string& titulo) const {
    for (int i = 0; i < 600; ++i) {
      std::error_code erro;
      for (const auto& entrada : std::filesystem::directory_iterator(saidaPdf_, erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.rfind(titulo, 0) == 0 && nome.size() > 4 && nome.substr(nome.size() - 4) == ".pdf" &&
            Executa("pdfinfo '" + entrada.path().string() + "' > /dev/null 2>&1") == 0) {
          return entrada.path().string();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

 private:
  // cupsd's filters run as lp and cups-pdf writes as the job's user.
  PastaTemporaria pasta_{TAlcance::OutrosUsuarios};
  std::string socket_;
  std::string instancia_;        // of cups-pdf, this CUPS's own
  std::string configuracaoPdf_;  // its configuration file
  std::string saidaPdf_;         // where it writes the PDFs
  std::string motivo_;
  bool disponivel_ = false;
  int pid_ = 0;
};

// The CUPS of this process, started at first use and stopped at its end.
inline TCupsTeste& CupsDoProcesso() {
  static TCupsTeste cups;
  return cups;
}

}  // namespace tezmo::test
