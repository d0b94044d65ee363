/*
 * Writes and reads files through open descriptors, so that the object checked is the one used. A
 * write goes through TPastaSegura: Grava has Cria write and sync a temporary file, then Renomeia
 * puts it under its final name, both relative to the folder's descriptor, so moving the folder's
 * path meanwhile does not redirect them. A read opens the file, judges it with fstat and hands the
 * same descriptor to LeArquivoAberto, which enforces the size limit. Failures become
 * EArquivoSeguro with the system's reason, so errno has to be read before another call can change
 * it.
 */
#include "foundation/texto/uArquivoSeguro.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "foundation/texto/uMotivoSistema.h"

namespace {

// Bytes handed to one write.
constexpr std::size_t kBloco = 4096;

std::string Motivo(int erro) { return MotivoDoSistema(erro); }

// A regular file owned by the running user.
bool NossoComum(const struct stat& dados) { return S_ISREG(dados.st_mode) && dados.st_uid == geteuid(); }

// A name with "/" would let openat and its kin leave the folder, and an absolute one ignores the
// folder's descriptor altogether.
void ExigeNomeSimples(const std::string& pasta, const std::string& nome) {
  if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos)
    throw EArquivoSeguro("Nome de arquivo inválido na pasta [" + pasta + "]: [" + nome + "]");
}

// EINVAL means that the descriptor's kind does not support syncing, as with folders on some file
// systems; it counts as done.
bool Sincroniza(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// A write may take fewer bytes than asked, so the position advances by what was really written.
// With full writes, 10000 bytes go as 4096, 4096 and 1808, and aCadaBloco runs after the first
// two.
bool EscreveTudo(int fd, const std::string& conteudo, const std::function<void()>& aCadaBloco) {
  for (std::size_t feito = 0; feito < conteudo.size();) {
    const ssize_t n = write(fd, conteudo.data() + feito, std::min(kBloco, conteudo.size() - feito));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure too; retrying it could loop forever.
    if (n <= 0) return false;
    feito += static_cast<std::size_t>(n);
    if (aCadaBloco && feito < conteudo.size()) aCadaBloco();
  }
  return true;
}

}  // namespace

TDescritor::~TDescritor() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so only one of the two closes the descriptor.
TDescritor::TDescritor(TDescritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}

TDescritor& TDescritor::operator=(TDescritor&& outro) noexcept {
  // Without this test, moving an object onto itself would close the descriptor it is to keep.
  if (this != &outro) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(outro.fd_, -1);
  }
  return *this;
}

// An empty path means the current folder: it is what GravaArquivoSeguro passes for a file name
// without a folder.
TPastaSegura::TPastaSegura(const std::string& pasta)
    : pasta_(pasta), fd_(open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.Aberto())
    throw EArquivoSeguro("Não foi possível abrir a pasta [" + pasta + "]: " + Motivo(errno));
}

std::string TPastaSegura::Completo(const std::string& nome) const {
  return (std::filesystem::path(pasta_) / nome).string();
}

bool TPastaSegura::EhNossoArquivo(const std::string& nome) const {
  struct stat dados {};
  return fstatat(fd_.Fd(), nome.c_str(), &dados, AT_SYMLINK_NOFOLLOW) == 0 && NossoComum(dados);
}

