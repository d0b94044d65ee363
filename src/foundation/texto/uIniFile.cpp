/*
 * Keeps an INI file in memory as a list of lines, each with its original text and, for headers and
 * keys, the parsed names and value. The constructor fills the list once; lookups find a section
 * header first and then scan the lines below it. A write changes or inserts one entry and then
 * saves the whole list through a temporary file. Later changes made to the file by others are not
 * read back, so a write replaces them with this object's lines.
 */
#include "foundation/texto/uIniFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SemBrancos(const std::string& texto) {
  const auto inicio = texto.find_first_not_of(" \t");
  if (inicio == std::string::npos) return "";
  const auto fim = texto.find_last_not_of(" \t");
  return texto.substr(inicio, fim - inicio + 1);
}

// Folds only ASCII letters, so 'k' (107) equals 'K' (75), while the bytes of an accented UTF-8
// letter must match exactly.
bool MesmoNome(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y)) return false;
  }
  return true;
}

void ExigeUmaLinha(const std::string& texto, const char* oQue) {
  if (texto.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument(std::string("INI: line break in ") + oQue);
}

std::string ErroSistema(const std::string& acao, const std::string& nome) {
  return "Não foi possível " + acao + " o arquivo " + nome + ": " + std::strerror(errno);
}

}  // namespace

TIniFile::TIniFile(std::string nomeArquivo) : nomeArquivo_(std::move(nomeArquivo)) {
  std::ifstream arquivo(nomeArquivo_, std::ios::binary);
  if (!arquivo) return;
  std::ostringstream conteudo;
  conteudo << arquivo.rdbuf();
  std::string texto = conteudo.str();
  // Left in place, the mark would stand before a "[" on the first line and that header would not
  // be recognised.
  if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);  // UTF-8 byte order mark

  std::istringstream entrada(texto);
  std::string bruta;
  while (std::getline(entrada, bruta)) {
    if (!bruta.empty() && bruta.back() == '\r') bruta.pop_back();
    TLinha linha;
    // The untrimmed text is what Grava writes, so comments, blanks and unrecognised lines survive
    // a rewrite.
    linha.texto = bruta;
    const std::string limpa = SemBrancos(bruta);
    if (!limpa.empty() && limpa[0] == '[') {
      const auto fecha = limpa.find(']');
      linha.ehSecao = true;
      // "[ DB ] x" gives "DB": what follows the bracket is ignored. Without a closing bracket the
      // rest of the line is the name.
      linha.secao = SemBrancos(limpa.substr(1, fecha == std::string::npos ? std::string::npos : fecha - 1));
    } else if (!limpa.empty() && limpa[0] != ';') {
      const auto igual = limpa.find('=');
      if (igual != std::string::npos) {
        linha.ehChave = true;
        linha.chave = SemBrancos(limpa.substr(0, igual));
        // Split at the first "=", so "A=b=c" is key "A" with value "b=c".
        linha.valor = SemBrancos(limpa.substr(igual + 1));
      }
    }
    linhas_.push_back(std::move(linha));
  }
}

int TIniFile::AchaSecao(const std::string& secao) const {
  for (size_t i = 0; i < linhas_.size(); ++i)
    if (linhas_[i].ehSecao && MesmoNome(linhas_[i].secao, secao)) return static_cast<int>(i);
  return -1;
}

// Stops at the next header, so a key of the same name in a later section is not taken for this
// one.
int TIniFile::AchaChave(int inicio, const std::string& chave) const {
  for (size_t i = inicio + 1; i < linhas_.size() && !linhas_[i].ehSecao; ++i)
    if (linhas_[i].ehChave && MesmoNome(linhas_[i].chave, chave)) return static_cast<int>(i);
  return -1;
}

std::string TIniFile::ReadString(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
  const int s = AchaSecao(secao);
  if (s < 0) return padrao;
  const int k = AchaChave(s, chave);
  return k < 0 ? padrao : linhas_[k].valor;
}

std::vector<std::string> TIniFile::Secoes() const {
  std::vector<std::string> secoes;
  for (const TLinha& linha : linhas_)
    if (linha.ehSecao) secoes.push_back(linha.secao);
  return secoes;
}

void TIniFile::WriteString(const std::string& secao, const std::string& chave,
                           const std::string& valor) {
  // All three checks come before linhas_ is touched, since a line break would become extra lines
  // in the file.
  ExigeUmaLinha(secao, "section name");
  ExigeUmaLinha(chave, "key name");
  ExigeUmaLinha(valor, "value");
  TLinha nova;
  nova.texto = chave + "=" + valor;
  nova.ehChave = true;
  nova.chave = SemBrancos(chave);
  nova.valor = SemBrancos(valor);

  int s = AchaSecao(secao);
  if (s < 0) {
    // A blank line sets the new section apart, unless the file is empty or already ends in one.
    if (!linhas_.empty() && !SemBrancos(linhas_.back().texto).empty()) linhas_.push_back(TLinha{});
    TLinha cabecalho;
    cabecalho.texto = "[" + secao + "]";
    cabecalho.ehSecao = true;
    cabecalho.secao = SemBrancos(secao);
    linhas_.push_back(std::move(cabecalho));
    s = static_cast<int>(linhas_.size()) - 1;
  }
  const int k = AchaChave(s, chave);
  if (k >= 0) {
    linhas_[k] = std::move(nova);
  } else {
    // After the section's last non-blank line, so a blank line that
    // separates it from the next section stays where it is.
    size_t fim = s + 1;
    while (fim < linhas_.size() && !linhas_[fim].ehSecao) ++fim;
    while (fim > static_cast<size_t>(s) + 1 && SemBrancos(linhas_[fim - 1].texto).empty()) --fim;
    // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, fim runs up to
    // 4, steps back to 3 and the key goes in there.
    linhas_.insert(linhas_.begin() + fim, std::move(nova));
  }
  Grava();
}

void TIniFile::Grava() const {
  std::string conteudo;
  // Lines that were read with a bare LF also end in CR LF from here on.
  for (const auto& linha : linhas_) conteudo += linha.texto + "\r\n";

  // Written beside the file and renamed over it, with the mode the file has.
  // A new file is created empty first, so it gets the usual mode (umask).
  const int existente = open(nomeArquivo_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  struct stat atual {};
  if (existente < 0 || fstat(existente, &atual) != 0) {
    // The message is built before close, which may change errno.
    const std::string mensagem = ErroSistema("gravar", nomeArquivo_);
    if (existente >= 0) close(existente);
    throw std::runtime_error(mensagem);
  }
  close(existente);
  std::string temporario = nomeArquivo_ + ".XXXXXX";
  const int fd = mkstemp(temporario.data());
  if (fd < 0) throw std::runtime_error(ErroSistema("gravar", nomeArquivo_));
  // mkstemp creates the file for its owner alone; the mask drops the file type bits and keeps the
  // permissions.
  bool ok = fchmod(fd, atual.st_mode & 07777) == 0;
  for (size_t feito = 0; ok && feito < conteudo.size();) {
    const ssize_t n = write(fd, conteudo.data() + feito, conteudo.size() - feito);
    // A write interrupted by a signal stored nothing and is tried again from the same offset; a
    // short write continues after the bytes that were taken.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) feito += static_cast<size_t>(n);
  }
  // The data reaches the disk before the rename, so a crash cannot leave the name on an incomplete
  // file.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporario.c_str(), nomeArquivo_.c_str()) == 0;
  if (!ok) {
    const std::string mensagem = ErroSistema("gravar", nomeArquivo_);
    unlink(temporario.c_str());
    throw std::runtime_error(mensagem);
  }
}
