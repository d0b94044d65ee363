#pragma once
// Small helpers shared by every test program.

#include <string>

namespace tezmo::test {

// Who must reach a scratch folder: the test alone, or also another user
// the test hands the folder to (nobody, a print filter running as lp).
enum class TAlcance { SoOTeste, OutrosUsuarios };

// A fresh folder under the system's temporary folder, removed with the object.
// One that other users must reach goes where they can: under the temporary
// folder when every folder above it lets others search it, else under
// /var/tmp or /tmp (a private TMPDIR, mode 0700, keeps other users out).
class PastaTemporaria {
 public:
  explicit PastaTemporaria(TAlcance alcance = TAlcance::SoOTeste);
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::string& Caminho() const { return caminho_; }
  // The folder joined with a relative name.
  std::string operator/(const std::string& nome) const { return caminho_ + "/" + nome; }

 private:
  std::string caminho_;
};

// Makes a scratch folder the program folder for the life of the object, with
// the Log and Work folders already in it.
class PastaProgramaTemporaria : public PastaTemporaria {
 public:
  explicit PastaProgramaTemporaria(TAlcance alcance = TAlcance::SoOTeste);
  ~PastaProgramaTemporaria();
};

// A file of its own folder, mode 0600, for symlinks planted where a program
// writes: whatever the program does, the file must stay as it was.
class AlvoDeLink {
 public:
  AlvoDeLink();
  const std::string& Arquivo() const { return arquivo_; }
  // A symlink to the file at `caminho`.
  void Planta(const std::string& caminho) const;
  // Its bytes and mode as made.
  bool Intacto() const;

 private:
  PastaTemporaria pasta_;
  std::string arquivo_;
};

std::string LeArquivo(const std::string& caminho);
void GravaArquivo(const std::string& caminho, const std::string& conteudo);
bool ArquivoExiste(const std::string& caminho);

// Runs a shell command; returns its exit status and fills `saida` with what
// it printed on standard output and standard error.
int Executa(const std::string& comando, std::string* saida = nullptr);

// The project's source folder and the official NF-e schema folder.
std::string PastaFontes();
std::string PastaSchemas();

}  // namespace tezmo::test
