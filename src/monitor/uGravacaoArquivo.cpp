/*
 * Asks before replacing an existing file and writes bytes through the file layer, whose error is
 * rethrown with the file's name in it. The two steps are separate: GravaBytes itself never asks.
 */
#include "monitor/uGravacaoArquivo.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "desktop/uPrompter.h"
#include "foundation/texto/uArquivoSeguro.h"

bool ConfirmaSubstituicao(Prompter& prompter, const std::string& arquivo) {
  std::error_code erro;
  return !std::filesystem::exists(arquivo, erro) ||
         prompter.Confirma("O arquivo [" + arquivo + "] já existe.\r\nDeseja substituí-lo?");
}

void GravaBytes(const std::string& arquivo, const std::string& bytes) {
  try {
    GravaArquivoSeguro(arquivo, bytes);
  } catch (const EArquivoSeguro& erro) {
    throw std::runtime_error("Não foi possível gravar o arquivo: [" + arquivo + "] - " + erro.what());
  }
}
