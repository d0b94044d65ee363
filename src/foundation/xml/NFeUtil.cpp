/*
 * Two separate paths turn a service's answers into usable text. Compressed documents go from
 * Base64 through zlib to their original bytes, and from there to UTF-8 according to a byte order
 * mark, the XML declaration and the bytes themselves. JSON replies are folded to ASCII, parsed by
 * a SAX handler that notes only the outermost members, and then copied by name into the record
 * through a table of member pointers. Failures in decompression or parsing surface as
 * std::runtime_error.
 */
#include "foundation/xml/NFeUtil.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/texto/uBase64.h"
#include "foundation/texto/uCodePage.h"

namespace {

// ---- DecompressNfe --------------------------------------------------------

// Inflates one gzip member; anything after it is ignored.
std::string InflaGzip(const std::string& dados, std::size_t limite) {
  z_stream fluxo{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a bare zlib or
  // deflate stream is refused as a data error.
  int codigo = inflateInit2(&fluxo, 16 + MAX_WBITS);
  if (codigo != Z_OK) throw std::runtime_error("ZLib Error (" + std::to_string(codigo) + ")");
  fluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  fluxo.avail_in = static_cast<uInt>(dados.size());
  std::string saida;
  std::array<char, 64 * 1024> bloco;
  do {
    fluxo.next_out = reinterpret_cast<Bytef*>(bloco.data());
    fluxo.avail_out = static_cast<uInt>(bloco.size());
    codigo = inflate(&fluxo, Z_NO_FLUSH);
    // Input that ends early gives Z_BUF_ERROR once inflate can make no more progress, so truncated
    // or empty data leaves the loop with "ZLib Error (-5)" instead of repeating forever.
    if (codigo != Z_OK && codigo != Z_STREAM_END) {
      inflateEnd(&fluxo);
      throw std::runtime_error("ZLib Error (" + std::to_string(codigo) + ")");
    }
    const std::size_t produzidos = bloco.size() - fluxo.avail_out;
    // Tested before the append, so the result never grows past the limit and at most one 64 KiB
    // block is inflated in excess. A document of exactly `limite` bytes is accepted.
    if (saida.size() + produzidos > limite) {
      inflateEnd(&fluxo);
      throw std::runtime_error("Documento compactado excede " + std::to_string(limite) + " bytes");
    }
    saida.append(bloco.data(), produzidos);
  } while (codigo != Z_STREAM_END);
  inflateEnd(&fluxo);
  return saida;
}

// Reads the UTF-8 character at `i` into `ponto` and moves past it; on a
// malformed sequence returns false and moves past one byte.
bool LeCaractere(const std::string& texto, size_t& i, char32_t& ponto) {
  // The caller must make sure that `i` is inside the text. After a false return `ponto` may be
  // unset or half built and must not be used.
  const unsigned char c = static_cast<unsigned char>(texto[i]);
  int seguintes;
  if (c < 0x80) { ponto = c; ++i; return true; }
  // C0 and C1 are left out because they could only begin overlong forms of ASCII. As an example,
  // C3 A7 gives 3 from the first byte, then 3 << 6 | 0x27 = 0xE7, the letter ç.
  if (c >= 0xC2 && c <= 0xDF) { seguintes = 1; ponto = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { seguintes = 2; ponto = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { seguintes = 3; ponto = c & 0x07; }
  else { ++i; return false; }
  if (i + seguintes >= texto.size()) { ++i; return false; }
  for (int k = 1; k <= seguintes; ++k) {
    const unsigned char d = static_cast<unsigned char>(texto[i + k]);
    if ((d & 0xC0) != 0x80) { ++i; return false; }
    ponto = ponto << 6 | (d & 0x3F);
  }
  // Three-byte and four-byte forms can still be overlong, a surrogate half or above U+10FFFF,
  // which the lead byte alone does not show. E0 80 80, for instance, decodes to 0 and is rejected
  // here.
  if ((seguintes == 2 && (ponto < 0x800 || (ponto >= 0xD800 && ponto <= 0xDFFF))) ||
      (seguintes == 3 && (ponto < 0x10000 || ponto > 0x10FFFF))) {
    ++i;
    return false;
  }
  i += seguintes + 1;
  return true;
}

// The encoding named in the XML declaration at the start, in lower case, or
// empty when there is none.
std::string CodificacaoDeclarada(const std::string& documento) {
  // The declaration counts only at byte 0, which is why TextoDoDocumento removes the byte order
  // mark before asking.
  if (documento.compare(0, 5, "<?xml") != 0) return "";
  const size_t fim = documento.find("?>");
  const size_t atributo = documento.find("encoding", 0);
  if (fim == std::string::npos || atributo == std::string::npos || atributo > fim) return "";
  const size_t aspa = documento.find_first_of("\"'", atributo);
  if (aspa == std::string::npos || aspa > fim) return "";
  // The value must close with the same quote character that opened it, and before the end of the
  // declaration.
  const size_t fecha = documento.find(documento[aspa], aspa + 1);
  if (fecha == std::string::npos || fecha > fim) return "";
  std::string nome = documento.substr(aspa + 1, fecha - aspa - 1);
  // Only A to Z are lowered, so the result does not depend on the process locale.
  std::transform(nome.begin(), nome.end(), nome.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return nome;
}

}  // namespace

std::string TextoDoDocumento(std::string bytes) {
  static const std::string kMarcaUtf8 = "\xEF\xBB\xBF";
  if (bytes.compare(0, kMarcaUtf8.size(), kMarcaUtf8) == 0) bytes.erase(0, kMarcaUtf8.size());
  const std::string codificacao = CodificacaoDeclarada(bytes);
  const bool umByte = codificacao == "iso-8859-1" || codificacao == "latin1" ||
                      codificacao == "windows-1252" || codificacao == "cp1252" ||
                      codificacao == "us-ascii";
  // A declared single-byte encoding wins even when the bytes would also pass as UTF-8. Any other
  // declaration, or none, leaves the decision to the bytes.
  if (!umByte && Utf8Valido(bytes)) return bytes;
  return AnsiToUtf8(bytes);
}

namespace {

// ---- JSonToObj ------------------------------------------------------------

// ASCII look-alikes of U+00A0..U+00FF ("?" where there is none).
constexpr const char kSemAcento[] =
    " ?????????a?????"   // A0..AF
    "??????????o?????"   // B0..BF
    "AAAAAAACEEEEIIII"   // C0..CF
    "DNOOOOOxOUUUUY??"   // D0..DF
    "aaaaaaaceeeeiiii"   // E0..EF
    "dnooooo?ouuuuy?y";  // F0..FF

// Narrows UTF-8 text to US-ASCII: each character outside ASCII becomes one
// ASCII character, its unaccented look-alike or "?" (each byte of malformed
// UTF-8 too). JSON's "\u" escapes are ASCII and pass unchanged.
std::string ParaAscii(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size());
  size_t i = 0;
  char32_t ponto;
  while (i < texto.size()) {
    // LeCaractere moves forward even on failure, so the loop ends. The table is indexed from
    // U+00A0: ç is 0xE7, 0xE7 - 0xA0 = 71, and entry 71 is "c".
    if (!LeCaractere(texto, i, ponto)) saida += '?';
    else if (ponto < 0x80) saida += static_cast<char>(ponto);
    else saida += ponto >= 0xA0 && ponto <= 0xFF ? kSemAcento[ponto - 0xA0] : '?';
  }
  return saida;
}

// Collects the top-level members of the reply in document order, each with
// the text its value gives (none for null).
class LeitorResposta : public nlohmann::json_sax<nlohmann::json> {
 public:
  // A repeated name stays here once per occurrence; JSonToObj settles which one counts.
  std::vector<std::pair<std::string, std::optional<std::string>>> membros;
  bool raizObjeto = false;
  bool temRaiz = false;
  std::string erro;

  bool null() override { return Valor(std::nullopt); }
  bool boolean(bool v) override { return Valor(std::string(v ? "true" : "false")); }
  bool number_integer(number_integer_t v) override { return Valor(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Valor(std::to_string(v)); }
  // The number's source text is kept, so 1.50 stays "1.50". The parser also reports integers too
  // large for 64 bits here, so a 44-digit key sent as a bare number keeps all its digits.
  bool number_float(number_float_t, const string_t& texto) override { return Valor(texto); }
  bool string(string_t& v) override { return Valor(v); }
  bool binary(binary_t&) override { return Valor(std::string()); }
  bool start_object(std::size_t) override { return Abre(true); }
  bool end_object() override { --profundidade_; return true; }
  bool start_array(std::size_t) override { return Abre(false); }
  bool end_array() override { --profundidade_; return true; }
  bool key(string_t& nome) override {
    // Names inside nested objects must not replace the name of the outer member being read.
    if (profundidade_ == 1) chave_ = nome;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& e) override {
    erro = e.what();
    return false;
  }

 private:
  // The number of objects and arrays now open: 0 outside the root, 1 directly inside it.
  int profundidade_ = 0;
  std::string chave_;

  bool Valor(std::optional<std::string> texto) {
    if (profundidade_ == 0) temRaiz = true;
    // Elements of a root array are also at depth 1 but have no name, hence the test on the root's
    // kind.
    if (profundidade_ == 1 && raizObjeto) membros.emplace_back(chave_, std::move(texto));
    return true;
  }
  // A nested object or array gives its member the empty text.
  bool Abre(bool objeto) {
    if (profundidade_ == 0) {
      temRaiz = true;
      raizObjeto = objeto;
    } else {
      // Recorded before the depth rises, while the value still counts as a member of the root. For
      // {"a":{"b":1}} the member a gets the empty text and b is ignored at depth 2.
      Valor(std::string());
    }
    ++profundidade_;
    return true;
  }
};

}  // namespace

std::string DescomprimeDocumento(const std::string& xmlBase64, std::size_t limite) {
  return InflaGzip(DecodeBase64(xmlBase64), limite);
}

std::string DecompressNfe(const std::string& xmlBase64) {
  return TextoDoDocumento(DescomprimeDocumento(xmlBase64));
}

std::span<const TValorRetorno::Propriedade> TValorRetorno::Propriedades() {
  // The names must match the JSON members letter for letter. The table is static, so the returned
  // span stays valid after the call.
  static const Propriedade kPropriedades[] = {
      {"ID", &TValorRetorno::id_},
      {"chNFe", &TValorRetorno::chNFe_},
      {"dhRetorno", &TValorRetorno::dhRetorno_},
      {"nProt", &TValorRetorno::nProt_},
      {"cStat", &TValorRetorno::cStat_},
      {"xMotivo", &TValorRetorno::xMotivo_},
      {"xUrlDanfe", &TValorRetorno::xUrlDanfe_},
      {"nCFe", &TValorRetorno::nCFe_},
      {"nSerieSAT", &TValorRetorno::nSerieSAT_},
      {"Danfe", &TValorRetorno::danfe_},
      {"XmlCompactado", &TValorRetorno::xmlCompactado_},
  };
  return kPropriedades;
}

void JSonToObj(const std::string& valor, TValorRetorno& objeto) {
  LeitorResposta leitor;
  // Folding first also keeps malformed UTF-8 from the parser, which would refuse it. No
  // replacement is a quote or a backslash, so folding cannot end a string or start an escape.
  if (!nlohmann::json::sax_parse(ParaAscii(valor), &leitor))
    throw std::runtime_error("Resposta JSON inválida: " + leitor.erro);
  if (!leitor.raizObjeto) throw std::runtime_error("Invalid class typecast");
  // The record is touched only from here on, after both checks. When a name is repeated the last
  // usable value wins, and a later null does not erase an earlier text. Names without a property
  // are dropped.
  for (const auto& [nome, texto] : leitor.membros) {
    if (!texto || *texto == "null") continue;
    for (const auto& propriedade : TValorRetorno::Propriedades())
      if (nome == propriedade.nome) objeto.*propriedade.campo = *texto;
  }
}
