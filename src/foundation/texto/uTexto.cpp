/*
 * Text helpers that work byte by byte and keep no state. Case folding touches the 26 ASCII letters
 * alone, so the bytes of an accented UTF-8 character stay intact and lengths never change. The
 * comparison at a position underlies both replacement functions, which build a new string from
 * left to right and never search what they have already written.
 */
#include "foundation/texto/uTexto.h"

#include <stdexcept>

char Maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Maiusculas(std::string texto) {
  for (char& c : texto) c = Maiuscula(c);
  return texto;
}

std::string Minusculas(std::string texto) {
  for (char& c : texto) c = Minuscula(c);
  return texto;
}

bool TemNaPosicaoSemCaixa(const std::string& texto, std::size_t posicao, const std::string& procurado) {
  // The position is checked before the subtraction, which is unsigned and would wrap to a huge
  // number if the position were past the end.
  if (procurado.empty() || posicao > texto.size() || procurado.size() > texto.size() - posicao) return false;
  for (std::size_t i = 0; i < procurado.size(); ++i)
    if (Minuscula(texto[posicao + i]) != Minuscula(procurado[i])) return false;
  return true;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Minuscula(a[i]) != Minuscula(b[i])) return false;
  return true;
}

bool SoDigitos(const std::string& texto) {
  return !texto.empty() && texto.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<int> NumeroDosDigitos(const std::string& texto) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot throw here.
  if (!SoDigitos(texto) || texto.size() > 9) return std::nullopt;
  return std::stoi(texto);
}

bool ChaveAcessoValida(const std::string& chave) { return chave.size() == 44 && SoDigitos(chave); }

std::optional<std::int64_t> LeInteiro(const std::string& texto) {
  if (texto.empty()) return std::nullopt;
  std::size_t usados = 0;
  std::int64_t lido = 0;
  try {
    lido = std::stoll(texto, &usados);
  } catch (const std::exception&) {  // not a number, or out of range
    return std::nullopt;
  }
  // stoll stops at the first character it cannot use: "12a" reads 12 with 2 of 3 characters used,
  // and is refused.
  if (usados != texto.size()) return std::nullopt;
  return lido;
}

bool Contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

std::string TrocaSemCaixa(const std::string& texto, const std::string& procurado, const std::string& novo,
                          bool substitui) {
  if (procurado.empty()) return texto;
  // The next place of `procurado` from `de`, without a lower-case copy of
  // the text: a first character that is no letter is looked for as it is.
  const char primeira = Minuscula(procurado[0]);
  // Only a letter has two forms; any other first character lets the search jump ahead with find.
  const bool primeiraLetra = primeira != Maiuscula(procurado[0]);
  const auto acha = [&](std::size_t de) {
    for (std::size_t i = de; i < texto.size(); ++i) {
      if (!primeiraLetra) {
        i = texto.find(primeira, i);
        if (i == std::string::npos) break;
      } else if (Minuscula(texto[i]) != primeira) {
        continue;
      }
      if (TemNaPosicaoSemCaixa(texto, i, procurado)) return i;
    }
    return std::string::npos;
  };
  std::string saida;
  std::size_t de = 0;
  // The search resumes after the match in the source, so a replacement holding the sought text
  // cannot loop. With "aXbx", "x" and "-", the result is "a-b-", or "aX-bx-" when not
  // substituting.
  for (std::size_t achado; (achado = acha(de)) != std::string::npos; de = achado + procurado.size()) {
    saida.append(texto, de, achado - de);
    if (!substitui) saida.append(texto, achado, procurado.size());
    saida += novo;
  }
  saida.append(texto, de, std::string::npos);
  return saida;
}

std::string PreencheMarcadores(const std::string& modelo,
                               const std::vector<std::pair<std::string, std::string>>& valores) {
  std::string saida;
  for (std::size_t i = 0; i < modelo.size();) {
    bool substituido = false;
    // The first marker that matches wins, so a marker that begins another must come after it in
    // the list. An empty marker never matches, so the position moves on at each turn.
    for (const auto& [marcador, valor] : valores) {
      if (!TemNaPosicaoSemCaixa(modelo, i, marcador)) continue;
      saida += valor;
      i += marcador.size();
      substituido = true;
      break;
    }
    if (!substituido) saida += modelo[i++];
  }
  return saida;
}

std::string ValorParaLog(const std::string& valor) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string texto;
  texto.reserve(valor.size());
  for (const char c : valor) {
    // Where char is signed, a UTF-8 byte would be negative and count as a control character. LF,
    // byte 10, becomes "\x0A": high half 0, low half 10.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      texto += c;
    } else {
      texto += "\\x";
      texto += kHex[byte >> 4];
      texto += kHex[byte & 15];
    }
  }
  return texto;
}
