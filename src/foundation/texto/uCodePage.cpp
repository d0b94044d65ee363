/*
 * Converts text between UTF-8, Windows-1252 and UTF-16, with a Unicode code point as the step
 * between them. LeUtf8 is the single reader of UTF-8: it checks a character and moves the position
 * forward even on failure, so the loops that call it end on malformed input. Utf8ToAnsi,
 * Utf8ToUtf16 and Utf8Valido differ in what they do with its refusal: "?", U+FFFD or false.
 */
#include "foundation/texto/uCodePage.h"

#include <cstdint>

namespace {

// Unicode code points of the bytes 0x80..0x9F of Windows-1252; 0 where the
// code page defines nothing (those map to the C1 control of the same value).
constexpr char32_t kFaixa80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t CodigoDoByte(unsigned char b) {
  // Only 0x80..0x9F differ from Unicode: 0x80 becomes U+20AC, while 0xE9 is already U+00E9.
  if (b >= 0x80 && b <= 0x9F && kFaixa80[b - 0x80] != 0) return kFaixa80[b - 0x80];
  return b;
}

// The ranges choose the length: U+00E9 gives the two bytes C3 A9, U+20AC the three bytes E2 82 AC.
// Surrogates are not checked here, so callers must replace them first.
void AcrescentaUtf8(std::string& saida, char32_t c) {
  if (c < 0x80) {
    saida += static_cast<char>(c);
  } else if (c < 0x800) {
    saida += static_cast<char>(0xC0 | (c >> 6));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    saida += static_cast<char>(0xE0 | (c >> 12));
    saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    saida += static_cast<char>(0xF0 | (c >> 18));
    saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads one UTF-8 character at `pos`; returns false for a malformed one and
// leaves `pos` past its first byte.
bool LeUtf8(const std::string& texto, size_t& pos, char32_t& c) {
  // The caller guarantees that `pos` is inside the text. The first byte tells how many
  // continuation bytes follow.
  const auto b0 = static_cast<unsigned char>(texto[pos]);
  int extra = 0;
  if (b0 < 0x80) {
    c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F; extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F; extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07; extra = 3;
  } else {
    // A continuation byte, or 0xF8 and above, cannot start a character.
    ++pos;
    return false;
  }
  for (int i = 1; i <= extra; ++i) {
    // A sequence cut short moves past its first byte only, so a valid character right after it is
    // still read.
    if (pos + i >= texto.size()) { ++pos; return false; }
    const auto b = static_cast<unsigned char>(texto[pos + i]);
    if ((b & 0xC0) != 0x80) { ++pos; return false; }
    c = (c << 6) | (b & 0x3F);
  }
  // Smallest code point for each length, indexed by `extra`. It refuses overlong forms: C0 80
  // decodes to 0, below the 0x80 that two bytes require. Surrogates and values above 0x10FFFF are
  // refused as well.
  const char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
  if (c < minimo[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += extra + 1;
  return true;
}

int ByteDoCodigo(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kFaixa80[i] == c) return 0x80 + i;
    // The undefined positions take the control of the same number, so AnsiToUtf8 followed by
    // Utf8ToAnsi gives back the same bytes.
    if (kFaixa80[i] == 0 && c == static_cast<char32_t>(0x80 + i)) return 0x80 + i;
  }
  return -1;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size());
  size_t pos = 0;
  while (pos < texto.size()) {
    char32_t c = 0;
    if (!LeUtf8(texto, pos, c)) {
      // LeUtf8 has already moved `pos`, so the loop goes on with the next byte.
      saida += '?';
      continue;
    }
    const int b = ByteDoCodigo(c);
    saida += b < 0 ? '?' : static_cast<char>(b);
  }
  return saida;
}

std::string AnsiToUtf8(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size() * 2);
  for (unsigned char b : texto) AcrescentaUtf8(saida, CodigoDoByte(b));
  return saida;
}

bool Utf8Valido(const std::string& texto) {
  size_t pos = 0;
  char32_t c = 0;
  while (pos < texto.size())
    if (!LeUtf8(texto, pos, c)) return false;
  return true;
}

// Plain ASCII reads the same either way. An accented Windows-1252 letter such as 0xE9 before an
// ASCII letter is not valid UTF-8, which sends the whole text to the conversion.
std::string TextoDoErp(const std::string& bytes) { return Utf8Valido(bytes) ? bytes : AnsiToUtf8(bytes); }

std::u16string Utf8ToUtf16(const std::string& texto) {
  std::u16string saida;
  saida.reserve(texto.size());
  size_t pos = 0;
  while (pos < texto.size()) {
    char32_t c = 0;
    if (!LeUtf8(texto, pos, c)) c = 0xFFFD;
    if (c >= 0x10000) {
      // Above 0xFFFF the character takes two units: U+1F600 leaves 0xF600, whose upper bits give
      // 0xD83D and lower ten bits 0xDE00.
      c -= 0x10000;
      saida += static_cast<char16_t>(0xD800 + (c >> 10));
      saida += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      saida += static_cast<char16_t>(c);
    }
  }
  return saida;
}

std::string Utf16ToUtf8(const std::u16string& texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    char32_t c = texto[i];
    const bool alto = c >= 0xD800 && c <= 0xDBFF;
    // A high surrogate joins the low one after it, and the index moves past both; the bounds test
    // keeps a high one at the end from reading further.
    if (alto && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 && texto[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (texto[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    AcrescentaUtf8(saida, c);
  }
  return saida;
}
