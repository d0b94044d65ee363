// Number, mask and contingency-code routines of the DANFE.
#include <gtest/gtest.h>

#include <stdexcept>

#include "danfe/uDanfeCampos.h"
#include "danfe/uDanfeFormatos.h"

// Checks the text routines behind the printed fields with tables of input and expected output:
// reading numbers, writing them in Brazilian form, filling masks and building the 36-digit
// contingency code. The routines are called directly, with no form or PDF. Text that is not a
// number counts as zero instead of failing, and the contingency code relies on that for its
// amounts; a non-digit state code, by contrast, throws.
TEST(DanfeFormatos, ValorDoubleLeOsDoisSeparadoresEZeroParaONaoNumero) {
  // Either separator marks decimals and none marks thousands, so a second one makes the text no
  // number. Outer blanks are ignored, and an exponent is refused.
  const struct {
    const char* texto;
    double valor;
  } casos[] = {
      {"12.50", 12.5}, {"12,50", 12.5}, {"1.5", 1.5}, {"1,5", 1.5}, {"-2.25", -2.25}, {"", 0},
      {"abc", 0},      {"1.234.56", 0}, {"1234", 1234}, {" 7.1 ", 7.1}, {"1e5", 0},
  };
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(ValorDouble(c.texto), c.valor) << c.texto;
}

TEST(DanfeFormatos, ContarOcorrencias) {
  // Counts the separators, not the pieces between them.
  EXPECT_EQ(ContarOcorrencias("A#B#C", '#'), 2);
  EXPECT_EQ(ContarOcorrencias("ABC", '#'), 0);
  EXPECT_EQ(ContarOcorrencias("", '#'), 0);
}

