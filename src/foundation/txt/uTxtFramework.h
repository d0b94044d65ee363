#pragma once
// The ERP's TXT records and the small text routines the server and the DANFE
// report share.
//
// A TXT record is one line: fields separated by one separator character (";"
// in requests), no quoting, field 1 the record id ("0000", "2100", "10501").
// Values are read by name through a layout list (see uTezmoNFeLayouts.h),
// whose entries read "Reg=" + record id + ";" + the field names.
//
// Text is UTF-8. Lengths and positions count UTF-16 code units, as the ERP
// and the stored documents were made with: a character outside the Basic
// Multilingual Plane counts as two. Separators must be ASCII.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/texto/uDataHora.h"

// A layout list: entries in the order they were given, duplicates kept, and
// never changed after that. Its index of records and field names is built
// with it, so a field is found by name without reading the entries' text.
class TLayoutTxt {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  TLayoutTxt(std::initializer_list<std::string> entradas);
  explicit TLayoutTxt(std::vector<std::string> entradas);

  // The same entries in the same order (the index follows from them).
  bool operator==(const TLayoutTxt& outra) const { return entradas_ == outra.entradas_; }
  bool empty() const { return entradas_.empty(); }
  size_t size() const { return entradas_.size(); }
  const std::string& operator[](size_t indice) const { return entradas_[indice]; }
  const std::string& front() const { return entradas_.front(); }
  const std::string& back() const { return entradas_.back(); }
  const_iterator begin() const { return entradas_.begin(); }
  const_iterator end() const { return entradas_.end(); }

  // The position (0 is the record id) of the field named `campo`, in any
  // letter case, in the first entry holding "Reg=" + `registro` + ";": the
  // first such name wins. -1 for a missing record or name.
  int PosicaoCampo(std::string_view registro, std::string_view campo) const;

 private:
  friend class TRegistroTxt;
  // Names compare without regard to ASCII letter case; both maps are read
  // with views, without making a text.
  struct THashSemCaixa {
    using is_transparent = void;
    size_t operator()(std::string_view nome) const;
  };
  struct TIgualSemCaixa {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct THashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view texto) const { return std::hash<std::string_view>{}(texto); }
  };
  using TPosicoes = std::unordered_map<std::string, int, THashSemCaixa, TIgualSemCaixa>;

  // The names of the first entry of `registro` with their first positions;
  // null for a missing record.
  const TPosicoes* PosicoesDe(std::string_view registro) const;

  std::vector<std::string> entradas_;
  std::unordered_map<std::string, TPosicoes, THashTexto, std::equal_to<>> campos_;
};

// ---- Records ---------------------------------------------------------------

// The record of an emission's item (its product, "prod").
inline constexpr std::string_view kRegistroItem = "3000";

// Calls `cada` with each line of a request text, in order, as every reader
// of requests cuts it: at CR LF, LF or CR; a final line break adds no empty
// line, an empty text has none. The views point into `texto`.
template <class F>
void PercorreLinhas(std::string_view texto, F&& cada) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) {
      cada(texto.substr(inicio));
      return;
    }
    cada(texto.substr(inicio, fim - inicio));
    inicio = fim + (texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n' ? 2 : 1);
  }
}

// The record id of a request line, as the readers compare it: its first
// field at ";", unchanged (" 3000 ;1" is the record " 3000 ", which no
// reader knows); a line without ";" is its own id ("3000").
std::string_view RegistroDaLinha(std::string_view linha);

// The lines of `texto` whose record id is `registro`, cut and compared as
// the readers do (PercorreLinhas, RegistroDaLinha), without copying the text.
std::size_t ContaRegistros(std::string_view texto, std::string_view registro);

// Field `posicao` (1 is the first) of `linha` cut at `separador`, unchanged
// (no trimming). Every separator ends a field, empty ones included; the text
// after the last separator is a field only when it is not empty, so "A;B" and
// "A;B;" hold two fields, "A;B;;" three. An empty line holds none. A position
// outside the fields gives an empty text.
std::string SeparaCampos(const std::string& linha, int posicao, char separador);

