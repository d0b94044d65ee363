/*
 * Builds, splits, formats and parses dates kept as a TDateTime: a double whose whole part counts
 * days from 30/12/1899 and whose fraction is the time of day. DiasDesde1970 and CivilDe1970 do the
 * calendar arithmetic in days from 1970, and a fixed offset ties the two counts together. Times
 * are handled as whole milliseconds, rounded in one place for DecodeDate and DecodeTime, which
 * must agree about midnight. Now and the Unix conversions use the machine's local time zone;
 * InstanteComFuso uses the offset written in its text instead.
 */
#include "foundation/texto/uDataHora.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DiasDesde1970(int ano, unsigned mes, unsigned dia) {
  // The year is counted from March, which puts the leap day at its end, so January and February
  // belong to the year before.
  ano -= mes <= 2;
  // An era is 400 years, after which the calendar repeats. The adjustment makes the division round
  // down for negative years.
  const long long era = (ano >= 0 ? ano : ano - 399) / 400;
  const unsigned anoDaEra = static_cast<unsigned>(ano - era * 400);
  // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 31 for April, 61
  // for May.
  const unsigned diaDoAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
  const unsigned diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  // 146097 is the days in an era, and 719468 the days from 1 March of year 0 to 1970-01-01. For 1
  // March 2000: 5 * 146097 + 0 - 719468 = 11017.
  return era * 146097 + static_cast<long long>(diaDaEra) - 719468;
}

// The inverse of DiasDesde1970, with the same eras and years starting in March; the two must
// change together.
void CivilDe1970(long long dias, int& ano, int& mes, int& dia) {
  dias += 719468;
  const long long era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const unsigned diaDaEra = static_cast<unsigned>(dias - era * 146097);
  // Takes out the leap days before dividing. For the last day of an era, (146096 - 100 + 4 - 1) /
  // 365 gives year 399, where a plain division would give 400.
  const unsigned anoDaEra = (diaDaEra - diaDaEra / 1460 + diaDaEra / 36524 - diaDaEra / 146096) / 365;
  const long long a = static_cast<long long>(anoDaEra) + era * 400;
  const unsigned diaDoAno = diaDaEra - (365 * anoDaEra + anoDaEra / 4 - anoDaEra / 100);
  const unsigned mp = (5 * diaDoAno + 2) / 153;
  dia = static_cast<int>(diaDoAno - (153 * mp + 2) / 5 + 1);
  mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year they were taken from.
  ano = static_cast<int>(a + (mes <= 2));
}

constexpr long long kDias1899Ate1970 = 25569;  // 30/12/1899 .. 01/01/1970
constexpr double kMsPorDia = 86400000.0;

// The result can be 86400000, a whole day, when the fraction rounds up to midnight; both callers
// have to deal with that value.
long long MilissegundosDoDia(TDateTime data) {
  const double dia = std::floor(data);
  return std::llround((data - dia) * kMsPorDia);
}

TDateTime DeTm(const std::tm& t, int milissegundos) {
  return EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
         EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, milissegundos);
}

std::string DoisDigitos(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

TDateTime EncodeDate(int ano, int mes, int dia) {
  static constexpr int kDiasMes[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  // The month is checked before it serves as an index into kDiasMes, and the order of the
  // conditions ensures it.
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 ||
      dia > kDiasMes[mes - 1] + (mes == 2 && bissexto ? 1 : 0))
    throw std::invalid_argument("Invalid argument to date encode");
  return static_cast<double>(DiasDesde1970(ano, mes, dia) + kDias1899Ate1970);
}

TDateTime EncodeTime(int hora, int minuto, int segundo, int milissegundo) {
  if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 ||
      milissegundo < 0 || milissegundo > 999)
    throw std::invalid_argument("Invalid argument to time encode");
  return ((hora * 60.0 + minuto) * 60.0 * 1000.0 + segundo * 1000.0 + milissegundo) / kMsPorDia;
}

void DecodeDate(TDateTime data, int& ano, int& mes, int& dia) {
  long long dias = static_cast<long long>(std::floor(data));
  // A time that rounds up to midnight belongs to the next day. DecodeTime wraps the same value to
  // 00:00:00.000, so date and time stay consistent.
  if (MilissegundosDoDia(data) >= 86400000) ++dias;
  CivilDe1970(dias - kDias1899Ate1970, ano, mes, dia);
}

