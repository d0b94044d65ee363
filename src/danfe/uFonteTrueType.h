#pragma once
// A TrueType font file read once and kept for the process: its metrics,
// its character map, and a subset holding only the glyphs a document uses.
// The subset keeps every glyph at its own number (the others are empty), so
// the glyph numbers Qt laid out with are those the PDF shows.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace relatorio {

class TFonteTrueType {
 public:
  // Throws std::runtime_error naming the file when it cannot be read as a
  // TrueType font.
  explicit TFonteTrueType(const std::string& arquivo);

  // The raw bytes of a table ("" when the font has none).
  std::string_view Tabela(const char* etiqueta) const;
  const std::string& NomePostScript() const { return nomePostScript_; }
  int UnidadesPorEm() const { return unidadesPorEm_; }
  // Advance width of a glyph in font units.
  int Avanco(uint32_t glifo) const;
  // The glyph of a code point (0 when the font has none).
  uint32_t Glifo(char32_t codigo) const;
  // The lowest code point drawn with the glyph (0 when none is).
  char32_t Codigo(uint32_t glifo) const;
  struct TCaixa {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  TCaixa Caixa() const { return caixa_; }
  int Ascendente() const { return ascendente_; }
  int Descendente() const { return descendente_; }
  int AlturaMaiusculas() const { return alturaMaiusculas_; }
  double AnguloItalico() const { return anguloItalico_; }

  // A TrueType file with the glyphs `glifos` (and the parts of composite
  // ones, and glyph 0) at their own numbers.
  std::string Subconjunto(const std::set<uint32_t>& glifos) const;

 private:
  void LeMapaCaracteres();
  void LeNome();
  // Where glyph `glifo` lies in 'glyf' ([inicio, fim) of its bytes).
  std::pair<uint32_t, uint32_t> LocalGlifo(uint32_t glifo) const;
  uint16_t MargemEsquerda(uint32_t glifo) const;

  std::string bytes_;
  std::unordered_map<std::string, std::string_view> tabelas_;
  std::string nomePostScript_;
  int unidadesPorEm_ = 1000;
  int numeroGlifos_ = 0;
  int metricasHorizontais_ = 0;
  bool locaLonga_ = false;
  TCaixa caixa_;
  int ascendente_ = 0, descendente_ = 0, alturaMaiusculas_ = 0;
  double anguloItalico_ = 0;
  std::string_view hmtx_, loca_, glyf_;
  std::vector<uint16_t> glifoBmp_;                        // the Basic Multilingual Plane, by code point
  std::unordered_map<char32_t, uint32_t> glifoDoCodigo_;  // the planes above it
  std::vector<char32_t> codigoDoGlifo_;
};

}  // namespace relatorio
