#pragma once
// Date-times as the whole system counts them: days since 30/12/1899 with the
// time of day as the fraction, in the local time zone. Formatting always uses
// the Brazilian regional settings, never the machine's locale.

#include <optional>
#include <string>

using TDateTime = double;

// The Brazilian regional settings every program uses.
struct TFormatoBrasil {
  static constexpr char SeparadorDecimal = ',';
  static constexpr char SeparadorMilhar = '.';
  static constexpr char SeparadorData = '/';
  static constexpr char SeparadorHora = ':';
  static constexpr const char* FormatoData = "dd/mm/yyyy";
  static constexpr const char* FormatoHora = "hh:nn:ss";
};

TDateTime Now();   // local date and time, to the millisecond
TDateTime Date();  // local date, midnight
TDateTime Time();  // local time of day only (fraction of a day)

TDateTime EncodeDate(int ano, int mes, int dia);  // throws on an invalid date
TDateTime EncodeTime(int hora, int minuto, int segundo, int milissegundo = 0);
void DecodeDate(TDateTime data, int& ano, int& mes, int& dia);
void DecodeTime(TDateTime data, int& hora, int& minuto, int& segundo, int& milissegundo);

// Date-time from seconds since the Unix epoch, in local time.
TDateTime UnixToDateTime(long long segundos);
// Seconds since the Unix epoch of a local date-time.
long long DateTimeToUnix(TDateTime data);

// Whether the moment `momento` has come at `agora`, to the second: a moment
// read back from a database (which keeps date-times to the second) comes
// when the one it was written from would.
bool MomentoChegou(TDateTime momento, TDateTime agora);

// Formats with the tokens of the system's format strings: d dd m mm yy yyyy
// h hh n nn s ss z zzz, "/" and ":" as the Brazilian separators, text between
// single or double quotes literally; "m"/"mm" right after an hour token means
// minutes. Any other character is copied.
std::string FormatDateTime(const std::string& formato, TDateTime data);

// "+hh:mm" or "-hh:mm": an offset of local time east (+) or west (-) of
// UTC, in minutes. Real zones lie within 14 hours of UTC; whole days of a
// larger offset are dropped.
std::string FusoHorario(int offsetUtcMinutos);

// "YYYY-MM-DD HH:MM:SS", the form date-times are stored in as text.
std::string DateTimeToIso(TDateTime data);
// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (also with "T" and fractions of
// a second); none when the text is not such a date-time.
std::optional<TDateTime> IsoToDateTime(const std::string& texto);
// Reads a date-time with its UTC offset as the NF-e writes them,
// "YYYY-MM-DDThh:mm:ss" then "-03:00", "+hh:mm" or "Z", as the seconds since
// the Unix epoch of that instant; none when the text is not such a
// date-time (one without its offset names no instant).
std::optional<long long> InstanteComFuso(const std::string& texto);