void DecodeTime(TDateTime data, int& hora, int& minuto, int& segundo, int& milissegundo) {
  long long ms = MilissegundosDoDia(data) % 86400000;
  hora = static_cast<int>(ms / 3600000);
  minuto = static_cast<int>(ms / 60000 % 60);
  segundo = static_cast<int>(ms / 1000 % 60);
  milissegundo = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  using namespace std::chrono;
  const auto agora = system_clock::now();
  const auto ms = duration_cast<milliseconds>(agora.time_since_epoch()).count();
  // Seconds and milliseconds come from the same reading of the clock, so they cannot fall on
  // different sides of a second.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  return DeTm(local, static_cast<int>(ms % 1000));
}

TDateTime Date() { return std::floor(Now()); }

TDateTime Time() {
  // The clock is read once: two readings around midnight would subtract the wrong day.
  const TDateTime agora = Now();
  return agora - std::floor(agora);
}

TDateTime UnixToDateTime(long long segundos) {
  const std::time_t t = static_cast<std::time_t>(segundos);
  std::tm local{};
  localtime_r(&t, &local);
  return DeTm(local, 0);
}

long long DateTimeToUnix(TDateTime data) {
  int a, me, d, h, mi, s, ms;
  DecodeDate(data, a, me, d);
  DecodeTime(data, h, mi, s, ms);
  std::tm t{};
  t.tm_year = a - 1900;
  t.tm_mon = me - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // A negative value leaves it to mktime to find out whether daylight saving time applies on that
  // date.
  t.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&t));
}

// Walks the format from left to right, consuming a run of equal letters, a quoted text or one
// character at a time. Letters count in either case, and characters with no meaning are copied.
std::string FormatDateTime(const std::string& formato, TDateTime data) {
  int ano, mes, dia, hora, minuto, segundo, ms;
  DecodeDate(data, ano, mes, dia);
  DecodeTime(data, hora, minuto, segundo, ms);
  std::string saida;
  // True while the last field letter among y, d, m, h, n and s was an hour. Separators, quoted
  // text and "z" leave it alone, so in "hh:mm" the "mm" is the minute and in "dd/mm" the month.
  bool depoisDeHora = false;
  size_t i = 0;
  auto conta = [&](char c) {
    size_t n = 0;
    while (i + n < formato.size() && std::tolower(static_cast<unsigned char>(formato[i + n])) == c) ++n;
    return n;
  };
  // What the letters d, m, h, n and s stand for; "m" right after an hour is
  // the minute.
  const auto campo = [&](char c) {
    switch (c) {
      case 'd': return dia;
      case 'h': return hora;
      case 'n': return minuto;
      case 's': return segundo;
      default: return depoisDeHora ? minuto : mes;
    }
  };
  while (i < formato.size()) {
    const char c = formato[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '\'' || c == '"') {
      const size_t fim = formato.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      const size_t ate = fim == std::string::npos ? formato.size() : fim;
      saida += formato.substr(i + 1, ate - i - 1);
      i = fim == std::string::npos ? formato.size() : fim + 1;
      continue;
    }
    if (lc == 'y') {
      const size_t n = conta('y');
      // One or two letters give the last two digits of the year, three or more the whole year:
      // 2024 gives "24" or "2024".
      saida += n <= 2 ? DoisDigitos(ano % 100) : std::to_string(ano);
      i += n;
      depoisDeHora = false;
    } else if (lc == 'd' || lc == 'm' || lc == 'h' || lc == 'n' || lc == 's') {
      // A run of two or more gives two digits.
      const size_t n = conta(lc);
      const int valor = campo(lc);
      saida += n >= 2 ? DoisDigitos(valor) : std::to_string(valor);
      i += n;
      // Set after campo has read it, so a field sees what came before it and not itself.
      depoisDeHora = lc == 'h';
    } else if (lc == 'z') {
      const size_t n = conta('z');
      char b[8];
      std::snprintf(b, sizeof b, n >= 3 ? "%03d" : "%d", ms);
      saida += b;
      i += n;
    } else if (c == '/') {
      saida += TFormatoBrasil::SeparadorData;
      ++i;
    } else if (c == ':') {
      saida += TFormatoBrasil::SeparadorHora;
      ++i;
    } else {
      saida += c;
      ++i;
    }
  }
  return saida;
}

std::string FusoHorario(int offsetUtcMinutos) {
  // The sign is taken from the original value below, so the division works on a positive number:
  // -180 gives "-03:00", 330 gives "+05:30".
  const int minutos = std::abs(offsetUtcMinutos) % (24 * 60);
  return std::string(offsetUtcMinutos < 0 ? "-" : "+") + DoisDigitos(minutos / 60) + ":" + DoisDigitos(minutos % 60);
}

