#pragma once
// The one reading of a request's records that its parser builds the
// message from and the required-fields check (uCamposExigidos.h) judges:
// for each record the parser reads, the one line that counts. A record
// that may appear once is refused when the text repeats it (9006
// "Registro 2100 repetido"): with two copies one text could name two
// authors, two documents or two ranges, the check judging one copy and
// the message carrying the other. Where the kind's own rule says which
// copy counts (the print request's last "1000"), that copy is the one read.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/txt/uTxtFramework.h"

// Which copy of a record counts.
enum class TCopiaRegistro {
  Unica,   // the record may appear once: a repeated one is refused
  Ultima,  // the last copy counts
};

struct TRegistroLido {
  const char* registro;  // "2100"
  TCopiaRegistro copia = TCopiaRegistro::Unica;
};

class TRegistrosRequisicao {
 public:
  // Reads the records `lidos` out of `linhas` (field 1 of a line is its
  // record id) through `layout`, which must outlive the reading. Raises
  // EErroPexo 9006 "Registro 2100 repetido" for a repeated Unica record.
  TRegistrosRequisicao(const std::vector<std::string>& linhas, const TLayoutTxt& layout,
                       std::initializer_list<TRegistroLido> lidos);

  bool Tem(const std::string& registro) const { return !Linha(registro).empty(); }
  // The line of the record that counts, as received (empty when the text
  // has none). A record the reading was not made for is a fault of the
  // caller (std::logic_error).
  const std::string& Linha(const std::string& registro) const;
  // Field `campo` of that line, read by name as RetornaValorCampo reads it
  // (empty when the record is missing).
  std::string Valor(const std::string& registro, const std::string& campo) const;

 private:
  const TLayoutTxt& FLayout;
  std::map<std::string, std::string> FLinhas;  // record id -> its line
};

// The first line of record `registro` in `texto`, as received (empty when
// the text has none).
std::string PrimeiraLinhaDoRegistro(std::string_view texto, std::string_view registro);
// Field `campo` of that line as RetornaValorCampo reads it, its first 60
// characters: what a refusal's line echoes of the fields that name the
// request, whatever else the text holds (a repeated record, fields in no
// form).
std::string CampoEcoado(std::string_view texto, const TLayoutTxt& layout, std::string_view registro,
                        const std::string& campo);
