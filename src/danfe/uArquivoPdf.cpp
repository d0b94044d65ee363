/*
 * Assembles a PDF in memory as one growing byte string. Object numbers are reserved first, objects
 * are then appended in whatever order suits the caller, and the position of each is noted as it
 * starts. Conclui turns those positions into the cross-reference table, so it comes last and once,
 * after every reserved object has been written. The token writers above it append to a separate
 * text buffer that can serve as an object's contents.
 */
#include "danfe/uArquivoPdf.h"

#include <libdeflate.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "foundation/texto/uLiberaCom.h"

namespace relatorio {

TTextoPdf& TTextoPdf::Num(double valor) {
  // Rounding to whole thousandths first leaves integer work only: -1.25 becomes -1250, then a
  // sign, 1 and the fraction 250, written "-1.25". A value such as -0.0004 rounds to 0 and gets no
  // sign.
  long long milesimos = std::llround(valor * 1000.0);
  if (milesimos < 0) {
    texto_ += '-';
    milesimos = -milesimos;
  }
  Int(milesimos / 1000);
  int fracao = static_cast<int>(milesimos % 1000);
  if (fracao != 0) {
    char digitos[4] = {static_cast<char>('0' + fracao / 100), static_cast<char>('0' + fracao / 10 % 10),
                       static_cast<char>('0' + fracao % 10), 0};
    // Trailing zeros are dropped; the loop stops because a non-zero fraction has a non-zero digit.
    int n = 3;
    while (digitos[n - 1] == '0') --n;
    texto_ += '.';
    texto_.append(digitos, static_cast<size_t>(n));
  }
  return *this;
}

TTextoPdf& TTextoPdf::Int(long long valor) {
  char digitos[24];
  int n = 0;
  const bool negativo = valor < 0;
  // Negating as unsigned also works for the smallest long long, which has no positive counterpart.
  unsigned long long resto = negativo ? 0ull - static_cast<unsigned long long>(valor) : static_cast<unsigned long long>(valor);
  do {
    digitos[n++] = static_cast<char>('0' + resto % 10);
    resto /= 10;
  } while (resto != 0);
  if (negativo) texto_ += '-';
  while (n > 0) texto_ += digitos[--n];
  return *this;
}

TTextoPdf& TTextoPdf::Hex4(unsigned valor) {
  static const char kHex[] = "0123456789ABCDEF";
  // Only the low 16 bits are written.
  const char digitos[4] = {kHex[valor >> 12 & 0xf], kHex[valor >> 8 & 0xf], kHex[valor >> 4 & 0xf], kHex[valor & 0xf]};
  texto_.append(digitos, 4);
  return *this;
}

TTextoPdf& TTextoPdf::TextoUnicode(std::u16string_view texto) {
  texto_ += "<FEFF";
  // Goes by UTF-16 units, so a character outside the basic plane comes out as its two surrogates.
  for (char16_t c : texto) Hex4(c);
  texto_ += '>';
  return *this;
}

namespace {

// zlib-format deflate of `dados`.
std::string Comprime(std::string_view dados) {
  // One compressor per thread, kept: making one costs more than a page.
  thread_local std::unique_ptr<libdeflate_compressor, TLiberaCom<libdeflate_free_compressor>> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw std::runtime_error("Falha ao gravar o PDF: sem memória para a compressão");
  std::string saida(libdeflate_zlib_compress_bound(compressor.get(), dados.size()), '\0');
  const size_t tamanho =
      libdeflate_zlib_compress(compressor.get(), dados.data(), dados.size(), saida.data(), saida.size());
  // Zero means the result did not fit, which the bound used for the buffer should rule out.
  if (tamanho == 0) throw std::runtime_error("Falha ao gravar o PDF: compressão");
  saida.resize(tamanho);
  return saida;
}

}  // namespace

// The header also makes each object's position greater than zero, which lets 0 stand for
// "reserved, not written".
TArquivoPdf::TArquivoPdf() { bytes_ = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"; }

void TArquivoPdf::Inicia(int numero) {
  // Numbers start at 1. With at(), zero or an unreserved number throws before anything is
  // appended.
  deslocamentos_.at(static_cast<size_t>(numero - 1)) = bytes_.size();
  bytes_ += std::to_string(numero);
  bytes_ += " 0 obj\n";
}

void TArquivoPdf::Objeto(int numero, std::string_view dicionario) {
  Inicia(numero);
  bytes_ += dicionario;
  bytes_ += "\nendobj\n";
}

void TArquivoPdf::Fluxo(int numero, std::string_view dicionario, std::string_view dados) {
  // Compressed before the object is opened, so a failure leaves no half-written object behind.
  // Length needs the compressed size as well.
  const std::string comprimidos = Comprime(dados);
  Inicia(numero);
  bytes_ += "<<";
  bytes_ += dicionario;
  bytes_ += "/Filter/FlateDecode/Length ";
  bytes_ += std::to_string(comprimidos.size());
  bytes_ += ">>\nstream\n";
  bytes_ += comprimidos;
  bytes_ += "\nendstream\nendobj\n";
}

const std::string& TArquivoPdf::Conclui(int catalogo, int informacao) {
  const size_t xref = bytes_.size();
  // The count includes the free entry 0: three objects give "0 4", and Size 4 in the trailer.
  bytes_ += "xref\n0 " + std::to_string(deslocamentos_.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t deslocamento : deslocamentos_) {
    if (deslocamento == 0) throw std::logic_error("PDF: objeto reservado e não escrito");
    char linha[32];
    // Each entry must take exactly 20 bytes, including the space before the line feed, since
    // readers find entries by multiplication.
    std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", deslocamento);
    bytes_ += linha;
  }
  bytes_ += "trailer\n<</Size " + std::to_string(deslocamentos_.size() + 1) + "/Root " + std::to_string(catalogo) +
            " 0 R/Info " + std::to_string(informacao) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return bytes_;
}

}  // namespace relatorio
