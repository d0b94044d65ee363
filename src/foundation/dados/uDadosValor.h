#pragma once
// One value of a column or a parameter, as the data-access layer carries it:
// null, whole number, floating point, text (UTF-8), bytes or date-time, with
// the conversions the programs use to read it.

#include <cstdint>
#include <string>

#include "foundation/texto/uDataHora.h"

// Kind of a field or value. ftString and ftMemo both hold UTF-8 text (a memo
// is long text); ftBlob holds bytes.
enum TTipoCampo { ftUnknown, ftString, ftMemo, ftInteger, ftFloat, ftDateTime, ftBlob };

class TValor {
 public:
  TValor() = default;  // null
  static TValor Texto(std::string texto);
  static TValor Memo(std::string texto);
  static TValor Inteiro(std::int64_t valor);
  static TValor Real(double valor);
  static TValor DataHora(TDateTime valor);
  static TValor Bytes(std::string bytes);

  TTipoCampo Tipo() const { return tipo_; }  // ftUnknown when null
  bool IsNull() const { return tipo_ == ftUnknown; }

  // Conversions; a null value reads as "", 0, 0.0 or 0 (date-time).
  // Texts are read as numbers with "," or "." as decimal separator and as
  // date-times in the stored form "YYYY-MM-DD[ HH:MM:SS]" or the Brazilian
  // "dd/mm/yyyy[ hh:nn:ss]"; a text that does not convert throws
  // std::invalid_argument naming the value.
  // AsString renders numbers and date-times with the Brazilian settings
  // (decimal ",", "dd/mm/yyyy hh:nn:ss", the time left out at midnight).
  std::string AsString() const;
  std::int64_t AsLargeInt() const;
  int AsInteger() const;  // throws std::out_of_range beyond 32 bits
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;  // numbers: not 0; texts: "S", "T", "True", "1"

  bool operator==(const TValor& outro) const;

 private:
  TTipoCampo tipo_ = ftUnknown;
  std::int64_t inteiro_ = 0;
  double real_ = 0;
  std::string texto_;  // text, memo or bytes
};
