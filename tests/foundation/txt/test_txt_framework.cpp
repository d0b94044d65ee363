// TXT records: the field split, reading a value by name through a layout,
// and the fields of a request's first line that hold its operation word.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/txt/uTxtFramework.h"

TEST(SeparaCampos, CutsByTheTxtFieldSplit) {
  const struct {
    const char* linha;
    int posicao;
    const char* esperado;
  } casos[] = {
      {"A;B", 1, "A"},  {"A;B", 2, "B"},     {"A;B", 3, ""},
      {"A;B;", 2, "B"}, {"A;B;", 3, ""},   // a final separator opens no field
      {"A;B;;", 3, ""}, {"A;B;;", 4, ""},  // "A;B;;" holds three fields
      {";A", 1, ""},    {";A", 2, "A"},      {"A;;C", 2, ""},
      {"A;;C", 3, "C"}, {"", 1, ""},         {"ABC", 1, "ABC"},
      {"ABC", 2, ""},   {" A ;B", 1, " A "},  // blanks are kept
      {"A;B", 0, ""},   {"A;B", -1, ""},     {"2150;2D;001", 1, "2150"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(SeparaCampos(c.linha, c.posicao, ';'), c.esperado) << c.linha << " @" << c.posicao;
}

TEST(SeparaCampos, TakesAnySeparator) {
  EXPECT_EQ(SeparaCampos("12345678000199@1@2", 1, '@'), "12345678000199");
  EXPECT_EQ(SeparaCampos("12345678000199@1@2", 3, '@'), "2");
  EXPECT_EQ(SeparaCampos("linha um#linha dois", 2, '#'), "linha dois");
  EXPECT_EQ(SeparaCampos("linha um#linha dois", 3, '#'), "");
}

TEST(RetornaValorCampo, ReadsAFieldByNameThroughTheLayout) {
  const TLayoutTxt layout = {"Reg=2150;mod;nECF;nCOO", "Reg=2000;versao", "Reg=2000;id;verEvento",
                             "Reg=2180;dhCont;xJust;"};
  const struct {
    const char* linha;
    const char* campo;
    const char* esperado;
  } casos[] = {
      {"2150;2D;001;000123", "mod", "2D"},
      {"2150;2D;001;000123", "nCOO", "000123"},
      {"2150;2D;001;000123", "NECF", "001"},       // names match in any case
      {"2150;2D;001;000123", "reg=2150", "2150"},  // the record id takes part
      {"2150;2D;001", "nCOO", ""},                 // line too short
      {"2150;2D;001;000123", "xNome", ""},         // name the entry lacks
      {"2150 ;2D;001;000123", "mod", ""},          // blank after the id
      {" 2150;2D;001;000123", "mod", ""},          // blank before the id
      {"2160;2D;001;000123", "mod", ""},           // record without entry
      {"", "mod", ""},                             // empty line
      {"2000;4.00;ID123", "versao", "4.00"},       // the first entry wins
      {"2000;4.00;ID123", "id", ""},               // ... so its sister is never read
      {"2180;2026-01-02T10:00:00-03:00;Sem rede", "xJust", "Sem rede"},
      {"2150; Ação & Cia ;001", "mod", "Acao e Cia"},  // trimmed and cleaned
      {"2150;\t O'Neil \r;001", "mod", "O\"Neil"},
      {"2150;2D;;", "nECF", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(RetornaValorCampo(layout, c.linha, c.campo, ';'), c.esperado)
        << c.linha << " / " << c.campo;
}

TEST(RetornaValorCampo, RecordIdsAreTextNotNumbers) {
  const TLayoutTxt layout = {"Reg=0100;a", "Reg=10100;cTipo;xConteudo"};
  EXPECT_EQ(RetornaValorCampo(layout, "0100;x", "a", ';'), "x");
  EXPECT_EQ(RetornaValorCampo(layout, "100;x", "a", ';'), "");
  EXPECT_EQ(RetornaValorCampo(layout, "10100;1;nfe@exemplo.com.br", "xConteudo", ';'),
            "nfe@exemplo.com.br");
}

// An entry is found by the text "Reg=" + id + separator anywhere in it, and
// a line cut at another separator cuts the entries at it too.
TEST(RetornaValorCampo, FindsTheEntryByItsRecordTextWherePlaced) {
  const TLayoutTxt layout = {"Reg=0100;a;b", "nota;Reg=0200;c", "Reg=Reg=0300;d", "Reg=;vazio",
                             "Reg=0400@x@y"};
  const struct {
    const char* linha;
    const char* campo;
    char separador;
    const char* esperado;
  } casos[] = {
      {"0200;v1;v2", "c", ';', "v2"},        // "Reg=0200;" in the middle: names from the entry's start
      {"0200;v1;v2", "reg=0200", ';', "v1"},
      {"0300;v1;v2", "d", ';', "v1"},        // "Reg=0300;" inside "Reg=Reg=0300;"
      {"Reg=0300;v1;v2", "d", ';', "v1"},    // ... and "Reg=Reg=0300;" itself
      {";v1", "vazio", ';', "v1"},           // an empty record id has its entry
      {"", "vazio", ';', ""},                // an empty line has no record id at all
      {"0100@v1@v2", "a", '@', ""},          // "Reg=0100@" is in no entry
      {"0400@v1@v2", "y", '@', "v2"},        // the entries cut at "@" as well
      {"0100;v1", "b", ';', ""},             // a field past the line's end
      {"0100;v1;", "b", ';', ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(RetornaValorCampo(layout, c.linha, c.campo, c.separador), c.esperado)
        << c.linha << " / " << c.campo;
}

// One line cut once, read field after field in any order and more than once.
TEST(TRegistroTxt, ReadsTheFieldsOfOneLineByName) {
  const TLayoutTxt layout = {"Reg=0500;nome;valor;extra;fim", "Reg=0400@x@y"};
  const TRegistroTxt registro(layout, "0500;\t O'Neil \r;1,5;;", ';');
  const struct {
    const char* campo;
    const char* esperado;
  } casos[] = {
      {"valor", "1,5"}, {"NOME", "O\"Neil"}, {"extra", ""}, {"fim", ""}, {"falta", ""},
      {"reg=0500", "0500"}, {"nome", "O\"Neil"}, {"valor", "1,5"},
  };
  for (const auto& c : casos) EXPECT_EQ(registro.Valor(c.campo), c.esperado) << c.campo;

  const TRegistroTxt outro(layout, "0400@v1@v2", '@');
  EXPECT_EQ(outro.Valor("y"), "v2");
  EXPECT_EQ(outro.Valor("x"), "v1");
  EXPECT_EQ(TRegistroTxt(layout, "", ';').Valor("nome"), "");
  EXPECT_EQ(TRegistroTxt(layout, "0600;v1", ';').Valor("nome"), "");
}

// The fields that may hold a request's operation word: fields 2 and 3 of
// record 0000 as far as the line has them, trimmed, nothing else cleaned.
TEST(CamposDaOperacao, GivesFieldsTwoAndThreeOfTheHeaderTrimmed) {
  const struct {
    const char* linha;
    std::vector<std::string> esperados;
  } casos[] = {
      {"0000;4.00;ENVIO", {"4.00", "ENVIO"}},
      {"0000;4.00;ENVIO;", {"4.00", "ENVIO"}},
      {"0000;CANCINUT;35200857012650000174550010001806661378259720;ERRO NO ENVIO;FALHA",
       {"CANCINUT", "35200857012650000174550010001806661378259720"}},
      {"0000;4.00; \tEVENTO\r ", {"4.00", "EVENTO"}},
      {"0000; CANCINUT ", {"CANCINUT"}},
      {"0000;4.00;ÉNVIO", {"4.00", "ÉNVIO"}},  // not cleaned: a word is not text
      {"0000;;ENVIO", {"", "ENVIO"}},
      {"0000", {}},
      {"0000;", {}},
      {"", {}},
      {"1000;1.00;ENVIO", {}},
      {" 0000;1.00;ENVIO", {}},
  };
  for (const auto& c : casos) EXPECT_EQ(CamposDaOperacao(c.linha), c.esperados) << c.linha;
}