bool TPastaSegura::Remove(const std::string& nome) const {
  ExigeNomeSimples(pasta_, nome);
  struct stat dados {};
  // The entry itself is examined: a symlink is not a regular file, so it is refused below whatever
  // it points to.
  if (fstatat(fd_.Fd(), nome.c_str(), &dados, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    throw EArquivoSeguro("Não foi possível verificar o arquivo [" + Completo(nome) + "]: " + Motivo(errno));
  }
  if (!NossoComum(dados))
    throw EArquivoSeguro("O arquivo [" + Completo(nome) +
                         "] já existe e não é um arquivo comum do usuário deste programa: remova-o ou mude a "
                         "pasta para gravar");
  // A file that vanished after the check counts as removed.
  if (unlinkat(fd_.Fd(), nome.c_str(), 0) != 0 && errno != ENOENT)
    throw EArquivoSeguro("Não foi possível remover o arquivo [" + Completo(nome) + "]: " + Motivo(errno));
  return true;
}

void TPastaSegura::Cria(const std::string& nome, const std::string& conteudo, TModoArquivo modo,
                        const std::function<void()>& aCadaBloco) const {
  ExigeNomeSimples(pasta_, nome);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  TDescritor fd(openat(fd_.Fd(), nome.c_str(), flags, modo.modo));
  // A leftover of ours under the name is removed once; whatever else is
  // there stays and the write is refused.
  if (!fd.Aberto() && errno == EEXIST && Remove(nome))
    fd = TDescritor(openat(fd_.Fd(), nome.c_str(), flags, modo.modo));
  if (!fd.Aberto())
    throw EArquivoSeguro("Não foi possível criar o arquivo [" + Completo(nome) + "]: " + Motivo(errno));
  // The reason is saved before unlinkat can overwrite errno. EIO stands in when no error was set,
  // as after a write of 0 bytes.
  const auto falha = [&] {
    const int erro = errno ? errno : EIO;
    unlinkat(fd_.Fd(), nome.c_str(), 0);
    throw EArquivoSeguro("Não foi possível gravar o arquivo [" + Completo(nome) + "]: " + Motivo(erro));
  };
  // An id of -1 tells fchown to leave that one unchanged; with both at -1 the call is not needed.
  if ((modo.dono != static_cast<uid_t>(-1) || modo.grupo != static_cast<gid_t>(-1)) &&
      fchown(fd.Fd(), modo.dono, modo.grupo) != 0) {
    const int erro = errno;
    unlinkat(fd_.Fd(), nome.c_str(), 0);
    throw EArquivoSeguro("Não foi possível dar ao arquivo [" + Completo(nome) + "] o dono " +
                         std::to_string(modo.dono) + " e o grupo " + std::to_string(modo.grupo) + " (" +
                         Motivo(erro) + "): o arquivo de antes fica como estava");
  }
  // openat applied the umask: 0640 under umask 077 created the file as 0600, and this brings it
  // back to 0640.
  if (modo.exato && fchmod(fd.Fd(), modo.modo) != 0) falha();
  // The content is synced before any rename; otherwise a crash could leave the final name on a
  // file whose data never reached the disk.
  if (!EscreveTudo(fd.Fd(), conteudo, aCadaBloco) || !Sincroniza(fd.Fd())) falha();
  // Libera gives up ownership first, so the destructor does not close the number a second time.
  // close may still report a late write error, and syncing the folder makes the new entry itself
  // durable.
  if (close(fd.Libera()) != 0 || !Sincroniza(fd_.Fd())) falha();
}

void TPastaSegura::Renomeia(const std::string& de, const std::string& para) const {
  ExigeNomeSimples(pasta_, de);
  ExigeNomeSimples(pasta_, para);
  struct stat dados {};
  // renameat would silently replace a symlink or another user's file. A missing destination
  // passes.
  if (fstatat(fd_.Fd(), para.c_str(), &dados, AT_SYMLINK_NOFOLLOW) == 0 && !NossoComum(dados))
    throw EArquivoSeguro("O arquivo [" + Completo(para) +
                         "] já existe e não é um arquivo comum do usuário deste programa: remova-o ou mude a "
                         "pasta para gravar");
  if (renameat(fd_.Fd(), de.c_str(), fd_.Fd(), para.c_str()) != 0 || !Sincroniza(fd_.Fd()))
    throw EArquivoSeguro("Não foi possível renomear o arquivo [" + Completo(de) + "] para [" + para +
                         "]: " + Motivo(errno));
}

void TPastaSegura::Grava(const std::string& nome, const std::string& conteudo, TModoArquivo modo,
                         const std::string& sufixoTemporario) const {
  const std::string temporario = nome + sufixoTemporario;
  // Outside the try on purpose: Cria removes its own partial file, and when it refuses a name held
  // by someone else's file, that file must stay.
  Cria(temporario, conteudo, modo);
  try {
    // Both names are in one folder, so the rename replaces the file in one step and a reader sees
    // either the old content or the new.
    Renomeia(temporario, nome);
  } catch (...) {
    // any failure: the temporary file does not stay
    unlinkat(fd_.Fd(), temporario.c_str(), 0);
    throw;
  }
}

TModoArquivo ModoDoArquivoSubstituido(const std::string& arquivo, TModoArquivo novo) {
  struct stat dados {};
  if (lstat(arquivo.c_str(), &dados) != 0 || !S_ISREG(dados.st_mode)) return novo;
  // The mask keeps the permission bits and drops the file type and the setuid, setgid and sticky
  // bits: 0100640 becomes 0640. With exato the umask does not cut them.
  return {.modo = dados.st_mode & 0777, .exato = true, .dono = dados.st_uid, .grupo = dados.st_gid};
}

void GravaArquivoSeguro(const std::string& arquivo, const std::string& conteudo, TModoArquivo modo,
                        const std::string& sufixoTemporario) {
  const std::filesystem::path caminho(arquivo);
  TPastaSegura(caminho.parent_path().string()).Grava(caminho.filename().string(), conteudo, modo, sufixoTemporario);
}

namespace {

TArquivoLido AbreArquivoComum(const std::string& arquivo, int flags) {
  TArquivoLido lido;
  // O_NONBLOCK keeps open from waiting for a writer when the name is a FIFO; the fstat check then
  // refuses it.
  lido.fd = TDescritor(open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
  if (!lido.fd.Aberto()) {
    // ELOOP is how open reports a symlink under O_NOFOLLOW.
    if (errno == ELOOP)
      throw EArquivoSeguro("O arquivo [" + arquivo + "] é um link simbólico: indique o próprio arquivo");
    throw EArquivoSeguro("Não foi possível abrir o arquivo [" + arquivo + "]: " + Motivo(errno));
  }
  if (fstat(lido.fd.Fd(), &lido.dados) != 0)
    throw EArquivoSeguro("Não foi possível verificar o arquivo [" + arquivo + "]: " + Motivo(errno));
  if (!S_ISREG(lido.dados.st_mode)) throw EArquivoSeguro("O arquivo [" + arquivo + "] não é um arquivo comum");
  return lido;
}

// "8 MiB" for whole mebibytes, bytes otherwise.
std::string Tamanho(std::size_t bytes) {
  constexpr std::size_t kMiB = 1u << 20;
  // Zero divides evenly too, so it is excluded here and shows as "0 bytes".
  return bytes % kMiB == 0 && bytes > 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

TArquivoLido AbreArquivoSeguro(const std::string& arquivo) { return AbreArquivoComum(arquivo, O_NOFOLLOW); }

TArquivoLido AbreArquivoComum(const std::string& arquivo) { return AbreArquivoComum(arquivo, 0); }

std::string LeArquivoAberto(const TArquivoLido& arquivo, const std::string& nome, std::size_t limite) {
  const auto excede = [&] {
    return EArquivoSeguro("O arquivo [" + nome + "] passa do limite de " + Tamanho(limite) + " e não foi lido");
  };
  // Refuses by the size known at opening, before reading anything. A file of exactly `limite`
  // bytes is accepted.
  if (arquivo.dados.st_size > 0 && static_cast<std::size_t>(arquivo.dados.st_size) > limite) throw excede();
  std::string conteudo;
  char bloco[kBloco];
  for (off_t posicao = 0;;) {
    // pread takes its own position and leaves the descriptor's offset alone, so the same open file
    // can be read again from the start.
    const ssize_t n = pread(arquivo.fd.Fd(), bloco, sizeof bloco, posicao);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EArquivoSeguro("Não foi possível ler o arquivo [" + nome + "]: " + Motivo(errno));
    if (n == 0) return conteudo;
    // Counted again because the file may have grown since fstat, or may report size 0. With a
    // limit of 10000, a third full block would make 12288 bytes and is refused before it is
    // appended.
    if (conteudo.size() + static_cast<std::size_t>(n) > limite) throw excede();
    conteudo.append(bloco, static_cast<std::size_t>(n));
    posicao += n;
  }
}
