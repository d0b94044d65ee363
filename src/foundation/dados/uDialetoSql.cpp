#include "foundation/dados/uDialetoSql.h"

#include <cstdio>
#include <regex>

#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uTexto.h"

namespace {

// Whether `palavra` stands anywhere in the statement, letter case ignored.
// Each rule's pattern holds a word of its own, which most statements lack:
// its regular expression (far slower than this look) runs only where the
// word is.
bool TemPalavra(const std::string& comando, const std::string& palavra) {
  const char primeira = Minuscula(palavra[0]);
  for (std::size_t i = 0; i + palavra.size() <= comando.size(); ++i)
    if (Minuscula(comando[i]) == primeira && TemNaPosicaoSemCaixa(comando, i, palavra)) return true;
  return false;
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The place where `palavra` ends at `fim` (letter case ignored), or npos.
std::size_t AntesDaPalavra(const std::string& texto, std::size_t fim, const std::string& palavra) {
  if (fim < palavra.size() || !TemNaPosicaoSemCaixa(texto, fim - palavra.size(), palavra)) return std::string::npos;
  return fim - palavra.size();
}

// The place of the blanks before `fim`: npos when there is none.
std::size_t AntesDosBrancos(const std::string& texto, std::size_t fim) {
  std::size_t i = fim;
  while (i > 0 && Branco(texto[i - 1])) --i;
  return i == fim ? std::string::npos : i;
}

const std::regex& PadraoMdy() {
  static const std::regex padrao(R"(\bmdy\s*\(\s*(\d{1,2})\s*,\s*(\d{1,2})\s*,\s*(\d{4})\s*\))",
                                 std::regex::icase);
  return padrao;
}

std::string LiteralData(TTipoBanco tipo, int mes, int dia, int ano) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  char data[16];
  if (descritor && descritor->dataCompacta) std::snprintf(data, sizeof data, "%04d%02d%02d", ano, mes, dia);
  else std::snprintf(data, sizeof data, "%04d-%02d-%02d", ano, mes, dia);
  return descritor ? descritor->literalData.Aplica(data) : TMolde{"{d '", "'}"}.Aplica(data);
}

bool DialetoProprio(TTipoBanco tipo) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  return descritor && descritor->dialetoProprio;
}

}  // namespace

std::string TamanhoDoValor(const std::string& coluna, TTipoBanco tipo) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  return descritor ? descritor->tamanhoDoValor.Aplica(coluna) : TMolde{"{fn OCTET_LENGTH(", ")}"}.Aplica(coluna);
}

// Read from the end: blanks, an optional ";", blanks, "only", blanks,
// "read", blanks, "for", and the blanks before it or the text's start.
std::string RemoveForReadOnly(const std::string& comando) {
  std::size_t fim = comando.size();
  while (fim > 0 && Branco(comando[fim - 1])) --fim;
  const bool pontoEVirgula = fim > 0 && comando[fim - 1] == ';';
  if (pontoEVirgula) --fim;
  while (fim > 0 && Branco(comando[fim - 1])) --fim;
  std::size_t i = AntesDaPalavra(comando, fim, "only");
  if (i != std::string::npos) i = AntesDosBrancos(comando, i);
  if (i != std::string::npos) i = AntesDaPalavra(comando, i, "read");
  if (i != std::string::npos) i = AntesDosBrancos(comando, i);
  if (i != std::string::npos) i = AntesDaPalavra(comando, i, "for");
  if (i == std::string::npos) return comando;
  if (i > 0) {
    i = AntesDosBrancos(comando, i);
    if (i == std::string::npos) return comando;  // "for" inside a word
  }
  return comando.substr(0, i) + (pontoEVirgula ? ";" : "");
}

std::string TrocaMdy(const std::string& comando, TTipoBanco tipo) {
  if (DialetoProprio(tipo) || !TemPalavra(comando, "mdy")) return comando;
  std::string resultado;
  auto resto = comando.cbegin();
  for (std::sregex_iterator it(comando.begin(), comando.end(), PadraoMdy()), fim; it != fim; ++it) {
    const std::smatch& m = *it;
    resultado.append(resto, m[0].first);
    resultado += LiteralData(tipo, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    resto = m[0].second;
  }
  resultado.append(resto, comando.cend());
  return resultado;
}

bool SemComandoSql(const std::string& comando) {
  return comando.find_first_not_of(" \t\n\v\f\r;") == std::string::npos;
}

bool EhComandoDirtyRead(const std::string& comando) {
  if (!TemPalavra(comando, "dirty")) return false;
  static const std::regex padrao(R"(^\s*set\s+isolation\s+to\s+dirty\s+read\s*;?\s*$)",
                                 std::regex::icase);
  return std::regex_match(comando, padrao);
}

std::string PreparaComando(const std::string& comando, TTipoBanco tipo) {
  if (DialetoProprio(tipo)) return comando;
  if (EhComandoDirtyRead(comando)) {
    const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
    return descritor ? std::string(descritor->leSemEsperarBloqueios) : comando;
  }
  return TrocaMdy(RemoveForReadOnly(comando), tipo);
}
