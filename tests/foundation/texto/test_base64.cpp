/*
 * Checks Base64 in both directions: fixed pairs pin the exact text, and round trips cover the byte
 * values and the lengths that need padding. Decoding is held to be lenient, passing over line
 * breaks, blanks and stray characters, whereas encoding must give one unbroken line. The wrapped
 * encoder is compared with that one-line text cut by hand, so it depends on the plain encoder
 * being right.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/texto/uBase64.h"

namespace {

TEST(Base64, KnownVectorsBothWays) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> casos[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, texto] : casos) {
    EXPECT_EQ(EncodeBase64(bytes), texto);
    EXPECT_EQ(DecodeBase64(texto), bytes);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Divided by 3, these lengths leave 1, 2, 0 and 1 bytes, so each padding case occurs; only 256
  // takes in the last byte value.
  for (size_t tamanho : {253u, 254u, 255u, 256u}) {
    const std::string parte = bytes.substr(0, tamanho);
    const std::string texto = EncodeBase64(parte);
    EXPECT_EQ(texto.find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(DecodeBase64(texto), parte);
  }
  // The bits 11111011 11111111 split into 62, 63 and 60, which are "+", "/" and "8": the two
  // symbols that URL variants replace.
  EXPECT_EQ(EncodeBase64("\xFB\xFF"), "+/8=");
}

TEST(Base64, CharactersOutsideTheAlphabetAreSkipped) {
  const std::string umaLinha = EncodeBase64(std::string(200, '\x7A') + "fim");
  std::string quebrado;
  // 203 bytes make 272 characters, hence three lines of 76 and one of 44, each ended by CR LF, the
  // last included.
  for (size_t i = 0; i < umaLinha.size(); i += 76) quebrado += umaLinha.substr(i, 76) + "\r\n";
  EXPECT_EQ(DecodeBase64(quebrado), DecodeBase64(umaLinha));
  EXPECT_EQ(DecodeBase64(" Zm9v\tYmFy\n"), "foobar");
  // Missing padding, or a pad in the middle, change nothing.
  EXPECT_EQ(DecodeBase64("Zm8"), "fo");
  EXPECT_EQ(DecodeBase64("Zm=9v"), "foo");
  // A single character carries no whole byte.
  EXPECT_EQ(DecodeBase64("Zm9vY"), "foo");
  EXPECT_EQ(DecodeBase64("***"), "");
}

}  // namespace

// MIME's lines: the one-line text cut every 76 characters, joined by CR LF,
// for every length around the line's 57 bytes.
TEST(Base64, LinesAreTheOneLineTextCutAtTheWidth) {
  std::string bytes;
  // As 7 and 256 share no factor, the first 256 bytes all differ, and a misplaced cut cannot go
  // unseen.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7 % 256);
  for (size_t tamanho = 0; tamanho <= bytes.size(); ++tamanho) {
    SCOPED_TRACE(tamanho);
    const std::string umaLinha = EncodeBase64(bytes.substr(0, tamanho));
    std::string esperado;
    // The break goes before each line but the first, so none trails: 57 bytes give 76 characters
    // and no break, 58 give 80 and one. No bytes give empty text.
    for (size_t i = 0; i < umaLinha.size(); i += 76) esperado += (i > 0 ? "\r\n" : "") + umaLinha.substr(i, 76);
    EXPECT_EQ(EncodeBase64EmLinhas(bytes.substr(0, tamanho), 76), esperado);
  }
}
