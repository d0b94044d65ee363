/*
 * Reads a TrueType font into memory, answers metric and character lookups from it, and writes a
 * smaller font holding just the glyphs asked for. The constructor indexes the tables, takes the
 * metrics and then fills the character maps and the PostScript name, so a constructed object is
 * complete. Subconjunto later goes back to the glyph tables, follows composite glyphs to their
 * parts and assembles a new file with the original glyph numbers. Font numbers are big-endian and
 * pass through the bounds-checked U16, so a truncated table ends in an exception.
 */
#include "danfe/uFonteTrueType.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace relatorio {

namespace {

uint16_t U16(std::string_view t, size_t p) {
  if (p + 2 > t.size()) throw std::runtime_error("Fonte TrueType truncada");
  return static_cast<uint16_t>(static_cast<uint8_t>(t[p]) << 8 | static_cast<uint8_t>(t[p + 1]));
}
// The cast reads the same bits as two's complement: 0xFFFF becomes -1.
int16_t I16(std::string_view t, size_t p) { return static_cast<int16_t>(U16(t, p)); }
uint32_t U32(std::string_view t, size_t p) { return static_cast<uint32_t>(U16(t, p)) << 16 | U16(t, p + 2); }

// Overwrites in place without a bounds check: the string must already hold p + 2 bytes.
void Poe16(std::string& s, size_t p, uint16_t v) {
  s[p] = static_cast<char>(v >> 8);
  s[p + 1] = static_cast<char>(v & 0xff);
}
void Poe32(std::string& s, size_t p, uint32_t v) {
  Poe16(s, p, static_cast<uint16_t>(v >> 16));
  Poe16(s, p + 2, static_cast<uint16_t>(v & 0xffff));
}
void Anexa16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xff));
}
void Anexa32(std::string& s, uint32_t v) {
  Anexa16(s, static_cast<uint16_t>(v >> 16));
  Anexa16(s, static_cast<uint16_t>(v & 0xffff));
}

// Adds the table as big-endian 32-bit words, wrapping modulo 2^32. A short last word is filled
// with zeros, so an unpadded table gives the same sum as its padded copy in the file.
uint32_t SomaVerificacao(std::string_view t) {
  uint32_t soma = 0;
  for (size_t p = 0; p < t.size(); p += 4) {
    uint32_t palavra = 0;
    for (size_t i = 0; i < 4; ++i)
      palavra = palavra << 8 | (p + i < t.size() ? static_cast<uint8_t>(t[p + i]) : 0u);
    soma += palavra;
  }
  return soma;
}

// Flags of a composite glyph's component.
constexpr uint16_t kArgumentosPalavras = 0x0001, kEscala = 0x0008, kMaisComponentes = 0x0020,
                   kEscalaXY = 0x0040, kMatriz2x2 = 0x0080;

}  // namespace

// A file that cannot be opened leaves bytes_ empty; the first U16 then throws, and the catch adds
// the path to the message.
TFonteTrueType::TFonteTrueType(const std::string& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  std::ostringstream conteudo;
  conteudo << entrada.rdbuf();
  bytes_ = conteudo.str();
  try {
    const std::string_view t(bytes_);
    const uint16_t numTabelas = U16(t, 4);
    for (uint16_t i = 0; i < numTabelas; ++i) {
      // A 12-byte header, then 16 bytes per table: tag, checksum, offset, length. Record 2 starts
      // at 12 + 32 = 44.
      const size_t registro = 12 + 16u * i;
      const uint32_t inicio = U32(t, registro + 8), tamanho = U32(t, registro + 12);
      // Compared by subtraction because the 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 gives 0x10
      // and would pass.
      if (inicio > t.size() || tamanho > t.size() - inicio) throw std::runtime_error("tabela fora do arquivo");
      tabelas_[std::string(t.substr(registro, 4))] = t.substr(inicio, tamanho);
    }
    // Tabela returns an empty view for an absent table, so a table of length zero is refused as
    // well.
    for (const char* obrigatoria : {"head", "hhea", "hmtx", "maxp", "loca", "glyf", "cmap"})
      if (Tabela(obrigatoria).empty()) throw std::runtime_error(std::string("sem a tabela ") + obrigatoria);
    const std::string_view head = Tabela("head");
    unidadesPorEm_ = U16(head, 18);
    caixa_ = {I16(head, 36), I16(head, 38), I16(head, 40), I16(head, 42)};
    locaLonga_ = I16(head, 50) != 0;
    numeroGlifos_ = U16(Tabela("maxp"), 4);
    const std::string_view hhea = Tabela("hhea");
    ascendente_ = I16(hhea, 4);
    descendente_ = I16(hhea, 6);
    metricasHorizontais_ = U16(hhea, 34);
    hmtx_ = Tabela("hmtx");
    loca_ = Tabela("loca");
    glyf_ = Tabela("glyf");
    if (hmtx_.size() < 4u * static_cast<size_t>(metricasHorizontais_)) throw std::runtime_error("tabela hmtx curta");
    const std::string_view os2 = Tabela("OS/2");
    // The capital height exists from version 2 of OS/2, at bytes 88 and 89; older or shorter
    // tables fall back to the ascender.
    alturaMaiusculas_ = os2.size() >= 90 && U16(os2, 0) >= 2 ? I16(os2, 88) : ascendente_;
    const std::string_view post = Tabela("post");
    // A 16.16 fixed-point number: the signed whole part plus an unsigned fraction. -12.5 is stored
    // as -13 and 0x8000, giving -13 + 0.5.
    if (post.size() >= 8) anguloItalico_ = I16(post, 4) + U16(post, 6) / 65536.0;
    // Needs numeroGlifos_, which sizes the reverse map and limits the glyphs accepted.
    LeMapaCaracteres();
    LeNome();
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Fonte do DANFE não carregada: " + arquivo + " (" + e.what() + ")");
  }
}

