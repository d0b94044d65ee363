#pragma once
// The bytes of a PDF file: numbered objects, compressed streams, the
// cross-reference table and trailer. Numbers are written in fixed point
// (at most three decimals), which is all a page in points needs and far
// cheaper than printf.

#include <string>
#include <string_view>
#include <vector>

namespace relatorio {

// Text with the writers of PDF's tokens.
class TTextoPdf {
 public:
  TTextoPdf& operator<<(std::string_view t) {
    texto_ += t;
    return *this;
  }
  TTextoPdf& operator<<(char c) {
    texto_ += c;
    return *this;
  }
  // A number rounded to three decimals, without trailing zeros.
  TTextoPdf& Num(double valor);
  TTextoPdf& Int(long long valor);
  // Four hex digits (a glyph number of a two-byte string).
  TTextoPdf& Hex4(unsigned valor);
  // A text string: UTF-16 with its byte order mark, in hex.
  TTextoPdf& TextoUnicode(std::u16string_view texto);
  const std::string& Texto() const { return texto_; }
  void Limpa() { texto_.clear(); }

 private:
  std::string texto_;
};

class TArquivoPdf {
 public:
  TArquivoPdf();
  // A new object number; its object is written later (any order).
  int Reserva() {
    deslocamentos_.push_back(0);
    return static_cast<int>(deslocamentos_.size());
  }
  // `n 0 obj <dicionario> endobj`.
  void Objeto(int numero, std::string_view dicionario);
  // A deflated stream: `dicionario` holds the entries besides Length and
  // Filter. The fastest level: the file comes out some 5% larger than at
  // the default level, for half the cost.
  void Fluxo(int numero, std::string_view dicionario, std::string_view dados);
  // The cross-reference table and trailer; the file's bytes.
  const std::string& Conclui(int catalogo, int informacao);

 private:
  void Inicia(int numero);
  std::string bytes_;
  std::vector<size_t> deslocamentos_;
};

}  // namespace relatorio
