#include "xml2txt/uArquivoEntrada.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uTexto.h"

namespace xml2txt {

namespace {

// Plain letters of U+0100 to U+017F (Latin Extended-A); the few of them
// Windows-1252 holds (OE, S and Z with caron, Y with diaeresis) never get
// here.
const char kLatinoEstendidoA[] =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "OoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

// Length of the UTF-8 sequence that starts with `byte`; 0 when it cannot
// start one.
std::size_t TamanhoSequencia(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

char32_t CodigoDe(const std::string& sequencia) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequencia[i])); };
  switch (sequencia.size()) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// The nearest plain text of a character Windows-1252 cannot hold.
std::string Aproximado(char32_t codigo) {
  if (codigo >= 0x100 && codigo <= 0x17F) return std::string(1, kLatinoEstendidoA[codigo - 0x100]);
  if (codigo >= 0x300 && codigo <= 0x36F) return "";  // a combining mark: its letter is already written
  if ((codigo >= 0x2010 && codigo <= 0x2012) || codigo == 0x2212) return "-";
  if ((codigo >= 0x2000 && codigo <= 0x200A) || codigo == 0x202F) return " ";
  return "?";
}

}  // namespace

std::string NomeArquivoEntrada(const std::string& chave, TDateTime quando, const std::string& sufixo) {
  if (chave.size() != 44 || !SoDigitos(chave))
    throw std::invalid_argument("Chave de acesso inválida para nome de arquivo: [" + chave + "]");
  return chave + "_" + FormatDateTime("yyyymmdd", quando) + "_" + FormatDateTime("hhnnss", quando) + sufixo;
}

std::string TextoAnsiAproximado(const std::string& utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t tamanho = TamanhoSequencia(static_cast<unsigned char>(utf8[i]));
    if (tamanho == 1) {
      ansi += utf8[i++];
      continue;
    }
    if (tamanho == 0 || i + tamanho > utf8.size()) {
      ansi += '?';
      ++i;
      continue;
    }
    const std::string sequencia = utf8.substr(i, tamanho);
    const std::string convertido = Utf8ToAnsi(sequencia);
    if (convertido.size() == 1 && convertido != "?") {
      ansi += convertido;
      i += tamanho;
    } else if (convertido.size() == tamanho) {  // malformed: "?" per byte, as the code page routine does
      ansi += '?';
      ++i;
    } else {
      ansi += Aproximado(CodigoDe(sequencia));
      i += tamanho;
    }
  }
  return ansi;
}

std::string ConteudoArquivoEntrada(const std::vector<std::string>& linhas) {
  std::string conteudo;
  for (const std::string& linha : linhas) conteudo += TextoAnsiAproximado(linha) + "\r\n";
  return conteudo;
}

std::string GravaArquivoEntrada(const std::string& pasta, const std::string& chave,
                                const std::vector<std::string>& linhas, TDateTime quando) {
  return GravaConteudoEntrada(pasta, chave, ConteudoArquivoEntrada(linhas), quando, "_env.txt");
}

namespace {

namespace fs = std::filesystem;

// Bytes handed to one write: a prepared file is observed block by block.
constexpr std::size_t kBlocoGravacao = 4096;

std::runtime_error ErroGravacao(const fs::path& arquivo) {
  return std::runtime_error("Não foi possível gravar o arquivo " + arquivo.string());
}

// Makes a directory entry durable: what was created or renamed in it
// survives a crash.
bool SincronizaPasta(const fs::path& pasta) {
  const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  return (close(fd) == 0) && ok;
}

// The bytes as the whole file, synced, then its folder; false on any
// failure (the file may then be there in part).
bool GravaSincronizado(const fs::path& arquivo, const std::string& conteudo, const TObservadorEntrega& observador) {
  const int fd = open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t feito = 0; ok && feito < conteudo.size();) {
    const ssize_t n = write(fd, conteudo.data() + feito, std::min(kBlocoGravacao, conteudo.size() - feito));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) feito += static_cast<std::size_t>(n);
    if (ok && observador && feito < conteudo.size()) observador(TPassoEntrega::Gravando, arquivo.string());
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  return ok && SincronizaPasta(arquivo.parent_path());
}

// Renamed and the folder synced.
bool RenomeiaSincronizado(const fs::path& de, const fs::path& para) {
  return rename(de.c_str(), para.c_str()) == 0 && SincronizaPasta(para.parent_path());
}

// The name of a file the entry folder receives from us: the key, the date,
// the time and the suffix; the key is its first 44 characters.
bool NomeDeEntrada(const std::string& nome) {
  static const std::regex padrao("[0-9]{44}_[0-9]{8}_[0-9]{6}_env\\.(txt|xml)");
  return std::regex_match(nome, padrao);
}

