#include "monitor/uTezmoAtualiza.h"

#include <sys/stat.h>

#include <filesystem>

#include "desktop/uPrompter.h"
#include "desktop/uProcessLauncher.h"
#include "foundation/log/uTezmoNFeLog.h"

namespace fs = std::filesystem;

namespace {

const char* const kSemAtualizador =
    "Não foi possível realizar a atualização do Monitor.\r\nArquivo UlqaUpd não encontrado.";

// A regular file (links followed) that only its owner may write.
bool ArquivoProtegido(const std::string& arquivo) {
  struct stat dados {};
  if (::stat(arquivo.c_str(), &dados) != 0) return false;
  return S_ISREG(dados.st_mode) && (dados.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool TAtualizacao::Atualiza(const std::string& pasta, const std::string& programa) {
  std::error_code erro;
  const auto horaPrograma = fs::last_write_time(programa, erro);
  if (erro) return false;

  if (!fs::is_directory(pasta, erro)) {
    prompter_.Informa(
        "Não foi possível localizar o diretório configurado para verificar se há nova versão do Monitor.\r\n"
        "Configure-o para poder utilizar o sistema.");
    return false;
  }

  const fs::path caminhoPrograma(programa);
  const std::string atualizador = (caminhoPrograma.parent_path() / kArquivoAtualizador).string();
  if (!fs::exists(atualizador, erro)) {
    prompter_.Informa(kSemAtualizador);
    return false;
  }

  const std::string candidato = pasta + caminhoPrograma.filename().string();
  const auto horaCandidato = fs::last_write_time(candidato, erro);
  if (erro || horaCandidato <= horaPrograma) return false;

  if (!ArquivoProtegido(atualizador) || !ArquivoProtegido(candidato)) {
    const std::string texto = "Não foi possível realizar a atualização do Monitor.\r\n"
                              "O atualizador [" + atualizador + "] e a nova versão [" + candidato +
                              "] devem ser arquivos comuns que só o seu dono pode alterar.";
    GravaLogSemFalha("Atualização do Monitor recusada: [" + atualizador + "] [" + candidato + "]");
    prompter_.Informa(texto);
    return false;
  }

  GravaLogSemFalha("Iniciada a atualização do Monitor: [" + atualizador + "] [" + candidato + "] [" +
                   programa + "]");
  if (lancador_.IniciaDestacado(atualizador, {candidato, programa})) return true;
  prompter_.Informa(kSemAtualizador);
  return false;
}
