#include <gtest/gtest.h>

#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uDataHora.h"

TEST(DataHora, EncodesAndDecodesTheSystemsDayCount) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 2, 29), 45351.0);
  int a, m, d;
  DecodeDate(45351.75, a, m, d);
  EXPECT_EQ(a * 10000 + m * 100 + d, 20240229);
  EXPECT_THROW(EncodeDate(2023, 2, 29), std::invalid_argument);
  int h, n, s, ms;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
}

TEST(DataHora, FormatsWithBrazilianSeparatorsAndTokens) {
  const TDateTime t = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 4, 12);
  const struct { const char* formato; const char* esperado; } casos[] = {
      {"dd/mm/yyyy hh:nn:ss", "07/03/2026 09:05:04"},
      {"yyyymmdd", "20260307"},
      {"hhnnss", "090504"},
      {"d/m/yy", "7/3/26"},
      {"hh:mm", "09:05"},
      {"yyyy-mm-dd'T'hh:nn:ss.zzz", "2026-03-07T09:05:04.012"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormatDateTime(c.formato, t), c.esperado) << c.formato;
}

TEST(DataHora, IsoTextRoundTrip) {
  std::optional<TDateTime> t = IsoToDateTime("2026-12-15 18:45:54");
  ASSERT_TRUE(t);
  EXPECT_EQ(DateTimeToIso(*t), "2026-12-15 18:45:54");
  t = IsoToDateTime("2026-12-15");
  ASSERT_TRUE(t);
  EXPECT_EQ(DateTimeToIso(*t), "2026-12-15 00:00:00");
  for (const char* ruim : {"", "15/12/2026", "2026-13-01", "2026-12-15X10:00:00", "2026-12-1"})
    EXPECT_FALSE(IsoToDateTime(ruim)) << ruim;
}

// An NF-e's date-time names an instant through its offset, whatever the
// machine's zone.
TEST(DataHora, ADateTimeWithItsOffsetIsTheInstantItNames) {
  const struct {
    const char* texto;
    long long segundos;
  } casos[] = {
      {"2018-09-25T00:00:00-03:00", 1537844400},  // 03:00 UTC
      {"2018-09-25T03:00:00Z", 1537844400},
      {"2018-09-25T05:30:00+02:30", 1537844400},
      {"2019-11-20T00:00:00-02:00", 1574215200},
  };
  for (const auto& caso : casos) EXPECT_EQ(InstanteComFuso(caso.texto), caso.segundos) << caso.texto;
  for (const char* ruim : {"", "2018-09-25T00:00:00", "2018-09-25 00:00:00-03:00", "2018-09-25T00:00:00-3:00",
                           "2018-09-25T00:00:00-03:60", "2018-02-30T00:00:00-03:00", "2018-09-25T00:00:00-03:00x"})
    EXPECT_FALSE(InstanteComFuso(ruim)) << ruim;
}

TEST(DataHora, UnixSecondsFollowTheLocalZone) {
  // Tests run with TZ=America/Sao_Paulo (UTC-3 since 2019).
  EXPECT_EQ(DateTimeToIso(UnixToDateTime(1765824354)), "2025-12-15 15:45:54");
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1765824354)), 1765824354);
}

TEST(CodePage, ConvertsBetweenUtf8AndWindows1252) {
  const struct { const char* utf8; const char* ansi; } casos[] = {
      {"abc", "abc"},
      {"São Paulo", "S\xE3o Paulo"},
      {"€ “x” — ™", "\x80 \x93x\x94 \x97 \x99"},
      {"日本", "??"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  }
  EXPECT_EQ(AnsiToUtf8("S\xE3o \x80\x81"), "São €\xC2\x81");
  // Malformed UTF-8: each bad byte becomes "?", the rest survives.
  EXPECT_EQ(Utf8ToAnsi("a\xC3(b\xFF"), "a?(b?");
}

// The ERP's text: kept when it is UTF-8, read as Windows-1252 otherwise, so
// both spellings of one text come out the same.
TEST(CodePage, TextOfTheErpIsUtf8OrWindows1252) {
  const struct { const char* bytes; bool utf8; const char* texto; } casos[] = {
      {"", true, ""},
      {"PAO", true, "PAO"},
      {"VENDA DE PÃO E CAFÉ", true, "VENDA DE PÃO E CAFÉ"},
      {"VENDA DE P\xC3O E CAF\xC9", false, "VENDA DE PÃO E CAFÉ"},
      {"\xE9", false, "é"},                    // a lead byte at the end
      {"\xC3\xA9\xE9", false, "Ã©é"},           // one bad byte: the whole text is Windows-1252
      {"\xC0\x80", false, "À€"},                // an overlong form is not UTF-8
      {"\xED\xA0\x80", false, "í\xC2\xA0€"},    // nor is a surrogate
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Utf8Valido(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(TextoDoErp(c.bytes), c.texto) << c.bytes;
  }
}
