/*
 * Pins down how the text helpers treat letter case, digits and replacement, using literal inputs
 * and no state shared between tests. Case folding touches only ASCII letters, while searches
 * accept their match in any letter case. The tables stream the input text into each failure
 * message, because one loop line checks all their rows.
 */
#include <gtest/gtest.h>

#include "foundation/texto/uTexto.h"

TEST(TextoCaixa, CaseIsAsciiOnlyAndComparisonsIgnoreIt) {
  EXPECT_EQ(Maiusculas("ação Nfe-1"), "AçãO NFE-1");  // accented letters stay as they are
  EXPECT_EQ(Minusculas("AÇÃO NFe"), "aÇÃo nfe");
  EXPECT_TRUE(IguaisSemCaixa("Id_NfCapa", "ID_NFCAPA"));
  EXPECT_TRUE(IguaisSemCaixa("", ""));
  EXPECT_FALSE(IguaisSemCaixa("CNPJ", "CNPJ "));
  // Positions count from zero: the characters {"xml":" fill 0 to 7, so the first @ is at 8.
  EXPECT_TRUE(TemNaPosicaoSemCaixa("{\"xml\":\"@XML_NFE@\"}", 8, "@xml_nfe@"));
  EXPECT_FALSE(TemNaPosicaoSemCaixa("@XML", 1, "XML_"));  // runs past the end
  EXPECT_FALSE(TemNaPosicaoSemCaixa("abc", 0, ""));
  EXPECT_FALSE(TemNaPosicaoSemCaixa("abc", 9, "a"));
}

TEST(TextoCaixa, DigitsOnly) {
  EXPECT_TRUE(SoDigitos("00012345"));
  for (const char* texto : {"", "12a", "-12", " 12", "1.2"}) EXPECT_FALSE(SoDigitos(texto)) << texto;
}

TEST(TextoCaixa, TheNumberOfDigitsOnly) {
  const struct {
    const char* texto;
    // An empty optional means the text is refused. Nine digits pass and ten do not, even when the
    // value would fit a 32-bit int, as 1000000000 does.
    std::optional<int> numero;
  } casos[] = {
      {"35", 35},        {"035", 35},    {"0", 0},        {"999999999", 999999999},
      {"1000000000", {}}, {"", {}},       {"-1", {}},      {" 2", {}},
      {"2 ", {}},        {"1.0", {}},    {"abc", {}},
  };
  for (const auto& caso : casos) EXPECT_EQ(NumeroDosDigitos(caso.texto), caso.numero) << caso.texto;
}

TEST(TextoCaixa, ReplacementIgnoresCaseAndDoesNotOverlap) {
  struct Caso {
    const char *texto, *procurado, *novo;
    // True replaces each match with novo; false keeps the match in its own letter case and puts
    // novo right after it.
    bool substitui;
    const char* esperado;
  };
  for (const Caso& c : std::initializer_list<Caso>{
           {"NFe35nfe12NFE", "NFe", "", true, "3512"},
           {"<ICMS/><det><icms/>", "<icms/>", "", true, "<det>"},
           {"aaaa", "aa", "b", true, "bb"},
           {"x</infNFe>y", "</INFNFE>", "<Signature/>", false, "x</infNFe><Signature/>y"},
           {"select W.@amb@_X", "@AMB@", "PRO", true, "select W.PRO_X"},
           {"sem marca", "", "z", true, "sem marca"},
           {"<icm<ICMS/>x<ic", "<icms/>", "", true, "<icmx<ic"},  // a near miss, a cut tail
           {"NfNFE", "nfe", "-", true, "Nf-"},
           {"ab", "abc", "z", true, "ab"},
       })
    EXPECT_EQ(TrocaSemCaixa(c.texto, c.procurado, c.novo, c.substitui), c.esperado) << c.texto;
}

TEST(TextoCaixa, PlaceholdersAreFilledInOnePass) {
  // The value of @ID@ contains @ORGAO@ on purpose: a second pass over the result would turn it
  // into ID35.
  const std::vector<std::pair<std::string, std::string>> valores = {
      {"@ID@", "ID@ORGAO@"}, {"@ORGAO@", "35"}, {"@VAZIO@", ""}};
  // Every occurrence, any letter case; a value is never read as a placeholder.
  EXPECT_EQ(PreencheMarcadores("<a Id=\"@ID@\">@orgao@/@Orgao@</a>", valores), "<a Id=\"ID@ORGAO@\">35/35</a>");
  // A placeholder without a value stays; an empty value removes it.
  EXPECT_EQ(PreencheMarcadores("@OUTRO@[@VAZIO@]", valores), "@OUTRO@[]");
  EXPECT_EQ(PreencheMarcadores("", valores), "");
}
