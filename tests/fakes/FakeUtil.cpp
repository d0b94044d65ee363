/*
 * Turns values into the text and byte forms the simulated services exchange: Base64 both ways,
 * gzip, a local date-time with its UTC offset, and escaped XML elements. The functions keep no
 * state and return new strings, so they chain freely, as in Base64(Gzip(x)). Failures in decoding
 * or compression surface as std::runtime_error.
 */
#include "FakeUtil.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <ctime>
#include <stdexcept>

namespace tezmo::fakes {

std::string Base64(const std::string& dados) {
  // Four characters per started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes reserve 9, and n comes back as 8.
  std::string saida(4 * ((dados.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                reinterpret_cast<const unsigned char*>(dados.data()), static_cast<int>(dados.size()));
  saida.resize(n);
  return saida;
}

std::string DeBase64(const std::string& texto) {
  std::string limpo;
  for (char c : texto)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') limpo += c;
  std::string saida(3 * limpo.size() / 4 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
  if (n < 0) throw std::runtime_error("Base64 inválido");
  size_t tamanho = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes, so each trailing '=' takes one off:
  // "TQ==" yields 3, less 2, leaving 1 byte.
  for (size_t i = limpo.size(); i > 0 && limpo[i - 1] == '='; --i) --tamanho;
  saida.resize(tamanho);
  return saida;
}

std::string Gzip(const std::string& dados) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of zlib ones.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string saida(deflateBound(&z, dados.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  // The whole input goes in one call, so anything but Z_STREAM_END means an incomplete stream.
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  saida.resize(z.total_out);
  return saida;
}

std::string DataHoraSefaz(int segundos) {
  const std::time_t t = std::time(nullptr) + segundos;
  std::tm local{};
  localtime_r(&t, &local);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S", &local);
  const long desvio = local.tm_gmtoff / 60;
  char zona[32];
  // The sign is written apart from the absolute values: -180 minutes gives "-03:00", and -30 keeps
  // its minus as "-00:30".
  std::snprintf(zona, sizeof zona, "%c%02ld:%02ld", desvio < 0 ? '-' : '+', std::labs(desvio) / 60,
                std::labs(desvio) % 60);
  return std::string(texto) + zona;
}

std::string EscapaXml(const std::string& texto) {
  std::string r;
  for (char c : texto) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

std::string Tag(const std::string& nome, const std::string& valor) {
  return "<" + nome + ">" + EscapaXml(valor) + "</" + nome + ">";
}

}  // namespace tezmo::fakes
