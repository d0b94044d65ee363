/*
 * Reads a chosen XML file whole and writes a TXT file into a folder. The write goes in a fixed
 * order: check the folder, work out the name, ask about replacing, then write.
 */
#include "monitor/uConversaoMonitor.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "desktop/uPrompter.h"
#include "foundation/texto/uArquivoSeguro.h"
#include "monitor/uGravacaoArquivo.h"
#include "xml2txt/uArquivoEntrada.h"

std::string LeArquivoXml(const std::string& arquivo) {
  try {
    return LeArquivoAberto(AbreArquivoComum(arquivo), arquivo, kTamanhoMaximoXmlNfe);
  } catch (const EArquivoSeguro& erro) {
    throw std::runtime_error(std::string("Não foi possível ler o arquivo: [") + arquivo + "] - " + erro.what());
  }
}

TTxtEntrada GravaTxtEntrada(Prompter& prompter, const std::string& pasta, const std::string& chave,
                            const std::vector<std::string>& linhas, TDateTime quando) {
  // An empty folder would put the file in the program's working folder.
  std::error_code erro;
  if (pasta.empty() || !std::filesystem::is_directory(pasta, erro))
    throw std::runtime_error("Pasta não encontrada: [" + pasta + "]");
  // The name is needed before the write, for the question; it comes from the same key and time the
  // writer receives below.
  const std::string arquivo = (std::filesystem::path(pasta) / xml2txt::NomeArquivoEntrada(chave, quando)).string();
  // A refusal is not an error: the caller still gets the full name, with gravado false.
  if (!ConfirmaSubstituicao(prompter, arquivo)) return {arquivo, false};
  return {xml2txt::GravaArquivoEntrada(pasta, chave, linhas, quando), true};
}
