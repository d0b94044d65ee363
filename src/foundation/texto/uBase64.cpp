/*
 * Turns bytes into Base64 text and back. Both encoders compute the exact size of the result first,
 * then let CodificaBloco write into it through a moving pointer, so the size formulas and the
 * characters written must agree. Decoding uses a reverse table built at compile time from the same
 * alphabet.
 */
#include "foundation/texto/uBase64.h"

#include <algorithm>
#include <array>

namespace {

constexpr char kAlfabeto[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, -1 for the bytes outside it.
constexpr std::array<int, 256> TabelaValores() {
  std::array<int, 256> valores{};
  for (int& v : valores) v = -1;
  for (int i = 0; i < 64; ++i) valores[static_cast<unsigned char>(kAlfabeto[i])] = i;
  return valores;
}

constexpr std::array<int, 256> kValores = TabelaValores();

// Writes the Base64 of `tamanho` bytes at `saida`, which has room for
// (tamanho + 2) / 3 * 4 characters.
char* CodificaBloco(const unsigned char* bytes, size_t tamanho, char* saida) {
  size_t i = 0;
  for (; i + 3 <= tamanho; i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E and gives "TWFu".
    const unsigned grupo = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    *saida++ = kAlfabeto[grupo >> 18 & 63];
    *saida++ = kAlfabeto[grupo >> 12 & 63];
    *saida++ = kAlfabeto[grupo >> 6 & 63];
    *saida++ = kAlfabeto[grupo & 63];
  }
  const size_t resto = tamanho - i;
  if (resto > 0) {
    // One or two bytes are left; the missing low bits are zero and "=" fills the group: "M" gives
    // "TQ==", "Ma" gives "TWE=".
    unsigned grupo = bytes[i] << 16;
    if (resto == 2) grupo |= bytes[i + 1] << 8;
    *saida++ = kAlfabeto[grupo >> 18 & 63];
    *saida++ = kAlfabeto[grupo >> 12 & 63];
    *saida++ = resto == 2 ? kAlfabeto[grupo >> 6 & 63] : '=';
    *saida++ = '=';
  }
  return saida;
}

}  // namespace

// The text is sized once and written in place: attachments of tens of
// kilobytes are encoded for every mail.
std::string EncodeBase64(const std::string& bytes) {
  std::string texto((bytes.size() + 2) / 3 * 4, '\0');
  CodificaBloco(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), texto.data());
  return texto;
}

std::string EncodeBase64EmLinhas(const std::string& bytes, size_t colunas) {
  if (colunas < 4) colunas = 4;
  // A line holds whole groups of three bytes (76 columns take 57), so padding can appear only in
  // the last line. The minimum of 4 columns above keeps this from being zero, which would divide
  // by zero and stall the loop.
  const size_t bytesPorLinha = colunas / 4 * 3;
  const size_t linhas = bytes.empty() ? 0 : (bytes.size() + bytesPorLinha - 1) / bytesPorLinha;
  // The breaks go between lines: 100 bytes at 76 columns make 136 characters in 2 lines, so 138 in
  // all.
  std::string texto((bytes.size() + 2) / 3 * 4 + (linhas > 0 ? (linhas - 1) * 2 : 0), '\0');
  const auto* origem = reinterpret_cast<const unsigned char*>(bytes.data());
  char* saida = texto.data();
  for (size_t inicio = 0; inicio < bytes.size(); inicio += bytesPorLinha) {
    if (inicio > 0) {
      *saida++ = '\r';
      *saida++ = '\n';
    }
    saida = CodificaBloco(origem + inicio, std::min(bytesPorLinha, bytes.size() - inicio), saida);
  }
  return texto;
}

std::string DecodeBase64(const std::string& texto) {
  std::string bytes;
  bytes.reserve(texto.size() / 4 * 3);
  unsigned acumulado = 0;
  int bits = 0;
  for (const char c : texto) {
    const int valor = kValores[static_cast<unsigned char>(c)];
    if (valor < 0) continue;
    // At most 6 bits wait from before, so 24 are ample; the mask discards those already written
    // out.
    acumulado = (acumulado << 6 | static_cast<unsigned>(valor)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      // For "TWFu", the second character brings the count to 12: one byte goes out and 4 bits wait
      // for the next character.
      bits -= 8;
      bytes += static_cast<char>(acumulado >> bits & 0xFF);
    }
  }
  return bytes;
}