std::string_view TFonteTrueType::Tabela(const char* etiqueta) const {
  const auto achada = tabelas_.find(etiqueta);
  return achada == tabelas_.end() ? std::string_view() : achada->second;
}

// Glyphs beyond the last advance pair share its advance, as in a monospaced font that stores a
// single pair.
int TFonteTrueType::Avanco(uint32_t glifo) const {
  if (metricasHorizontais_ == 0) return 0;
  const uint32_t indice = std::min<uint32_t>(glifo, static_cast<uint32_t>(metricasHorizontais_ - 1));
  return U16(hmtx_, 4u * indice);
}

// Returns 0, the missing-glyph number, for a character the font lacks. Codes below 0x10000 are a
// direct index; the rest are looked up in the map.
uint32_t TFonteTrueType::Glifo(char32_t codigo) const {
  if (codigo < glifoBmp_.size()) return glifoBmp_[codigo];
  const auto achado = glifoDoCodigo_.find(codigo);
  return achado == glifoDoCodigo_.end() ? 0 : achado->second;
}

// Gives the lowest character mapped to the glyph, or 0 when none is, as for a part used only
// inside composites.
char32_t TFonteTrueType::Codigo(uint32_t glifo) const {
  return glifo < codigoDoGlifo_.size() ? codigoDoGlifo_[glifo] : 0;
}

// The Unicode map (format 12 where the font has it, else format 4).
void TFonteTrueType::LeMapaCaracteres() {
  const std::string_view cmap = Tabela("cmap");
  // Zero means not found: offsets count from the start of cmap, where its own header stands.
  size_t formato4 = 0, formato12 = 0;
  for (uint16_t i = 0, n = U16(cmap, 2); i < n; ++i) {
    const uint16_t plataforma = U16(cmap, 4 + 8u * i), codificacao = U16(cmap, 6 + 8u * i);
    const uint32_t inicio = U32(cmap, 8 + 8u * i);
    if (plataforma == 3 && codificacao == 10 && U16(cmap, inicio) == 12) formato12 = inicio;
    if (plataforma == 3 && codificacao == 1 && U16(cmap, inicio) == 4) formato4 = inicio;
  }
  // Records both directions. The first glyph given to a character stays, while the reverse map
  // keeps the lowest code: a glyph shared by U+0020 and U+00A0 reads back as U+0020. The range
  // check also protects the index into codigoDoGlifo_.
  auto associa = [this](char32_t codigo, uint32_t glifo) {
    if (glifo == 0 || glifo >= static_cast<uint32_t>(numeroGlifos_)) return;
    if (codigo < glifoBmp_.size()) {
      if (glifoBmp_[codigo] == 0) glifoBmp_[codigo] = static_cast<uint16_t>(glifo);
    } else {
      glifoDoCodigo_.emplace(codigo, glifo);
    }
    if (codigoDoGlifo_[glifo] == 0 || codigo < codigoDoGlifo_[glifo]) codigoDoGlifo_[glifo] = codigo;
  };
  codigoDoGlifo_.assign(static_cast<size_t>(numeroGlifos_), 0);
  glifoBmp_.assign(0x10000, 0);
  if (formato12) {
    for (uint32_t g = 0, n = U32(cmap, formato12 + 12); g < n; ++g) {
      const size_t p = formato12 + 16 + 12u * g;
      const uint32_t primeiro = U32(cmap, p), ultimo = U32(cmap, p + 4), glifo = U32(cmap, p + 8);
      // The cap of 0x10000 codes per group ends the loop even if the last code is 0xFFFFFFFF,
      // which c can never exceed.
      for (uint32_t c = primeiro; c <= ultimo && c - primeiro < 0x10000; ++c) associa(c, glifo + (c - primeiro));
    }
  } else if (formato4) {
    const uint16_t segmentos = U16(cmap, formato4 + 6) / 2;
    // Four parallel arrays of one 16-bit entry per segment; the extra 2 skips a reserved word
    // after the end codes.
    const size_t fins = formato4 + 14, inicios = fins + 2u * segmentos + 2, deltas = inicios + 2u * segmentos,
                 deslocamentos = deltas + 2u * segmentos;
    for (uint16_t s = 0; s < segmentos; ++s) {
      const uint16_t fim = U16(cmap, fins + 2u * s), inicio = U16(cmap, inicios + 2u * s);
      const uint16_t delta = U16(cmap, deltas + 2u * s), deslocamento = U16(cmap, deslocamentos + 2u * s);
      // c is 32 bits wide so that it can pass an end of 0xFFFF; that code only marks the closing
      // segment.
      for (uint32_t c = inicio; c <= fim && c != 0xffff; ++c) {
        uint32_t glifo = 0;
        if (deslocamento == 0) {
          // Addition modulo 65536 lets the delta act as negative: 65 + 65507 = 65572, which
          // becomes glyph 36.
          glifo = (c + delta) & 0xffff;
        } else {
          // The offset counts from the position of its own entry in the array, not from the start
          // of the table.
          glifo = U16(cmap, deslocamentos + 2u * s + deslocamento + 2u * (c - inicio));
          if (glifo != 0) glifo = (glifo + delta) & 0xffff;
        }
        associa(c, glifo);
      }
    }
  } else {
    throw std::runtime_error("sem mapa Unicode");
  }
}