TEST(DanfeFormatos, NumerosNoFormatoBrasileiro) {
  // Rounding follows the decimal as written, not its binary value: 1.005 is stored slightly below
  // itself and would otherwise give 1,00. The tie 0.125 goes up to 0,13, where rounding to even
  // would give 0,12.
  const struct {
    double valor;
    int casas;
    bool agrupa;
    const char* texto;
  } casos[] = {
      {1234.5, 2, true, "1.234,50"},        // "###,###,##0.00"
      {0, 2, true, "0,00"},
      {1234567.891, 2, true, "1.234.567,89"},
      {0.125, 2, true, "0,13"},             // half away from zero, as written
      {-1234.5, 2, true, "-1.234,50"},
      {1234, 0, true, "1.234"},             // "###,###,##0"
      {123456789, 0, true, "123.456.789"},
      {1, 0, true, "1"},
      {1234.5, 2, false, "1234,50"},        // "0.00"
      {18, 1, false, "18,0"},               // "#0.0"
      {0.05, 1, false, "0,1"},
      {1.005, 2, false, "1,01"},
      {9999999999999.99, 2, true, "9.999.999.999.999,99"},  // 15 digits, not a cent more
      {999999999999.99, 2, false, "999999999999,99"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormataNumero(c.valor, c.casas, c.agrupa), c.texto) << c.valor;
  EXPECT_EQ(FormataMoeda(1234.5), "1.234,50");
  // Shows only the decimals the value needs, up to four in these cases.
  EXPECT_EQ(FormataGeral(10), "10");
  EXPECT_EQ(FormataGeral(2.5), "2,5");
  EXPECT_EQ(FormataGeral(1.2345), "1,2345");
  EXPECT_EQ(FormataGeral(1234567), "1.234.567");
  EXPECT_EQ(FormataGeral(99999999999.9999), "99.999.999.999,9999");
  EXPECT_EQ(FormataGeral(-1234.5), "-1.234,5");
  // Takes text: digits alone are grouped, anything else is returned as it came.
  EXPECT_EQ(FormataQuantidadeVolumes("1"), "1");
  EXPECT_EQ(FormataQuantidadeVolumes("999999999999999"), "999.999.999.999.999");
  EXPECT_EQ(FormataQuantidadeVolumes("2 CX"), "2 CX");
}

TEST(DanfeFormatos, MascarasPreenchemAsPosicoesEmOrdem) {
  // Digits fill the 9 and 0 positions from the left, a backslash makes the next character literal,
  // and the part from the first semicolon is not printed. Missing digits leave blanks; surplus
  // ones are appended, so 11988887777 fills 11, 9888 and 8777 and then adds the last 7.
  const struct {
    const char* valor;
    const char* mascara;
    const char* texto;
  } casos[] = {
      {"11222333000181", "99\\.999\\.999\\/9999\\-00;0;_", "11.222.333/0001-81"},
      {"", "99\\.999\\.999\\/9999\\-00;0;_", "  .   .   /    -  "},
      {"12345678909", "999.999.999-00;0;_", "123.456.789-09"},
      {"1133224455", "(99) 9999\\-9999;0;_", "(11) 3322-4455"},
      {"11988887777", "(99) 9999\\-9999;0;_", "(11) 9888-87777"},  // the 11th digit stays at the end
      {"113", "(99) 9999\\-9999;0;_", "(11) 3   -    "},
  };
  for (const auto& c : casos) EXPECT_EQ(FormataMascara(c.valor, c.mascara), c.texto) << c.valor;
  EXPECT_EQ(ChaveFormatada("35261211222333000181550010000004211000004212"),
            "3526.1211.2223.3300.0181.5500.1000.0004.2110.0000.4212");
}

namespace {
TDadosDanfe DadosExemplo() {
  TDadosDanfe d;
  d.cUF = "35";
  d.tpEmis = "2";
  d.emitCNPJ = "12345678000100";
  d.vNF = "1234.56";
  d.vICMS = "100.00";
  d.vST = "0.00";
  d.dhEmi = "2023-05-17T10:00:00-03:00";
  return d;
}
}  // namespace

TEST(DanfeFormatos, DadoAdicionalDoExemplo) {
  const std::string codigo = DadoAdicional(DadosExemplo());
  // Read as 35, 2, the 14-digit CNPJ, 00000000123456 (1234.56 in cents), 1 for ICMS present, 2 for
  // no ST, day 17 and a check digit. Weights 2 to 9 from the right sum to 360; the remainder by 11
  // is 8, and 11 - 8 = 3.
  EXPECT_EQ(codigo, "352123456780001000000000012345612173");
  EXPECT_EQ(DadoAdicionalFormatado(codigo), "3521.2345.6780.0010.0000.0000.0123.4561.2173");
}

TEST(DanfeFormatos, DadoAdicionalCampoACampo) {
  TDadosDanfe d = DadosExemplo();
  d.vNF = "0.00";
  d.vICMS = "";
  d.vST = "x";
  std::string codigo = DadoAdicional(d);
  // Stops here on a short code, since substr past the end would throw.
  ASSERT_EQ(codigo.size(), 36u);
  EXPECT_EQ(codigo.substr(17, 14), "00000000000000");
  // An empty and an unreadable amount both count as absent, giving 2 twice.
  EXPECT_EQ(codigo.substr(31, 2), "22");

  // Starts again from the example so the earlier zeroed amounts do not carry over.
  d = DadosExemplo();
  d.emitCNPJ = "2345678000100";  // 13 digits: one zero in front
  EXPECT_EQ(DadoAdicional(d).substr(3, 14), "02345678000100");
  d.emitCNPJ = "123456780001009";  // 15: the last one is dropped
  EXPECT_EQ(DadoAdicional(d).substr(3, 14), "12345678000100");
  d.emitCNPJ = "";  // an issuer with a CPF
  EXPECT_EQ(DadoAdicional(d).substr(3, 14), "00000000000000");
  d.vST = "1.00";
  EXPECT_EQ(DadoAdicional(d).substr(32, 1), "1");

  d = DadosExemplo();
  d.cUF = "S5";
  EXPECT_THROW(DadoAdicional(d), std::invalid_argument);
}

// An item's unit value as the document carries it, whatever its size.
TEST(DanfeFormatos, ValorUnitarioNasCasasDoDocumento) {
  // Works on the text, as 21 digits exceed a double's precision. At least two decimals are
  // written; trailing zeros beyond the fourth are dropped, so 7.1550000 gives 7,1550.
  const struct {
    const char* valor;
    const char* texto;
  } casos[] = {
      {"7.1550000", "7,1550"},          {"5.12316", "5,12316"},
      {"50", "50,00"},                  {"12.5", "12,50"},
      {"1234.5000000000", "1.234,5000"}, {"0.0000000001", "0,0000000001"},
      {"99999999999.9999999999", "99.999.999.999,9999999999"},
      {"0012.30", "12,30"},             {"", "0,00"},
      {"abc", "0,00"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormataValorUnitario(c.valor), c.texto) << c.valor;
}
