/*
 * Builds typed values and converts them on demand. The factories set the kind and the one member
 * that kind uses, and the conversions switch on the kind to pick what to read. Text goes through
 * the parsers at the top, which report a failure with the original text, while blank text counts
 * as zero or false. In the conversions a null falls to the default branch.
 */
#include "foundation/dados/uDadosValor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uTexto.h"

namespace {

// Never returns, so a switch branch may end in this call without falling into the next case.
[[noreturn]] void NaoConverte(const std::string& texto, const char* tipo) {
  throw std::invalid_argument("'" + texto + "' não é um valor " + tipo + " válido");
}

// from_chars takes neither leading blanks nor a plus sign, so both go first. It stops at the first
// character it cannot use, hence the test for the end: " +42 " gives 42, while "12a" or a number
// beyond 64 bits throws.
std::int64_t TextoParaInteiro(const std::string& original) {
  std::string texto = Apara(original);
  if (!texto.empty() && texto[0] == '+') texto.erase(0, 1);
  std::int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size())
    NaoConverte(original, "inteiro");
  return valor;
}

double TextoParaReal(const std::string& original) {
  std::string texto = Apara(original);
  if (!texto.empty() && texto[0] == '+') texto.erase(0, 1);
  // A comma counts as the decimal separator only when there is no dot: "1,5" gives 1.5, but
  // "1.234,56" throws. Only the first comma is replaced, so "1,2,3" fails at the second.
  if (texto.find(',') != std::string::npos) {
    if (texto.find('.') != std::string::npos) NaoConverte(original, "numérico");
    texto[texto.find(',')] = '.';
  }
  double valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size())
    NaoConverte(original, "numérico");
  return valor;
}

// "dd/mm/yyyy", "dd/mm/yyyy hh:nn[:ss]" or "hh:nn[:ss]".
std::optional<TDateTime> TextoBrasileiroParaData(const std::string& texto) {
  int dia, mes, ano, hora = 0, minuto = 0, segundo = 0, lidos = 0;
  char resto;
  // %n stores the characters read so far and is not counted in the result, so 3 means a whole
  // date. In "05/03/2024 14:30" lidos is 10, the time starts there and the seconds stay 0.
  if (std::sscanf(texto.c_str(), "%2d/%2d/%4d%n", &dia, &mes, &ano, &lidos) == 3) {
    const std::string hora_texto = Apara(texto.substr(lidos));
    if (!hora_texto.empty() &&
        std::sscanf(hora_texto.c_str(), "%2d:%2d:%2d %c", &hora, &minuto, &segundo, &resto) < 2)
      return std::nullopt;
    try {
      return EncodeDate(ano, mes, dia) + EncodeTime(hora, minuto, segundo);
    } catch (const std::exception&) {  // no such day or time
      return std::nullopt;
    }
  }
  if (std::sscanf(texto.c_str(), "%2d:%2d:%2d %c", &hora, &minuto, &segundo, &resto) >= 2 &&
      hora < 24 && minuto < 60 && segundo < 60) {
    return EncodeTime(hora, minuto, segundo);
  }
  return std::nullopt;
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads "0,3". The exponent loses a
// plus sign but keeps a minus: 1e20 gives "1E20", 1.5e-7 gives "1,5E-07".
std::string RealParaTexto(double valor) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", valor);
  std::string texto;
  for (const char* p = buffer; *p; ++p) {
    if (*p == '.') texto += ',';
    else if (*p == 'e') {
      texto += 'E';
      if (p[1] == '+') ++p;
    } else texto += *p;
  }
  return texto;
}

}  // namespace

TValor TValor::Texto(std::string texto) {
  TValor v;
  v.tipo_ = ftString;
  v.texto_ = std::move(texto);
  return v;
}

TValor TValor::Memo(std::string texto) {
  TValor v = Texto(std::move(texto));
  v.tipo_ = ftMemo;
  return v;
}

TValor TValor::Inteiro(std::int64_t valor) {
  TValor v;
  v.tipo_ = ftInteger;
  v.inteiro_ = valor;
  return v;
}

