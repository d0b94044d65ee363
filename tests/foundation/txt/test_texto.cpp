// The text cleaning and formatting routines of the TXT framework.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "foundation/texto/uDataHora.h"
#include "foundation/txt/uTxtFramework.h"

namespace {

// Sets the process time zone for one test and puts the old one back.
class ZonaDoProcesso {
 public:
  explicit ZonaDoProcesso(const char* zona) {
    if (const char* atual = std::getenv("TZ")) anterior_ = atual;
    setenv("TZ", zona, 1);
    tzset();
  }
  ~ZonaDoProcesso() {
    if (anterior_)
      setenv("TZ", anterior_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> anterior_;
};

}  // namespace

TEST(LimpaCaracterInvalido, AllowedSetHas91Characters) {
  EXPECT_EQ(sASCIIvalido.size(), 91u);
  for (char c : std::string("'^`~")) EXPECT_EQ(sASCIIvalido.find(c), std::string::npos) << c;
  EXPECT_EQ(sASCIIvalido.front(), ' ');
  EXPECT_EQ(sASCIIvalido.back(), '}');
}

TEST(LimpaCaracterInvalido, FoldsAccentsAndDropsWhatIsNotAllowed) {
  const struct {
    const char* texto;
    const char* esperado;
  } casos[] = {
      {" Ação & Cia ", "Acao e Cia"},
      {"D'Ávila", "D\"Avila"},
      {"a\tb\r\nc", "a b  c"},
      {"50€", "50"},
      {"Nº 10", "No 10"},
      {"^~`", ""},
      {"Bebê", "Bebe"},
      {"ÀÁÂÃÄ ÇÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ", "AAAAA CEEEE IIII N OOOOO UUUU"},
      {"àáâãä çèéêë ìíîï ñ òóôõö ùúûü", "aaaaa ceeee iiii n ooooo uuuu"},
      {"Åx Ýy ÿz ªw", "x  y  z  w"},  // letters without a row become blanks
      {"a😀b", "a  b"},               // outside the BMP: two units, two blanks
      {"a\xFF-b", "a -b"},            // a malformed UTF-8 byte is one character
      {"", ""},
      {"   ", ""},
      {"{Teste|100%}", "{Teste|100%}"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(LimpaCaracterInvalido(c.texto, "", false), c.esperado) << c.texto;
}

TEST(LimpaCaracterInvalido, RepairsUtf8ReadAsWindows1252) {
  const struct {
    const char* texto;
    const char* esperado;
  } casos[] = {
      {"Cal\u00C3\u00A7ada", "Calcada"},      // ç
      {"S\u00C3\u00A3o Paulo", "Sao Paulo"},  // ã
      {"J\u00C3\u00BAlio", "Julio"},          // ú
      {"\u00C3\u2030poca", "Epoca"},          // É (0x89 reads as U+2030)
      {"Caf\u00C3\u00A9", "CafA"},            // é has no pair: "A" and a blank
      {"Caf\u00C3\u00A9 X", "CafA  X"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(LimpaCaracterInvalido(c.texto, "", false), c.esperado) << c.texto;
}

TEST(LimpaCaracterInvalido, XmlFlagKeepsAndEscapesTheAmpersand) {
  const struct {
    const char* texto;
    const char* esperado;
  } casos[] = {
      {"A & B", "A &amp; B"},
      {"A&B", "A&B"},
      {" & & ", "&amp; &"},
      {"A & B & C", "A &amp; B &amp; C"},
      {"D'Ávila & Filhos", "D\"Avila &amp; Filhos"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(LimpaCaracterInvalido(c.texto, "", true), c.esperado) << c.texto;
}

TEST(LimpaCaracterInvalido, ExtraCharactersAreAllowedUnlessTheTableReplacesThem) {
  EXPECT_EQ(LimpaCaracterInvalido("10° ~x", "°~", false), "10° ~x");
  EXPECT_EQ(LimpaCaracterInvalido("Ação", "ç", false), "Acao");
  EXPECT_EQ(LimpaCaracterInvalido("a😀b", "😀", false), "a😀b");
}

// Text made only of ASCII takes a shorter road; it must clean every
// character as the road of any other text does. A final "é" (cleaned to "e")
// sends the same text down the other road.
TEST(LimpaCaracterInvalido, AsciiTextIsCleanedAsAnyOtherText) {
  for (const bool formatoXML : {false, true}) {
    for (const char* extras : {"", "~^", "°~"}) {
      for (int c = 0; c < 0x80; ++c) {
        for (const std::string& texto :
             {"a" + std::string(1, static_cast<char>(c)) + "b", std::string(1, static_cast<char>(c)) + " & x"}) {
          EXPECT_EQ(LimpaCaracterInvalido(texto, extras, formatoXML) + "e",
                    LimpaCaracterInvalido(texto + "\u00e9", extras, formatoXML))
              << "character " << c << ", extras \"" << extras << "\", XML " << formatoXML;
        }
      }
    }
  }
}

TEST(TimeZone, GivesTheRealOffsetOfTheInstant) {
  const struct {
    const char* zona;
    int ano, mes, dia;
    const char* esperado;
  } casos[] = {
      {"America/Sao_Paulo", 2026, 1, 15, "-03:00"},
      {"America/Sao_Paulo", 2018, 1, 15, "-02:00"},  // daylight saving time, as it was then
      {"America/Manaus", 2026, 6, 1, "-04:00"},
      {"America/Noronha", 2026, 6, 1, "-02:00"},
      {"UTC", 2026, 6, 1, "+00:00"},
      {"Europe/Berlin", 2026, 1, 15, "+01:00"},
      {"Europe/Berlin", 2026, 7, 15, "+02:00"},
      {"Asia/Kolkata", 2026, 1, 15, "+05:30"},
      {"America/St_Johns", 2026, 1, 15, "-03:30"},
  };
  for (const auto& c : casos) {
    ZonaDoProcesso fuso(c.zona);
    EXPECT_EQ(TimeZone(EncodeDate(c.ano, c.mes, c.dia) + EncodeTime(12, 0, 0)), c.esperado)
        << c.zona << " " << c.ano << "-" << c.mes;
  }
}

TEST(TimeZone, NowInBrazilIsThreeHoursBehind) {
  {
    ZonaDoProcesso fuso("America/Sao_Paulo");
    EXPECT_EQ(TimeZone(), "-03:00");
  }
  ZonaDoProcesso fuso("Asia/Tokyo");
  EXPECT_EQ(TimeZone(), "+09:00");
}

TEST(AmdPData, TurnsIsoDatesIntoBrazilianOnes) {
  const struct {
    const char* data;
    const char* esperado;
  } casos[] = {
      {"2021-12-31", "31/12/2021"},
      {"2026-03-07T10:20:30-03:00", "07/03/2026"},
      {"2022-05", "/05/2022"},
      {"", ""},
      {"   ", ""},
      {"\t\r\n", ""},
      {"20211231", "/23/2021"},  // taken by position, unchecked
  };
  for (const auto& c : casos) EXPECT_EQ(AmdPData(c.data), c.esperado) << c.data;
}

TEST(Modulo11, ComputesTheCheckDigit) {
  const struct {
    const char* valor;
    int base;
    const char* semResto;
    const char* comResto;
  } casos[] = {
      {"", 9, "0", "0"},
      {"6", 9, "0", "0"},  // sum 12, remainder 1
      {"5", 9, "1", "10"},
      {"12", 9, "4", "7"},
      {"123456789", 9, "7", "4"},
      {"11", 2, "7", "4"},  // base below 3: every weight is 2
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Modulo11(c.valor, c.base, false), c.semResto) << c.valor;
    EXPECT_EQ(Modulo11(c.valor, c.base, true), c.comResto) << c.valor;
  }
}

TEST(Modulo11, GivesTheLastDigitOfAccessKeys) {
  // Keys made up for the test, their check digits worked out by hand.
  for (const std::string chave : {
           "35261212345678000195550010000000051000395950",  // remainder 0
           "35261212345678000195550010000000041000316760",  // remainder 1
           "35261212345678000195550010000000011000079197",
           "41261211111111000111550020000120012000079195",
           "35261212345678000195550010000000031000237579",
           "35261212345678000195550010000000101000791902",
       }) {
    EXPECT_EQ(Modulo11(chave.substr(0, 43), 9, false), chave.substr(43)) << chave;
  }
}

TEST(Modulo11, RejectsWhatIsNotADigit) {
  const struct {
    const char* valor;
    const char* mensagem;
  } casos[] = {
      {"12a4", "'a' is not a valid integer value"},
      {"12 4", "' ' is not a valid integer value"},
      {"1ç", "'ç' is not a valid integer value"},
      {"-1", "'-' is not a valid integer value"},
  };
  for (const auto& c : casos) {
    try {
      Modulo11(c.valor, 9, false);
      ADD_FAILURE() << c.valor << " was accepted";
    } catch (const std::invalid_argument& erro) {
      EXPECT_STREQ(erro.what(), c.mensagem);
    }
  }
}

TEST(FormataCampo, PadsOrCutsToTheWidth) {
  const struct {
    const char* texto;
    int tamanho;
    const char* alinhamento;
    char16_t enchimento;
    const char* esperado;
  } casos[] = {
      {"123", 6, "D", u'0', "000123"},
      {"123", 6, "E", u'\0', "123   "},
      {"123", 6, "e", u'0', "000123"},  // only an upper-case "E" pads on the right
      {"1234567", 5, "D", u'0', "12345"},
      {"1234567", 5, "E", u'0', "12345"},
      {"123", 0, "D", u'0', ""},
      {"123", -2, "E", u'0', ""},
      {"Ação", 6, "E", u'.', "Ação.."},  // characters, not bytes
      {"", 3, "D", u'*', "***"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormataCampo(c.texto, c.tamanho, c.alinhamento, c.enchimento), c.esperado)
        << c.texto << " " << c.tamanho << " " << c.alinhamento;
}

TEST(VerificaTamanho, PadsOrCutsOneLine) {
  const struct {
    const char* entrada;
    const char* tipo;
    int tamanho;
    const char* esperado;
  } casos[] = {
      {"ABC", "N", 5, "00ABC"},   {"ABC", "A", 5, "ABC  "}, {"ABCDEF", "A", 4, "ABCD"},
      {"ABCDEF", "N", 4, "ABCD"}, {"ABC", "A", 3, "ABC"},   {"ABC", "A", 0, ""},
      {"ABC", "N", -1, ""},       {"é", "A", 3, "é  "},
  };
  for (const auto& c : casos)
    EXPECT_EQ(VerificaTamanho(c.entrada, c.tipo, c.tamanho), c.esperado)
        << c.entrada << " " << c.tipo << " " << c.tamanho;
}

TEST(FormataTexto, WrapsIntoLinesOfExactlyTheColumnWidth) {
  const struct {
    const char* texto;
    int coluna;
    const char* esperado;
  } casos[] = {
      {"aaaa bbbb cccc dddd", 10, "aaaa bbbb cccc dddd "},
      {"aaaa bbbbbb cc", 10, "aaaa      bbbbbb cc "},
      {"curto", 10, "curto     "},
      {"   ", 5, "     "},  // only blanks: one line of blanks
      {"", 10, ""},
      {"texto", 0, ""},
      {"texto", -3, ""},
      {"abcdefghijkl mn", 5, "abcdefghijkl   mn   "},  // a longer word is cut at the column
      {"ação é bom", 5, "ação é    bom  "},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormataTexto(c.texto, c.coluna), c.esperado) << c.texto << " / " << c.coluna;
}

TEST(FormataTexto, KeepsEveryLineAtTheWidthForADanfeColumn) {
  const std::string texto =
      "PARAFUSO SEXTAVADO ACO INOX 304 M8 X 40MM ROSCA TOTAL CAIXA COM 100 UNIDADES "
      "REFERENCIA FABRICANTE 1234567890123456789012345678901234567890123456789";
  const std::string resultado = FormataTexto(texto, 41);
  ASSERT_EQ(resultado.size() % 41, 0u);
  std::string semBrancos, originalSemBrancos;
  for (char c : resultado)
    if (c != ' ') semBrancos += c;
  for (char c : texto)
    if (c != ' ') originalSemBrancos += c;
  EXPECT_EQ(semBrancos, originalSemBrancos);  // nothing but blanks at the cuts is lost
  // The cut comes when the line is full, so a word that ends exactly at the
  // column moves to the next line.
  EXPECT_EQ(resultado.substr(0, 41), "PARAFUSO SEXTAVADO ACO INOX 304 M8 X     ");
}
