#pragma once
// Files in folders that other accounts may write too (the entry folder the
// ERP shares, Work/, the update folder, the folder an operator picks).
//
// A file is created only as a new name, relative to the folder's descriptor,
// with O_CREAT|O_EXCL|O_NOFOLLOW: a symlink or another account's file
// planted under a name we write is never followed nor written through. An
// existing name is removed first only when it is a regular file of the
// running user; anything else ends the write with an error that says so.
// A complete file is synced and renamed into place (atomic), the folder
// synced after.
//
// A file read from such a folder is opened once with O_NOFOLLOW and judged
// on its open descriptor, so what was checked is what is read.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

// What the programs refuse to write or to read; the message says which file
// and why.
class EArquivoSeguro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The mode of a new file: `modo` less the umask, as an ordinary new file;
// with `exato`, `modo` as it stands whatever the umask (documents the ERP
// reads through the folder's group). `dono` and `grupo`, when given, are
// the file's owner and group instead of the running user's.
struct TModoArquivo {
  mode_t modo = 0666;
  bool exato = false;
  uid_t dono = static_cast<uid_t>(-1);
  gid_t grupo = static_cast<gid_t>(-1);
};

// What a file that replaces `arquivo` takes: the permissions, owner and
// group of the regular file there now (a symlink is not followed), or
// `novo` when there is none.
TModoArquivo ModoDoArquivoSubstituido(const std::string& arquivo, TModoArquivo novo);

// Documents delivered to the ERP: the owner writes, the folder's group reads.
inline constexpr TModoArquivo kModoDocumento{0640, true};

// An open descriptor, closed at the end of its scope.
class TDescritor {
 public:
  TDescritor() = default;
  explicit TDescritor(int fd) : fd_(fd) {}
  ~TDescritor();
  TDescritor(TDescritor&& outro) noexcept;
  TDescritor& operator=(TDescritor&& outro) noexcept;
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;

  int Fd() const { return fd_; }
  bool Aberto() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int Libera() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A folder held by its descriptor: every name below is one entry of it
// (a name holding "/" is refused).
class TPastaSegura {
 public:
  // Raises EArquivoSeguro when `pasta` is not a folder that can be opened.
  explicit TPastaSegura(const std::string& pasta);

  const std::string& Caminho() const { return pasta_; }
  // The folder and the name joined as paths.
  std::string Completo(const std::string& nome) const;

  // Writes `conteudo` as the new file `nome`, synced with the folder. An
  // existing `nome` is removed first when it is a regular file of ours;
  // otherwise, or when the write fails, EArquivoSeguro (a file left in part
  // is removed). `aCadaBloco` is called after each block but the last.
  void Cria(const std::string& nome, const std::string& conteudo, TModoArquivo modo = {},
            const std::function<void()>& aCadaBloco = {}) const;
  // Renames `de` to `para` within the folder (atomic), then syncs it. An
  // existing `para` that is not a regular file of ours is left as it is and
  // the rename refused.
  void Renomeia(const std::string& de, const std::string& para) const;
  // True when `nome` is a regular file of the running user (a symlink is
  // not followed).
  bool EhNossoArquivo(const std::string& nome) const;
  // Removes `nome` when it is a regular file of ours; false when it is not
  // there. Anything else raises EArquivoSeguro.
  bool Remove(const std::string& nome) const;
  // Cria under `nome + sufixoTemporario`, then Renomeia to `nome`; on
  // failure the temporary file is removed.
  void Grava(const std::string& nome, const std::string& conteudo, TModoArquivo modo = {},
             const std::string& sufixoTemporario = ".tmp") const;

 private:
  std::string pasta_;
  TDescritor fd_;
};

// TPastaSegura(folder of `arquivo`).Grava(name of `arquivo`, ...).
void GravaArquivoSeguro(const std::string& arquivo, const std::string& conteudo, TModoArquivo modo = {},
                        const std::string& sufixoTemporario = ".tmp");

// A file opened for reading without following a symlink at its name, with
// what fstat says of the open descriptor.
struct TArquivoLido {
  TDescritor fd;
  struct stat dados {};
};

// Opens `arquivo` (O_RDONLY|O_NOFOLLOW) and requires a regular file.
// Raises EArquivoSeguro otherwise (a symlink, a folder, a file that cannot
// be opened).
TArquivoLido AbreArquivoSeguro(const std::string& arquivo);

// The same with a symlink followed: a file the operator names.
TArquivoLido AbreArquivoComum(const std::string& arquivo);

// The whole file from the descriptor's start. More than `limite` bytes
// raises EArquivoSeguro without reading further.
std::string LeArquivoAberto(const TArquivoLido& arquivo, const std::string& nome, std::size_t limite);
