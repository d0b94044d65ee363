#include "foundation/texto/uBase64.h"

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

}  // namespace

std::string EncodeBase64(const std::string& bytes) {
  std::string texto;
  texto.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned grupo = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    texto += kAlfabeto[grupo >> 18 & 63];
    texto += kAlfabeto[grupo >> 12 & 63];
    texto += kAlfabeto[grupo >> 6 & 63];
    texto += kAlfabeto[grupo & 63];
  }
  const size_t resto = bytes.size() - i;
  if (resto > 0) {
    unsigned grupo = static_cast<unsigned char>(bytes[i]) << 16;
    if (resto == 2) grupo |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    texto += kAlfabeto[grupo >> 18 & 63];
    texto += kAlfabeto[grupo >> 12 & 63];
    texto += resto == 2 ? kAlfabeto[grupo >> 6 & 63] : '=';
    texto += '=';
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
    acumulado = (acumulado << 6 | static_cast<unsigned>(valor)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(acumulado >> bits & 0xFF);
    }
  }
  return bytes;
}
