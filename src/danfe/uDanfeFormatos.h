#pragma once
// Number, mask and text routines of the DANFE report. Always the Brazilian
// marks (decimal ",", thousands "."), never the process locale.

#include <string>

#include "foundation/texto/uApara.h"

// The number written in `texto`: every "." is taken as ",", and "," is the
// decimal mark; a text that is not a number (empty included) gives 0, so
// "12.50" and "12,50" give 12.5 and "1.234.56" gives 0.
double ValorDouble(const std::string& texto);

// Occurrences of `caracter` in `texto`.
int ContarOcorrencias(const std::string& texto, char caracter);

// `valor` with `casas` decimals (rounded half away from zero), at least one
// integer digit, thousands grouped with "." when `agrupa`:
//   "###,###,##0.00" = (v, 2, true)    "###,###,##0" = (v, 0, true)
//   "0.00" / "####0.00" = (v, 2, false) "#0.0" = (v, 1, false)
std::string FormataNumero(double valor, int casas, bool agrupa);
// The money format of the bands, "###,###,##0.00": 1234.5 gives "1.234,50".
std::string FormataMoeda(double valor);
// An item's unit value as the document writes it, thousands grouped, in the
// decimals it carries (at most 10), trailing zeros beyond the 4th dropped,
// at least 2: "7.1550000" gives "7,1550", "5.12316" "5,12316", "50"
// "50,00", "1234.5" "1.234,50". Read from the text, not through a double, so
// the schema's 21 digits stay whole. A text that is no plain number prints
// as FormataMoeda would.
std::string FormataValorUnitario(const std::string& texto);
// The number of volumes (vol/qVol, digits only) thousands grouped from its
// text, so that its 15 digits stay whole: "1500" gives "1.500"; any other
// text as it is.
std::string FormataQuantidadeVolumes(const std::string& texto);
// The shortest general form of a quantity (up to 15 significant digits,
// no exponent in normal ranges), thousands grouped: 10 gives "10", 2.5
// "2,5", 1234567 "1.234.567".
std::string FormataGeral(double valor);

// `valor` through an edit mask such as "99\.999\.999\/9999\-00;0;_": "0"
// and "9" are digit positions filled by the value's characters in order,
// "\" makes the next character a literal, every other character is a
// literal; positions the value does not reach print as blanks and the
// value's characters beyond the last position stay at the end. The
// trailing ";0;_" (the value carries no literals) is dropped.
std::string FormataMascara(const std::string& valor, const std::string& mascara);

// Characters [inicio, inicio + tamanho) of `texto` (0-based, counted in
// UTF-16 code units like the stored documents' lengths); safe beyond the end.
std::string Copia(const std::string& texto, int inicio, int tamanho);
// Length of `texto` in the same units.
int Tamanho(const std::string& texto);
