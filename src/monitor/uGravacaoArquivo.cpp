#include "monitor/uGravacaoArquivo.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "desktop/uPrompter.h"

bool ConfirmaSubstituicao(Prompter& prompter, const std::string& arquivo) {
  std::error_code erro;
  return !std::filesystem::exists(arquivo, erro) ||
         prompter.Confirma("O arquivo [" + arquivo + "] já existe.\r\nDeseja substituí-lo?");
}

void GravaBytes(const std::string& arquivo, const std::string& bytes) {
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  saida.close();
  if (!saida) throw std::runtime_error("Não foi possível gravar o arquivo: [" + arquivo + "]");
}