// The value of the field named `campo` (any letter case) in the record line
// `linha`, found through the first entry of `layout` that contains
// "Reg=" + the line's record id + `separador`. A missing record, name or
// field gives an empty text. The value is trimmed of blanks and control
// characters and cleaned by LimpaCaracterInvalido("", false).
std::string RetornaValorCampo(const TLayoutTxt& layout, const std::string& linha,
                              const std::string& campo, char separador);

// A record line cut into its fields once, so that reading several of its
// values by name does not cut it again for each: Valor(campo) is
// RetornaValorCampo(layout, linha, campo, separador). The layout and the
// line must outlive it.
class TRegistroTxt {
 public:
  TRegistroTxt(const TLayoutTxt& layout, std::string_view linha, char separador);
  std::string Valor(std::string_view campo) const;

 private:
  const TLayoutTxt& layout_;
  std::string_view linha_;
  char separador_;
  std::vector<std::string_view> campos_;
  const TLayoutTxt::TPosicoes* posicoes_ = nullptr;
};

// The fields of a request's first line that may hold its operation word
// ("tpOperacao" of record 0000): its fields 2 and 3 as far as the line has
// them, trimmed as every value read by name is (blanks and control
// characters off both ends), not otherwise cleaned; none for a line of
// another record. What the words mean is the request kinds' table
// (foundation/requisicao/uDescritorTipoRequisicao.h).
std::vector<std::string> CamposDaOperacao(const std::string& linha);

// ---- Text cleaning and formatting ------------------------------------------

// The characters a cleaned text may hold: U+0020 to U+007E except the
// apostrophe, "^", "`" and "~" (91 characters).
extern const std::string sASCIIvalido;

// `texto` reduced to the allowed set plus the characters of
// `caracterConsiderar`: four mojibake pairs of UTF-8 read as Windows-1252 are
// repaired, accented letters folded ("Ç" to "C"), "&" becomes "e" (kept when
// `formatoXML`), "'" becomes '"', anything else outside the set a blank; with
// `formatoXML` each " & " becomes " &amp; ". The result is trimmed.
std::string LimpaCaracterInvalido(const std::string& texto, const std::string& caracterConsiderar,
                                  bool formatoXML);

// The zone designator of the NF-e date-time format for the local time zone
// now, or at the local date-time `instante`: "-03:00" in Brasília time,
// "+01:00" one hour east of UTC, "+00:00" at UTC, "-03:30" with minutes.
std::string TimeZone();
std::string TimeZone(TDateTime instante);

// "yyyy-mm-dd" (or a longer NF-e date-time) to "dd/mm/yyyy", taken by
// position without checks; an empty text for a blank one.
std::string AmdPData(const std::string& data);

// Modulo-11 check digit of the decimal digits `valor`, weights 2 to `base`
// from the right: "0" for a remainder of 0 or 1, else 11 minus the remainder,
// or the remainder itself when `resto`. A character that is not a digit
// throws std::invalid_argument "'x' is not a valid integer value".
std::string Modulo11(const std::string& valor, int base, bool resto);

// `texto` cut or filled to exactly `tamanhoDesejado` characters: with
// alignment "E" the fill goes on the right, otherwise on the left; a long
// text keeps its first characters. A fill of U+0000 means a blank.
std::string FormataCampo(const std::string& texto, int tamanhoDesejado,
                         const std::string& alinhamento, char16_t caracterAcrescentar);

// `entrada` cut to `tamanho` characters, or filled up to it: type "N" with
// zeros on the left, any other type with blanks on the right.
std::string VerificaTamanho(const std::string& entrada, const std::string& tipo, int tamanho);

// `texto` word-wrapped into lines of exactly `tamanhoColuna` characters
// (filled with blanks), joined without separator. Lines are cut after their
// last blank; a word longer than the column is cut where the column ends.
std::string FormataTexto(const std::string& texto, int tamanhoColuna);
