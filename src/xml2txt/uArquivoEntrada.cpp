/*
 * Writes the files of an entry folder, named by access key, date and time, with TXT lines brought
 * from UTF-8 to Windows-1252. A single file goes straight to its final name through
 * GravaConteudoEntrada. Files that belong together go through TEntregaEntrada: Prepara writes each
 * under its final name plus kSufixoPreparado, then Publica renames them or Descarta removes them.
 * ConcluiEntregasInterrompidas settles what a broken run left behind, recognising it by name alone
 * and asking the caller whether the key was delivered. The name format thus ties the writing and
 * the recovery together.
 */
#include "xml2txt/uArquivoEntrada.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/texto/uArquivoSeguro.h"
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
  // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF; like stray
  // continuation bytes, they fall through to 0.
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

// Joins the payload bits of a sequence of 2 to 4 bytes without checking them; the caller has
// already set malformed ones aside. C4 80 gives (4 << 6) | 0 = 0x100, index 0 of the letter table.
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
  // The en and em dashes are missing from this range because Windows-1252 has them.
  if ((codigo >= 0x2010 && codigo <= 0x2012) || codigo == 0x2212) return "-";
  if ((codigo >= 0x2000 && codigo <= 0x200A) || codigo == 0x202F) return " ";
  return "?";
}

}  // namespace

std::string NomeArquivoEntrada(const std::string& chave, TDateTime quando, const std::string& sufixo) {
  // The length is a rule for the recovery too, which takes the first 44 characters of a file name
  // as the key. The check digit is not verified.
  if (chave.size() != 44 || !SoDigitos(chave))
    throw std::invalid_argument("Chave de acesso inválida para nome de arquivo: [" + chave + "]");
  // In these masks "nn" is minutes, "mm" being the month: 14:07:09 becomes 140709.
  return chave + "_" + FormatDateTime("yyyymmdd", quando) + "_" + FormatDateTime("hhnnss", quando) + sufixo;
}

std::string TextoAnsiAproximado(const std::string& utf8) {
  std::string ansi;
  // The result is never longer than the input, since each step appends at most one character and
  // consumes at least one byte.
  ansi.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t tamanho = TamanhoSequencia(static_cast<unsigned char>(utf8[i]));
    if (tamanho == 1) {
      ansi += utf8[i++];
      continue;
    }
    // A byte that starts nothing, or a sequence cut off by the end of the text, costs one "?" and
    // one byte, so reading resumes at the very next byte.
    if (tamanho == 0 || i + tamanho > utf8.size()) {
      ansi += '?';
      ++i;
      continue;
    }
    const std::string sequencia = utf8.substr(i, tamanho);
    const std::string convertido = Utf8ToAnsi(sequencia);
    // A lone "?" does not count as converted: the sequence has two bytes or more here, so it marks
    // a character the code page lacks, which goes on to Aproximado.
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
  // Every line ends in CRLF, the last one included; no lines give an empty content.
  for (const std::string& linha : linhas) conteudo += TextoAnsiAproximado(linha) + "\r\n";
  return conteudo;
}

std::string GravaArquivoEntrada(const std::string& pasta, const std::string& chave,
                                const std::vector<std::string>& linhas, TDateTime quando) {
  return GravaConteudoEntrada(pasta, chave, ConteudoArquivoEntrada(linhas), quando, "_env.txt");
}