bool MomentoChegou(TDateTime momento, TDateTime agora) {
  constexpr double kSegundosPorDia = 86400.0;
  // Compares whole seconds, so tiny differences between two doubles for the same second do not
  // matter. A moment 0.4 s ahead of an exact second already counts as arrived.
  return std::llround(momento * kSegundosPorDia) <= std::llround(agora * kSegundosPorDia);
}

std::string DateTimeToIso(TDateTime data) {
  return FormatDateTime("yyyy-mm-dd", data) + " " + FormatDateTime("hh:nn:ss", data);
}

std::optional<TDateTime> IsoToDateTime(const std::string& texto) {
  int a = 0, me = 0, d = 0, h = 0, mi = 0, s = 0;
  int lidos = 0;
  // %n is not counted in the result of sscanf, hence 3. Requiring 10 characters read refuses short
  // forms such as "2024-1-5".
  if (std::sscanf(texto.c_str(), "%4d-%2d-%2d%n", &a, &me, &d, &lidos) != 3 || lidos != 10)
    return std::nullopt;
  double fracao = 0;
  if (texto.size() > 10) {
    const char sep = texto[10];
    if (sep != ' ' && sep != 'T') return std::nullopt;
    int lidosHora = 0;
    if (std::sscanf(texto.c_str() + 11, "%2d:%2d:%2d%n", &h, &mi, &s, &lidosHora) != 3)
      return std::nullopt;
    // Starts where the time ended, which may be earlier than usual, as "7:05:09" is accepted. Only
    // a fraction may follow; a zone such as "Z" gives none.
    const std::string resto = texto.substr(11 + lidosHora);
    if (!resto.empty()) {
      if (resto[0] != '.') return std::nullopt;
      fracao = std::atof(("0" + resto).c_str());
    }
  }
  try {
    // A fraction such as .9996 rounds to 1000, which EncodeTime would refuse, so it stops at 999.
    const int ms = std::min(999, static_cast<int>(std::lround(fracao * 1000)));
    return EncodeDate(a, me, d) + EncodeTime(h, mi, s, ms);
  } catch (const std::invalid_argument&) {  // no such day or time
    return std::nullopt;
  }
}

std::optional<long long> InstanteComFuso(const std::string& texto) {
  // At least 20 characters means the 19 of date and time plus a zone. IsoToDateTime also rules out
  // days and times that do not exist.
  if (texto.size() < 20 || texto[10] != 'T' || !IsoToDateTime(texto.substr(0, 19))) return std::nullopt;
  // Whatever follows the seconds must be the zone, so a fraction of a second makes the text
  // invalid.
  const std::string fuso = texto.substr(19);
  const auto digitos = [&fuso](std::size_t de) {
    return std::isdigit(static_cast<unsigned char>(fuso[de])) && std::isdigit(static_cast<unsigned char>(fuso[de + 1]));
  };
  int minutosFuso = 0;
  if (fuso != "Z") {
    // The length is tested first because digitos reads fixed positions without checking bounds.
    if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') || !digitos(1) || fuso[3] != ':' || !digitos(4))
      return std::nullopt;
    const int horas = std::atoi(fuso.substr(1, 2).c_str());
    const int minutos = std::atoi(fuso.substr(4, 2).c_str());
    if (horas > 14 || minutos > 59) return std::nullopt;
    // Minutes east of UTC: "-03:00" gives -180, "+05:30" gives 330.
    minutosFuso = (fuso[0] == '-' ? -1 : 1) * (horas * 60 + minutos);
  }
  const int ano = std::atoi(texto.substr(0, 4).c_str());
  const unsigned mes = static_cast<unsigned>(std::atoi(texto.substr(5, 2).c_str()));
  const unsigned dia = static_cast<unsigned>(std::atoi(texto.substr(8, 2).c_str()));
  // The fields are cut from fixed positions of the checked text. For "1970-01-01T10:00:00-03:00"
  // the sum is 36000, and subtracting -180 minutes gives 46800, which is 13:00 UTC.
  const long long hora = std::atoi(texto.substr(11, 2).c_str());
  const long long minuto = std::atoi(texto.substr(14, 2).c_str());
  const long long segundo = std::atoi(texto.substr(17, 2).c_str());
  // The local time east of UTC is ahead of it: the instant is earlier.
  return DiasDesde1970(ano, mes, dia) * 86400 + hora * 3600 + minuto * 60 + segundo - minutosFuso * 60LL;
}