// The PostScript name (name id 6), Windows or Macintosh record.
void TFonteTrueType::LeNome() {
  const std::string_view name = Tabela("name");
  if (name.size() < 6) throw std::runtime_error("sem nome PostScript");
  const uint16_t registros = U16(name, 2), textos = U16(name, 4);
  for (uint16_t i = 0; i < registros && nomePostScript_.empty(); ++i) {
    const size_t r = 6 + 12u * i;
    const uint16_t plataforma = U16(name, r), id = U16(name, r + 6), tamanho = U16(name, r + 8),
                   inicio = U16(name, r + 10);
    if (id != 6) continue;
    const std::string_view texto = name.substr(textos + inicio, tamanho);
    if (plataforma == 3) {
      // Windows names are UTF-16 big-endian; the odd positions hold the low bytes, enough for an
      // ASCII PostScript name.
      for (size_t p = 1; p < texto.size(); p += 2) nomePostScript_ += texto[p];
    } else if (plataforma == 1) {
      nomePostScript_ = texto;
    }
  }
  if (nomePostScript_.empty()) throw std::runtime_error("sem nome PostScript");
}

// After the advance and bearing pairs, 'hmtx' holds the bearings alone.
uint16_t TFonteTrueType::MargemEsquerda(uint32_t glifo) const {
  const uint32_t pares = static_cast<uint32_t>(metricasHorizontais_);
  return glifo < pares ? U16(hmtx_, 4u * glifo + 2) : U16(hmtx_, 4u * pares + 2u * (glifo - pares));
}

// The byte range of a glyph's outline in glyf. The next entry of loca is its end, equal to the
// start for a glyph without outline such as a space. Short offsets are stored halved, hence the
// factor 2.
std::pair<uint32_t, uint32_t> TFonteTrueType::LocalGlifo(uint32_t glifo) const {
  const uint32_t inicio = locaLonga_ ? U32(loca_, 4u * glifo) : 2u * U16(loca_, 2u * glifo);
  const uint32_t fim = locaLonga_ ? U32(loca_, 4u * glifo + 4) : 2u * U16(loca_, 2u * glifo + 2);
  if (fim < inicio || fim > glyf_.size()) throw std::runtime_error("Fonte TrueType: glifo fora da tabela");
  return {inicio, fim};
}