bool TerminaCom(const std::string& texto, const std::string& fim) {
  return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

}  // namespace

std::string GravaConteudoEntrada(const std::string& pasta, const std::string& chave, const std::string& conteudo,
                                 TDateTime quando, const std::string& sufixo) {
  const fs::path arquivo = fs::path(pasta) / NomeArquivoEntrada(chave, quando, sufixo);
  const fs::path provisorio = arquivo.string() + ".tmp";
  if (!GravaSincronizado(provisorio, conteudo, {}) || !RenomeiaSincronizado(provisorio, arquivo)) {
    std::error_code ignorado;
    fs::remove(provisorio, ignorado);
    throw ErroGravacao(arquivo);
  }
  return arquivo.string();
}

TEntregaEntrada::TEntregaEntrada(std::string pasta, std::string chave, TDateTime quando,
                                 TObservadorEntrega observador)
    : pasta_(std::move(pasta)), chave_(std::move(chave)), quando_(quando), observador_(std::move(observador)) {
  NomeArquivoEntrada(chave_, quando_);  // a bad key raises here, before anything is written
}

void TEntregaEntrada::Prepara(const std::string& sufixo, const std::string& conteudo) {
  const fs::path arquivo = fs::path(pasta_) / NomeArquivoEntrada(chave_, quando_, sufixo);
  const fs::path preparado = arquivo.string() + kSufixoPreparado;
  if (!GravaSincronizado(preparado, conteudo, observador_)) {
    std::error_code ignorado;
    fs::remove(preparado, ignorado);
    throw ErroGravacao(arquivo);
  }
  preparados_.push_back(arquivo.string());
  if (observador_) observador_(TPassoEntrega::Preparado, preparado.string());
}

std::vector<std::string> TEntregaEntrada::Publica() {
  for (const std::string& arquivo : preparados_) {
    if (!RenomeiaSincronizado(arquivo + kSufixoPreparado, arquivo)) throw ErroGravacao(arquivo);
    if (observador_) observador_(TPassoEntrega::Publicado, arquivo);
  }
  return std::exchange(preparados_, {});
}

void TEntregaEntrada::Descarta() noexcept {
  for (const std::string& arquivo : preparados_) {
    std::error_code ignorado;
    fs::remove(arquivo + kSufixoPreparado, ignorado);
  }
  preparados_.clear();
}

int ConcluiEntregasInterrompidas(const std::string& pasta, const TConsultaEntregue& entregue) {
  std::error_code erro;
  if (pasta.empty() || !fs::is_directory(pasta, erro)) return 0;
  std::vector<fs::path> preparados, sobras;
  for (const fs::directory_entry& entrada : fs::directory_iterator(pasta)) {
    const std::string nome = entrada.path().filename();
    if (TerminaCom(nome, kSufixoPreparado) &&
        NomeDeEntrada(nome.substr(0, nome.size() - std::char_traits<char>::length(kSufixoPreparado))))
      preparados.push_back(entrada.path());
    else if (TerminaCom(nome, ".tmp") && NomeDeEntrada(nome.substr(0, nome.size() - 4)))
      sobras.push_back(entrada.path());
  }
  // The TXT, which the ERP imports, after the files that go with it.
  std::stable_sort(preparados.begin(), preparados.end(), [](const fs::path& a, const fs::path& b) {
    return !Contem(a.filename().string(), "_env.txt") && Contem(b.filename().string(), "_env.txt");
  });
  int publicados = 0;
  for (const fs::path& preparado : preparados) {
    const std::string nome = preparado.filename();
    const std::optional<bool> registrado = entregue(nome.substr(0, 44));
    if (!registrado) continue;
    const fs::path arquivo =
        preparado.parent_path() / nome.substr(0, nome.size() - std::char_traits<char>::length(kSufixoPreparado));
    if (*registrado) {
      if (!RenomeiaSincronizado(preparado, arquivo)) throw ErroGravacao(arquivo);
      ++publicados;
    } else if (!fs::remove(preparado, erro) && erro) {
      throw std::runtime_error("Não foi possível remover o arquivo " + preparado.string());
    }
  }
  const auto limite = fs::file_time_type::clock::now() - std::chrono::seconds(kSegundosSobraGravacao);
  for (const fs::path& sobra : sobras) {
    const auto alteracao = fs::last_write_time(sobra, erro);
    if (erro || alteracao > limite) continue;
    if (!fs::remove(sobra, erro) && erro)
      throw std::runtime_error("Não foi possível remover o arquivo " + sobra.string());
  }
  return publicados;
}

}  // namespace xml2txt
