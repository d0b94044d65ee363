#include "monitor/uTezmoAtualiza.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/uPrompter.h"
#include "desktop/uProcessLauncher.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uArquivoSeguro.h"

namespace fs = std::filesystem;

namespace {

const char* const kSemAtualizador =
    "Não foi possível realizar a atualização do Monitor.\r\nArquivo UlqaUpd não encontrado.";

// A program file is far smaller; a bigger one is not a monitor.
constexpr std::size_t kTamanhoMaximoPrograma = 512u << 20;

// Why the update cannot go on; the text follows "Atualização ignorada: ".
class EAtualizacaoIgnorada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool DonoAceito(uid_t dono) { return dono == 0 || dono == geteuid(); }

// A file may be run or handed to the updater only when it is a regular
// file of root or of ours that no one else may change.
void ExigeArquivoProtegido(const struct stat& dados, const std::string& arquivo) {
  if (!S_ISREG(dados.st_mode)) throw EAtualizacaoIgnorada("[" + arquivo + "] não é um arquivo comum");
  if (!DonoAceito(dados.st_uid))
    throw EAtualizacaoIgnorada("o arquivo [" + arquivo + "] pertence a outro usuário (uid " +
                               std::to_string(dados.st_uid) + "): só arquivos do root ou do usuário do Monitor são aceitos");
  if ((dados.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw EAtualizacaoIgnorada("o arquivo [" + arquivo +
                               "] pode ser alterado pelo grupo ou por outros usuários: ele deve ser um arquivo comum "
                               "que só o seu dono pode alterar");
}

// Every folder from `pasta` up to "/" belongs to root or to us and no one
// else may write it, so no one else can put another file under a name
// checked in it. Above the first, a folder others may write is accepted
// when it has the sticky bit and belongs to root (as /tmp): no one else can
// then rename or remove what is ours in it.
void ExigePastasProtegidas(const fs::path& pasta) {
  std::error_code erro;
  const fs::path real = fs::canonical(pasta, erro);
  if (erro) throw EAtualizacaoIgnorada("a pasta [" + pasta.string() + "] não pôde ser verificada");
  bool primeira = true;
  for (fs::path atual = real;; atual = atual.parent_path()) {
    struct stat dados {};
    if (lstat(atual.c_str(), &dados) != 0 || !S_ISDIR(dados.st_mode))
      throw EAtualizacaoIgnorada("a pasta [" + atual.string() + "] não pôde ser verificada");
    if (!DonoAceito(dados.st_uid))
      throw EAtualizacaoIgnorada("a pasta [" + atual.string() + "] pertence a outro usuário (uid " +
                                 std::to_string(dados.st_uid) + ")");
    const bool outrosGravam = (dados.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool fixa = (dados.st_mode & S_ISVTX) != 0 && dados.st_uid == 0;
    if (outrosGravam && (primeira || !fixa))
      throw EAtualizacaoIgnorada("a pasta [" + atual.string() + "] pode ser alterada por outros usuários");
    primeira = false;
    if (atual == atual.root_path() || atual.parent_path() == atual) return;
  }
}

// The checked bytes in a folder only we can reach, beside the program: the
// updater gets this copy, so nothing changed in the update folder after the
// check reaches it.
std::string CopiaPrivada(const TArquivoLido& candidato, const std::string& nome, const fs::path& pastaPrograma) {
  const std::string conteudo = LeArquivoAberto(candidato, nome, kTamanhoMaximoPrograma);
  std::string modelo = (pastaPrograma / "Atualizacao.XXXXXX").string();
  if (!mkdtemp(modelo.data()))
    throw EAtualizacaoIgnorada("não foi possível criar a pasta da cópia em [" + pastaPrograma.string() + "]");
  const TPastaSegura privada(modelo);
  const std::string arquivo = fs::path(nome).filename();
  privada.Cria(arquivo, conteudo, {0700, true});
  return privada.Completo(arquivo);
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

  // The candidate is opened once and judged on that descriptor.
  const std::string candidato = (fs::path(pasta) / caminhoPrograma.filename()).string();
  const auto horaCandidato = fs::last_write_time(candidato, erro);
  if (erro || horaCandidato <= horaPrograma) return false;

  std::string copia;
  try {
    TArquivoLido aberto;
    try {
      aberto = AbreArquivoSeguro(candidato);
    } catch (const EArquivoSeguro& falha) {
      throw EAtualizacaoIgnorada(falha.what());
    }
    ExigeArquivoProtegido(aberto.dados, candidato);
    ExigePastasProtegidas(fs::path(candidato).parent_path());
    struct stat dadosAtualizador {};
    if (lstat(atualizador.c_str(), &dadosAtualizador) != 0)
      throw EAtualizacaoIgnorada("[" + atualizador + "] não pôde ser verificado");
    ExigeArquivoProtegido(dadosAtualizador, atualizador);
    ExigePastasProtegidas(caminhoPrograma.parent_path());
    try {
      copia = CopiaPrivada(aberto, candidato, caminhoPrograma.parent_path());
    } catch (const EArquivoSeguro& falha) {
      throw EAtualizacaoIgnorada(falha.what());
    }
  } catch (const EAtualizacaoIgnorada& motivo) {
    GravaLogSemFalha(std::string("Atualização do Monitor recusada: ") + motivo.what());
    prompter_.Informa(std::string("Atualização ignorada: ") + motivo.what());
    return false;
  }

  GravaLogSemFalha("Iniciada a atualização do Monitor: [" + atualizador + "] [" + copia + "] (de [" + candidato +
                   "]) [" + programa + "]");
  if (lancador_.IniciaDestacado(atualizador, {copia, programa})) return true;
  fs::remove_all(fs::path(copia).parent_path(), erro);
  prompter_.Informa(kSemAtualizador);
  return false;
}