TValor TValor::Real(double valor) {
  TValor v;
  v.tipo_ = ftFloat;
  v.real_ = valor;
  return v;
}

TValor TValor::DataHora(TDateTime valor) {
  TValor v = Real(valor);
  v.tipo_ = ftDateTime;
  return v;
}

TValor TValor::Bytes(std::string bytes) {
  TValor v = Texto(std::move(bytes));
  v.tipo_ = ftBlob;
  return v;
}

std::string TValor::AsString() const {
  switch (tipo_) {
    case ftInteger: return std::to_string(inteiro_);
    case ftFloat: return RealParaTexto(real_);
    case ftDateTime: {
      const bool meiaNoite = real_ == std::floor(real_);
      return FormatDateTime(meiaNoite ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", real_);
    }
    case ftString:
    case ftMemo:
    case ftBlob: return texto_;
    default: return "";
  }
}

std::int64_t TValor::AsLargeInt() const {
  switch (tipo_) {
    case ftInteger: return inteiro_;
    case ftFloat:
    case ftDateTime: {
      // The negated test also catches NaN, which fails any such comparison. The limit lies just
      // below 2^63, so the conversions below cannot overflow.
      if (!(std::fabs(real_) < 9.2e18)) throw std::out_of_range("valor fora da faixa de um inteiro");
      // A real rounds half away from zero (2.5 gives 3); a date-time falls to its day (45000.75
      // gives 45000).
      return tipo_ == ftFloat ? std::llround(real_) : static_cast<std::int64_t>(std::floor(real_));
    }
    case ftString:
    case ftMemo:
    case ftBlob: return Apara(texto_).empty() ? 0 : TextoParaInteiro(texto_);
    default: return 0;
  }
}

int TValor::AsInteger() const {
  const std::int64_t valor = AsLargeInt();
  if (valor < std::numeric_limits<int>::min() || valor > std::numeric_limits<int>::max())
    throw std::out_of_range("'" + AsString() + "' está fora da faixa de um inteiro de 32 bits");
  return static_cast<int>(valor);
}

double TValor::AsFloat() const {
  switch (tipo_) {
    case ftInteger: return static_cast<double>(inteiro_);
    case ftFloat:
    case ftDateTime: return real_;
    case ftString:
    case ftMemo:
    case ftBlob: return Apara(texto_).empty() ? 0.0 : TextoParaReal(texto_);
    default: return 0.0;
  }
}

// A date and time is a number of days: only a text reads otherwise than a
// number does.
TDateTime TValor::AsDateTime() const {
  switch (tipo_) {
    case ftString:
    case ftMemo:
    case ftBlob: {
      const std::string texto = Apara(texto_);
      if (texto.empty()) return 0;
      if (const std::optional<TDateTime> data = IsoToDateTime(texto)) return *data;
      if (const std::optional<TDateTime> data = TextoBrasileiroParaData(texto)) return *data;
      NaoConverte(texto_, "de data e hora");
    }
    default: return AsFloat();
  }
}

bool TValor::AsBoolean() const {
  switch (tipo_) {
    case ftInteger: return inteiro_ != 0;
    case ftFloat:
    case ftDateTime: return real_ != 0;
    case ftString:
    case ftMemo:
    case ftBlob: {
      // Other words throw: the text "2" is refused although the number 2 is true.
      const std::string texto = Maiusculas(Apara(texto_));
      if (texto == "S" || texto == "T" || texto == "TRUE" || texto == "1") return true;
      if (texto.empty() || texto == "N" || texto == "F" || texto == "FALSE" || texto == "0") return false;
      NaoConverte(texto_, "lógico");
    }
    default: return false;
  }
}

// Kinds must match first: Inteiro(1) differs from Real(1), and a text from a memo with the same
// content. Two nulls are equal, unlike in SQL.
bool TValor::operator==(const TValor& outro) const {
  if (tipo_ != outro.tipo_) return false;
  switch (tipo_) {
    case ftInteger: return inteiro_ == outro.inteiro_;
    case ftFloat:
    case ftDateTime: return real_ == outro.real_;
    case ftUnknown: return true;
    default: return texto_ == outro.texto_;
  }
}
