/*
 * Gives test programs scratch folders, whole-file reads and writes, shell commands and a symlink
 * target whose change can be detected. A folder object creates its directory when constructed and
 * deletes it when destroyed, so paths taken from it are good only while it lives. The program
 * folder is state outside these objects: PastaProgramaTemporaria points it at its own folder and,
 * on ending, at the system's temporary folder.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/texto/uPastaPrograma.h"

namespace fs = std::filesystem;

namespace tezmo::test {

namespace {

// True when every folder from the root down to `pasta` lets others search it.
bool OutrosAlcancam(const fs::path& pasta) {
  // Resolving symlinks first makes the walk test the real folders; a path that cannot be resolved
  // counts as out of reach.
  std::error_code erro;
  const fs::path real = fs::canonical(pasta, erro);
  if (erro) return false;
  fs::path caminho;
  for (const fs::path& parte : real) {
    caminho /= parte;
    struct stat estado {};
    if (stat(caminho.c_str(), &estado) != 0 || !(estado.st_mode & S_IXOTH)) return false;
  }
  return true;
}

fs::path PastaBase(TAlcance alcance) {
  const fs::path temporaria = fs::temp_directory_path();
  if (alcance == TAlcance::SoOTeste || OutrosAlcancam(temporaria)) return temporaria;
  for (const char* comum : {"/var/tmp", "/tmp"})
    if (OutrosAlcancam(comum)) return comum;
  throw std::runtime_error("no temporary folder other users can reach: " + temporaria.string() +
                           ", /var/tmp and /tmp are closed to them");
}

}  // namespace

PastaTemporaria::PastaTemporaria(TAlcance alcance) {
  std::string modelo = (PastaBase(alcance) / "tezmo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so `modelo` holds the real path only after this
  // call.
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
  caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code erro;
  fs::remove_all(caminho_, erro);
}

PastaProgramaTemporaria::PastaProgramaTemporaria(TAlcance alcance) : PastaTemporaria(alcance) {
  fs::create_directories(*this / "Log");
  fs::create_directories(*this / "Work");
  DefinePastaPrograma(Caminho());
}

PastaProgramaTemporaria::~PastaProgramaTemporaria() {
  // Runs before the base destructor deletes the folder, so the program folder does not name a
  // deleted one.
  DefinePastaPrograma(fs::temp_directory_path().string());
}

namespace {
const char* const kConteudoAlvo = "conteúdo que ninguém pode mudar\n";
}

AlvoDeLink::AlvoDeLink() : arquivo_(pasta_ / "alvo") {
  GravaArquivo(arquivo_, kConteudoAlvo);
  // Set explicitly because the umask shapes a new file's mode, and Intacto compares for exactly
  // 0600.
  fs::permissions(arquivo_, fs::perms::owner_read | fs::perms::owner_write);
}

void AlvoDeLink::Planta(const std::string& caminho) const { fs::create_symlink(arquivo_, caminho); }

bool AlvoDeLink::Intacto() const {
  return LeArquivo(arquivo_) == kConteudoAlvo &&
         fs::status(arquivo_).permissions() == (fs::perms::owner_read | fs::perms::owner_write);
}

std::string LeArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + caminho);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void GravaArquivo(const std::string& caminho, const std::string& conteudo) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + caminho);
  f << conteudo;
}

bool ArquivoExiste(const std::string& caminho) { return fs::exists(caminho); }

int Executa(const std::string& comando, std::string* saida) {
  std::FILE* p = popen((comando + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string texto;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) texto.append(buf, n);
  const int status = pclose(p);
  if (saida) *saida = texto;
  // "exit 3" gives 3; a shell ended by a signal gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PastaFontes() { return TEZMO_SOURCE_DIR; }
std::string PastaSchemas() { return TEZMO_SCHEMA_DIR; }

}  // namespace tezmo::test
