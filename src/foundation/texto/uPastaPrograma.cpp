#include "foundation/texto/uPastaPrograma.h"

#include <filesystem>
#include <mutex>

#include "foundation/texto/uContextoPrograma.h"

namespace {

// The folder DefinePastaPrograma gave the program (empty: the executable's).
struct TPastaDefinida {
  std::mutex trava;
  std::string pasta;
};

std::string ComBarraFinal(std::string pasta) {
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

// The folder DefinePastaPrograma gave, otherwise the executable's: for the
// package's programs, `pastaNoPacote`.
std::string PastaDosArquivos(const char* pastaNoPacote) {
  TPastaDefinida& definida = TContextoPrograma::Atual().Parte<TPastaDefinida>();
  std::lock_guard<std::mutex> trava(definida.trava);
  if (!definida.pasta.empty()) return definida.pasta;
  // The executable stays where it was started from while the process runs:
  // read once, not on every log line.
  static const std::string daExecutavel = [] {
    std::error_code erro;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", erro);
    return erro ? std::string() : ComBarraFinal(exe.parent_path().string());
  }();
  if (daExecutavel.empty()) return ComBarraFinal(std::filesystem::current_path().string());
  return daExecutavel == kPastaProgramasPacote ? pastaNoPacote : daExecutavel;
}

}  // namespace

std::string PastaPrograma() { return PastaDosArquivos(kPastaDadosPacote); }

std::string PastaConfiguracao() { return PastaDosArquivos(kPastaConfiguracaoPacote); }

void DefinePastaPrograma(const std::string& pasta) {
  TPastaDefinida& definida = TContextoPrograma::Atual().Parte<TPastaDefinida>();
  std::lock_guard<std::mutex> trava(definida.trava);
  definida.pasta = ComBarraFinal(pasta);
}

std::string CaminhoNaPastaPrograma(const std::string& caminho) {
  if (caminho.empty() || caminho.front() == '/') return caminho;
  return (std::filesystem::path(PastaPrograma()) / caminho).lexically_normal().string();
}