namespace {

namespace fs = std::filesystem;

std::runtime_error ErroGravacao(const fs::path& arquivo, const std::exception& motivo) {
  return std::runtime_error("Não foi possível gravar o arquivo " + arquivo.string() + " - " + motivo.what());
}

// The name of a file the entry folder receives from us: the key, the date,
// the time and the suffix; the key is its first 44 characters.
bool NomeDeEntrada(const std::string& nome) {
  // Must stay in step with NomeArquivoEntrada. Files prepared with a suffix other than _env.txt or
  // _env.xml are not seen by the recovery.
  static const std::regex padrao("[0-9]{44}_[0-9]{8}_[0-9]{6}_env\\.(txt|xml)");
  return std::regex_match(nome, padrao);
}

bool TerminaCom(const std::string& texto, const std::string& fim) {
  // The size test comes first because the subtraction would wrap around on a shorter text.
  return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

}  // namespace

std::string GravaConteudoEntrada(const std::string& pasta, const std::string& chave, const std::string& conteudo,
                                 TDateTime quando, const std::string& sufixo) {
  const fs::path arquivo = fs::path(pasta) / NomeArquivoEntrada(chave, quando, sufixo);
  try {
    TPastaSegura(pasta).Grava(arquivo.filename(), conteudo, kModoDocumento, ".tmp");
  } catch (const EArquivoSeguro& erro) {
    throw ErroGravacao(arquivo, erro);
  }
  return arquivo.string();
}

TEntregaEntrada::TEntregaEntrada(std::string pasta, std::string chave, TDateTime quando,
                                 TObservadorEntrega observador)
    : pasta_(std::move(pasta)), chave_(std::move(chave)), quando_(quando), observador_(std::move(observador)) {
  NomeArquivoEntrada(chave_, quando_);  // a bad key raises here, before anything is written
}

void TEntregaEntrada::Prepara(const std::string& sufixo, const std::string& conteudo) {
  const std::string nome = NomeArquivoEntrada(chave_, quando_, sufixo);
  const fs::path arquivo = fs::path(pasta_) / nome;
  const std::string preparado = arquivo.string() + kSufixoPreparado;
  try {
    TPastaSegura(pasta_).Cria(nome + kSufixoPreparado, conteudo, kModoDocumento, [&] {
      if (observador_) observador_(TPassoEntrega::Gravando, preparado);
    });
  } catch (const EArquivoSeguro& erro) {
    throw ErroGravacao(arquivo, erro);
  }
  // Recorded only once the file exists, and before the observer hears of it, so Descarta still
  // knows the file if the observer throws. The list holds final paths, without the prepared
  // suffix.
  preparados_.push_back(arquivo.string());
  if (observador_) observador_(TPassoEntrega::Preparado, preparado);
}

std::vector<std::string> TEntregaEntrada::Publica() {
  for (const std::string& arquivo : preparados_) {
    const std::string nome = fs::path(arquivo).filename();
    try {
      // Files are published in the order they were prepared. If a rename fails, those before it
      // stay published and the list is kept, so Descarta can still remove the rest.
      TPastaSegura(pasta_).Renomeia(nome + kSufixoPreparado, nome);
    } catch (const EArquivoSeguro& erro) {
      throw ErroGravacao(arquivo, erro);
    }
    if (observador_) observador_(TPassoEntrega::Publicado, arquivo);
  }
  return std::exchange(preparados_, {});
}

void TEntregaEntrada::Descarta() noexcept {
  // Each file has its own try, so one that cannot be removed does not keep the others from being
  // tried.
  for (const std::string& arquivo : preparados_) {
    try {
      TPastaSegura(pasta_).Remove(fs::path(arquivo).filename().string() + kSufixoPreparado);
    } catch (const EArquivoSeguro&) {
      // Nothing of ours to remove.
    }
  }
  preparados_.clear();
}

int ConcluiEntregasInterrompidas(const std::string& pasta, const TConsultaEntregue& entregue) {
  std::error_code erro;
  if (pasta.empty() || !fs::is_directory(pasta, erro)) return 0;
  const TPastaSegura entrada(pasta);
  // Only files we wrote are settled: what another account put under such a
  // name is neither published nor removed.
  std::vector<std::string> preparados, sobras;
  // Names are gathered first and acted on later, so the folder is not changed while it is being
  // listed.
  for (const fs::directory_entry& item : fs::directory_iterator(pasta)) {
    const std::string nome = item.path().filename();
    if (TerminaCom(nome, kSufixoPreparado) &&
        NomeDeEntrada(nome.substr(0, nome.size() - std::char_traits<char>::length(kSufixoPreparado))) &&
        entrada.EhNossoArquivo(nome))
      preparados.push_back(nome);
    else if (TerminaCom(nome, ".tmp") && NomeDeEntrada(nome.substr(0, nome.size() - 4)) && entrada.EhNossoArquivo(nome))
      sobras.push_back(nome);
  }
  // The TXT, which the ERP imports, after the files that go with it.
  std::stable_sort(preparados.begin(), preparados.end(), [](const std::string& a, const std::string& b) {
    // The order spans the whole folder, not each key: every XML comes before the first TXT.
    return !Contem(a, "_env.txt") && Contem(b, "_env.txt");
  });
  int publicados = 0;
  try {
    for (const std::string& preparado : preparados) {
      // True publishes the file, false removes it, and no answer leaves it for a later call.
      const std::optional<bool> registrado = entregue(preparado.substr(0, 44));
      if (!registrado) continue;
      if (*registrado) {
        entrada.Renomeia(preparado,
                         preparado.substr(0, preparado.size() - std::char_traits<char>::length(kSufixoPreparado)));
        ++publicados;
      } else {
        entrada.Remove(preparado);
      }
    }
    const auto limite = fs::file_time_type::clock::now() - std::chrono::seconds(kSegundosSobraGravacao);
    for (const std::string& sobra : sobras) {
      const auto alteracao = fs::last_write_time(entrada.Completo(sobra), erro);
      // A recent .tmp may still be in the middle of being written, so only those older than the
      // limit go; one whose time cannot be read is left alone.
      if (erro || alteracao > limite) continue;
      entrada.Remove(sobra);
    }
  } catch (const EArquivoSeguro& falha) {
    throw std::runtime_error(falha.what());
  }
  return publicados;
}

}  // namespace xml2txt
