#include "foundation/texto/uPastaPrograma.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex mtxPasta;
std::string pastaDefinida;

std::string ComBarraFinal(std::string pasta) {
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

}  // namespace

std::string PastaPrograma() {
  std::lock_guard<std::mutex> trava(mtxPasta);
  if (!pastaDefinida.empty()) return pastaDefinida;
  std::error_code erro;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", erro);
  if (erro) return ComBarraFinal(std::filesystem::current_path().string());
  return ComBarraFinal(exe.parent_path().string());
}

void DefinePastaPrograma(const std::string& pasta) {
  std::lock_guard<std::mutex> trava(mtxPasta);
  pastaDefinida = ComBarraFinal(pasta);
}
