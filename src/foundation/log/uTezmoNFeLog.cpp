#include "foundation/log/uTezmoNFeLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ios>

#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uMotivoSistema.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"

std::mutex scConfiguracao;

namespace {

// The day's file, kept open between lines (opening and closing it for each
// line cost more than the line). It is opened again when the name changes
// (a new day, another program folder) and when the name no longer leads to
// the file kept open (removed, moved aside, its folder gone), so every line
// goes where a new open would have put it. Used under scConfiguracao.
class TArquivoLog {
 public:
  // Appends `texto` to `nome`; throws std::ios_base::failure when the file
  // cannot be opened or written.
  void Acrescenta(const std::string& nome, const std::string& texto) {
    if (fd_ >= 0 && !Mesmo(nome)) Fecha();
    if (fd_ < 0 && !Abre(nome))
      throw std::ios_base::failure("I/O error: cannot open " + nome + ": " + MotivoDoSistema(errno));
    for (size_t escrito = 0; escrito < texto.size();) {
      const ssize_t n = write(fd_, texto.data() + escrito, texto.size() - escrito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fecha();
        throw std::ios_base::failure("I/O error: cannot write " + nome);
      }
      escrito += static_cast<size_t>(n);
    }
  }

 private:
  bool Mesmo(const std::string& nome) const {
    struct stat atual {};
    return nome == nome_ && stat(nome.c_str(), &atual) == 0 && atual.st_dev == dev_ && atual.st_ino == ino_;
  }
  bool Abre(const std::string& nome) {
    fd_ = open(nome.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat aberto {};
    if (fd_ < 0 || fstat(fd_, &aberto) != 0) {
      const int erro = errno;
      Fecha();
      errno = erro;
      return false;
    }
    nome_ = nome;
    dev_ = aberto.st_dev;
    ino_ = aberto.st_ino;
    return true;
  }
  void Fecha() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    nome_.clear();
  }

  int fd_ = -1;
  std::string nome_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Never destroyed: a line may still be written while the program's other
// statics are destroyed.
TArquivoLog& ArquivoLog() {
  static TArquivoLog& arquivo = *new TArquivoLog;
  return arquivo;
}

}  // namespace

std::string NomeArquivoLog(double data) {
  return PastaPrograma() + "Log/TezmoNFeServer_" + FormatDateTime("yyyymmdd", data) + ".log";
}

void GravaLog(const std::string& linha) {
  if (linha.empty()) return;
  const std::string nome = NomeArquivoLog(Date());
  // Outside text (SEFAZ's answers, their reasons, received documents) reaches
  // many lines: escaping here, for every caller, keeps a CR or LF in it from
  // ending the entry and starting a forged one.
  const std::string texto = Utf8ToAnsi(FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) +
                                       " [Ver: " + kVersaoSistema + "] -> " + ValorParaLog(linha)) +
                            "\r\n";

  std::lock_guard<std::mutex> trava(scConfiguracao);
  ArquivoLog().Acrescenta(nome, texto);
}

int RemoveLogsAntigos(int dias, double hoje) {
  if (dias <= 0) return 0;
  const std::string prefixo = "TezmoNFeServer_", sufixo = ".log";
  // "yyyymmdd" names compare as the days they are.
  const std::string primeiroMantido = FormatDateTime("yyyymmdd", hoje - (dias - 1));
  int removidos = 0;
  std::error_code erro;
  for (const auto& entrada : std::filesystem::directory_iterator(PastaPrograma() + "Log", erro)) {
    const std::string nome = entrada.path().filename().string();
    if (nome.size() != prefixo.size() + 8 + sufixo.size() || nome.rfind(prefixo, 0) != 0 ||
        nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) != 0)
      continue;
    const std::string dia = nome.substr(prefixo.size(), 8);
    if (dia.find_first_not_of("0123456789") != std::string::npos || dia >= primeiroMantido) continue;
    std::error_code falha;
    if (entrada.is_regular_file(falha) && std::filesystem::remove(entrada.path(), falha)) ++removidos;
  }
  return removidos;
}

void AbreLogDoDia() {
  const std::string nome = NomeArquivoLog(Date());
  std::lock_guard<std::mutex> trava(scConfiguracao);
  ArquivoLog().Acrescenta(nome, "");
}

void GravaLogSemFalha(const std::string& linha) noexcept {
  try {
    GravaLog(linha);
  } catch (...) {
    // the log is the last place to report to: there is nowhere else
  }
}
