// The request kinds' table: the word of a request's first line and the kind
// it names, and what the table says of each kind.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/requisicao/uDescritorTipoRequisicao.h"

#include "foundation/requisicao/uTipoServico.h"

TEST(TipoServico, ReadsTheKeywordOfTheOperationField) {
  const struct {
    const char* linha;
    int32_t esperado;
  } casos[] = {
      {"0000;4.00;ENVIO", 0},
      {"0000;4.00;ENVIO;", 0},  // a final ";" changes nothing
      {"0000;1.00;CANCELAMENTO", 1},
      {"0000;1.00;CONSULTA", 2},
      {"0000;1.00;EVENTO", 3},
      {"0000;1.00;INUTILIZACAO", 4},
      {"0000;1.00;IMPRESSAO", 5},
      {"0000;CANCINUT", 6},  // cancel-or-void: the operation is field 2
      {"0000;1.00;CONSULTADEST", 7},
      {"0000;1.00;PEDIDODOWNLOAD", 8},
      {"0000;1.00;AQUISICAO", 9},
      {"0000;4.00;REENVIO", -1},  // the field is the word, or it names none
      {"0000;4.00;envio", -1},   // letter case matters
      {"0000;4.00;", -1},
      {"0000;4.00;XYZ", -1},
      {"", -1},
      {"0000", -1},
  };
  for (const auto& c : casos) EXPECT_EQ(TipoServico(c.linha), c.esperado) << c.linha;
}

TEST(TipoServico, IgnoresKeywordsInJustificationsAndOtherRecords) {
  const struct {
    const char* linha;
    int32_t esperado;
  } casos[] = {
      // cancel-or-void requests carry free text in fields 4 and 5
      {"0000;CANCINUT;35200857012650000174550010001806661378259720;ERRO NO ENVIO;"
       "FALHA NA CONSULTA",
       6},
      {"0000;CANCINUT;35200857012650000174550010001806661378259720;EVENTO;ENVIO", 6},
      {"0000;XYZ;chave;ERRO NO ENVIO;", -1},
      // a keyword outside record 0000 names no operation
      {"1000;1.00;ENVIO", -1},
      {"2100;ENVIO", -1},
      // a keyword in a later field of a request header is not its operation
      {"0000;4.00;XYZ;ENVIO", -1},
  };
  for (const auto& c : casos) EXPECT_EQ(TipoServico(c.linha), c.esperado) << c.linha;
}

// A field names a kind only when it is the word, trimmed as every value is:
// a word inside a longer field, or beside another, names nothing, so no word
// hides another whatever their order in the table.
TEST(TipoServico, MatchesTheWholeTrimmedFieldOnly) {
  const struct {
    const char* linha;
    int32_t esperado;
  } casos[] = {
      {"0000;4.00;XENVIO", -1},
      {"0000;4.00;ENVIOX", -1},
      {"0000;4.00;ENVIO X", -1},
      {"0000;1.00;CONSULTADEST", 7},  // not CONSULTA
      {"0000;1.00;CONSULTA", 2},
      {"0000;1.00;CANCELAMENTO", 1},   // not the CANCINUT of field 2
      {"0000;4.00; ENVIO ", 0},        // blanks around the word are trimmed
      {"0000;1.00;\tEVENTO\r", 3},     // so are control characters
      {"0000; CANCINUT ;chave", 6},
      {"0000;ENVIO", 0},               // the word in field 2
      {"0000;4.00;ÉNVIO", -1},         // a word is not cleaned of accents
      {"0000;4.00;ENV IO", -1},
  };
  for (const auto& c : casos) EXPECT_EQ(TipoServico(c.linha), c.esperado) << c.linha;
}

// Every word names one kind, every number one word, and every kind is named
// once; the numbers are those the ERP's words always had.
TEST(DescritoresTipoRequisicao, WordsNumbersAndKindsAreUnique) {
  std::set<std::string> palavras, tipos;
  std::set<int32_t> numeros;
  for (const TDescritorTipoRequisicao& descritor : DescritoresTipoRequisicao()) {
    EXPECT_TRUE(tipos.insert(descritor.tipoKind).second) << descritor.tipoKind;
    for (const TPalavraServico& palavra : descritor.palavras) {
      EXPECT_TRUE(palavras.insert(palavra.palavra).second) << palavra.palavra;
      EXPECT_TRUE(numeros.insert(Numero(palavra.servico)).second) << palavra.palavra;
      EXPECT_EQ(TipoServico("0000;1.00;" + palavra.palavra), Numero(palavra.servico)) << palavra.palavra;
    }
  }
  EXPECT_EQ(numeros, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A table given in place of the build's: its words alone are read, a word
// whose text holds another's is told from it both ways round, and the kind
// found is the table's own entry.
TEST(ServicoDaLinha, ReadsTheWordsOfTheTableItIsGiven) {
  constexpr auto kTeste = static_cast<TTipoServico>(90);
  TDescritoresTipoRequisicao descritores = DescritoresTipoRequisicao();
  descritores.insert(descritores.begin(), {.tipoKind = "TESTE", .palavras = {{"ENVIOTESTE", kTeste}}});
  descritores.push_back({.tipoKind = "OUTRO", .palavras = {{"XENVIO", kTeste}}});

  const auto teste = ServicoDaLinha("0000;1.00;ENVIOTESTE", descritores);
  ASSERT_TRUE(teste);
  EXPECT_EQ(teste->descritor, &descritores.front());
  EXPECT_EQ(teste->servico, kTeste);
  const auto envio = ServicoDaLinha("0000;4.00;ENVIO", descritores);
  ASSERT_TRUE(envio);
  EXPECT_EQ(envio->descritor->tipoKind, kTipoKindEnvio);
  EXPECT_EQ(envio->servico, TTipoServico::Envio);
  EXPECT_EQ(ServicoDaLinha("0000;4.00;XENVIO", descritores)->descritor->tipoKind, "OUTRO");
  EXPECT_FALSE(ServicoDaLinha("0000;4.00;TESTE", descritores));
  // The build's table knows none of them.
  EXPECT_FALSE(ServicoDaLinha("0000;1.00;ENVIOTESTE"));
  EXPECT_EQ(TipoServico("0000;4.00;XENVIO"), -1);
}
