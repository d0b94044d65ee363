#include "xml2txt/uArquivoEntrada.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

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

std::string GravaConteudoEntrada(const std::string& pasta, const std::string& chave, const std::string& conteudo,
                                 TDateTime quando, const std::string& sufixo) {
  const std::filesystem::path arquivo = std::filesystem::path(pasta) / NomeArquivoEntrada(chave, quando, sufixo);
  // Written beside under another name and renamed when complete, so the
  // ERP, which watches the folder, never imports half a file.
  const std::filesystem::path provisorio = arquivo.string() + ".tmp";
  std::error_code erro;
  {
    std::ofstream saida(provisorio, std::ios::binary | std::ios::trunc);
    if (saida) saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (saida) saida.close();
    if (!saida) erro = std::make_error_code(std::errc::io_error);
  }
  if (!erro) std::filesystem::rename(provisorio, arquivo, erro);
  if (erro) {
    std::error_code ignorado;
    std::filesystem::remove(provisorio, ignorado);
    throw std::runtime_error("Não foi possível gravar o arquivo " + arquivo.string());
  }
  return arquivo.string();
}

}  // namespace xml2txt