// The result has no cmap or name table, so its user must address glyphs by number; those numbers
// match the full font's.
std::string TFonteTrueType::Subconjunto(const std::set<uint32_t>& pedidos) const {
  // The glyphs with the parts of composite ones.
  std::set<uint32_t> glifos{0};
  std::vector<uint32_t> pendentes(pedidos.begin(), pedidos.end());
  const std::string_view glyf = glyf_;
  while (!pendentes.empty()) {
    const uint32_t g = pendentes.back();
    pendentes.pop_back();
    // The failed insert marks a glyph already visited, which also stops components that refer to
    // each other in a circle.
    if (g >= static_cast<uint32_t>(numeroGlifos_) || !glifos.insert(g).second) continue;
    const auto [inicio, fim] = LocalGlifo(g);
    // The header takes 10 bytes, and a negative contour count marks a composite glyph.
    if (fim - inicio < 10 || I16(glyf, inicio) >= 0) continue;
    for (size_t p = inicio + 10;;) {
      const uint16_t bandeiras = U16(glyf, p);
      pendentes.push_back(U16(glyf, p + 2));
      // Flags and glyph number take 4 bytes, the arguments 4 or 2, the transformation 0 to 8. With
      // word arguments and separate x and y scales the record is 4 + 4 + 4 = 12 bytes.
      p += 4 + ((bandeiras & kArgumentosPalavras) ? 4 : 2);
      p += (bandeiras & kEscala) ? 2 : (bandeiras & kEscalaXY) ? 4 : (bandeiras & kMatriz2x2) ? 8 : 0;
      if (!(bandeiras & kMaisComponentes)) break;
    }
  }
  // Glyphs past the last one used are left out of the file.
  const uint32_t total = *glifos.rbegin() + 1;
  std::string novoGlyf, novoLoca, novoHmtx;
  for (uint32_t g = 0; g < total; ++g) {
    // Unused glyphs keep an entry with an empty range; dropping it would renumber the glyphs after
    // it.
    Anexa32(novoLoca, static_cast<uint32_t>(novoGlyf.size()));
    const bool usado = glifos.count(g) != 0;
    if (usado) {
      const auto [inicio, fim] = LocalGlifo(g);
      novoGlyf.append(glyf.substr(inicio, fim - inicio));
      novoGlyf.resize((novoGlyf.size() + 3) & ~size_t{3}, '\0');
    }
    // Writes a full pair for every glyph, so the pair count put in hhea below must equal the glyph
    // count.
    Anexa16(novoHmtx, usado ? static_cast<uint16_t>(Avanco(g)) : 0);
    Anexa16(novoHmtx, usado ? MargemEsquerda(g) : 0);
  }
  Anexa32(novoLoca, static_cast<uint32_t>(novoGlyf.size()));

  std::string head(Tabela("head")), hhea(Tabela("hhea")), maxp(Tabela("maxp"));
  // The copies are patched before the map takes views of them and their checksums are computed.
  Poe32(head, 8, 0);  // checkSumAdjustment, set below
  Poe16(head, 50, 1);  // long offsets
  Poe16(hhea, 34, static_cast<uint16_t>(total));
  Poe16(maxp, 4, static_cast<uint16_t>(total));

  // The tables in tag order, as the format asks.
  std::map<std::string, std::string_view> tabelas{{"glyf", novoGlyf}, {"head", head}, {"hhea", hhea},
                                                  {"hmtx", novoHmtx}, {"loca", novoLoca}, {"maxp", maxp}};
  // The hinting tables go in unchanged because the copied outlines may carry instructions that
  // depend on them.
  for (const char* dica : {"cvt ", "fpgm", "prep"})
    if (!Tabela(dica).empty()) tabelas[dica] = Tabela(dica);
  const uint16_t n = static_cast<uint16_t>(tabelas.size());
  uint16_t potencia = 1, expoente = 0;
  // Finds the largest power of two not above n for the header's search fields: 9 tables give 8 and
  // 3, so 128, 3 and 144 - 128 = 16.
  while (potencia * 2 <= n) {
    potencia *= 2;
    ++expoente;
  }
  std::string saida;
  Anexa32(saida, 0x00010000);
  Anexa16(saida, n);
  Anexa16(saida, static_cast<uint16_t>(potencia * 16));
  Anexa16(saida, expoente);
  Anexa16(saida, static_cast<uint16_t>(n * 16 - potencia * 16));
  uint32_t deslocamento = 12 + 16u * n;
  size_t posicaoHead = 0;
  for (const auto& [etiqueta, tabela] : tabelas) {
    saida += etiqueta;
    Anexa32(saida, SomaVerificacao(tabela));
    Anexa32(saida, deslocamento);
    Anexa32(saida, static_cast<uint32_t>(tabela.size()));
    if (etiqueta == "head") posicaoHead = deslocamento;
    // Rounds up to 4 exactly as the writing loop pads; otherwise the directory would point to the
    // wrong bytes.
    deslocamento += (static_cast<uint32_t>(tabela.size()) + 3) & ~3u;
  }
  for (const auto& [etiqueta, tabela] : tabelas) {
    saida.append(tabela);
    saida.resize((saida.size() + 3) & ~size_t{3}, '\0');
  }
  // The file is summed while the adjustment field is still zero, so storing the difference brings
  // the total to the constant the format requires.
  Poe32(saida, posicaoHead + 8, 0xB1B0AFBA - SomaVerificacao(saida));
  return saida;
}

}  // namespace relatorio
