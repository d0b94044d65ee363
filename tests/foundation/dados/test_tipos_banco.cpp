// A row added to the database kinds' table: read by every reader of the
// table as the built-in rows are, at an address that stays while others are
// added, refused when it would name what another row names, and gone with
// the program context it was added in.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ContextoTeste.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/dados/uTipoBanco.h"

using namespace tezmo::test;

namespace {

// A kind of number `numero`, its word and folder made of it. The texts are
// views: the table keeps what they point at alive no longer than a literal.
TDescritorTipoBanco TipoDeTeste(int numero, std::string_view palavra, std::string_view pasta) {
  return {.tipo = TTipoBanco{numero},
          .palavra = palavra,
          .rotulo = "Banco de teste",
          .backend = "ODBC",
          .parametros = {{"DRIVER", TCampoBanco::Fixo, "TezmoNFe Teste"}, {"DATABASE", TCampoBanco::DataBase}},
          .pastaSchema = pasta,
          .comentarioSchema = "-- This file: the test's kind.\n",
          .tiposColuna = {{"DATETIME", "TIMESTAMP"}}};
}

}  // namespace

TEST(TiposBancoAdicionados, ARowAddedIsReadAsTheBuiltInOnesAfterThem) {
  const std::size_t embutidos = DescritoresTipoBanco().size();
  const std::string palavras = PalavrasTipoBanco();
  AdicionaTipoBanco(TipoDeTeste(6, "NOVOBANCO", "novobanco"));

  const auto descritores = DescritoresTipoBanco();
  ASSERT_EQ(descritores.size(), embutidos + 1);
  const TDescritorTipoBanco& novo = descritores.back();
  EXPECT_EQ(novo.tipo, TTipoBanco{6});
  EXPECT_EQ(DescritorTipoBanco(TTipoBanco{6}), &novo);
  EXPECT_EQ(TipoBancoDaPalavra("NOVOBANCO"), TTipoBanco{6});
  EXPECT_EQ(TipoBancoDaPalavra("novobanco"), tbOutro);  // letter case counts
  EXPECT_EQ(NomeTipoBanco(TTipoBanco{6}), "NOVOBANCO");
  EXPECT_EQ(PalavrasTipoBanco(), palavras + ", NOVOBANCO");
  EXPECT_EQ(PalavrasTipoBanco(", ", " ou ").substr(palavras.size()), " ou NOVOBANCO");

  // Its connection and its base schema are made from its row.
  const std::shared_ptr<TConexao> conexao = ConexaoDoTipo(TTipoBanco{6}, "", "banco", "", "");
  EXPECT_EQ(conexao->DriverName(), "ODBC");
  EXPECT_EQ(conexao->Tipo(), TTipoBanco{6});
  const std::string schema = ScriptSchemaBase(TTipoBanco{6});
  EXPECT_EQ(schema.rfind("-- This file: the test's kind.\n", 0), 0u) << schema.substr(0, 200);
  EXPECT_NE(ComandoCriaTabela(TTipoBanco{6}, "qzevnotas").find("DATA_EMISSAO TIMESTAMP"), std::string::npos);
  EXPECT_EQ(ScriptSchemaBase(tbSQLite).find("TIMESTAMP"), std::string::npos);
}

// The readers hold a row by its address and the table's rows by reference:
// rows added later, from several threads at once, move none of them.
TEST(TiposBancoAdicionados, AddingRowsMovesNoneAReaderHolds) {
  AdicionaTipoBanco(TipoDeTeste(6, "NOVOBANCO", "novobanco"));
  const TDescritorTipoBanco* novo = DescritorTipoBanco(TTipoBanco{6});
  const TDescritorTipoBanco* sqlite = DescritorTipoBanco(tbSQLite);
  static const std::string palavras[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7",
                                         "A8", "A9", "B0", "B1", "B2", "B3", "B4", "B5",
                                         "B6", "B7", "B8", "B9", "C0", "C1", "C2", "C3",
                                         "C4", "C5", "C6", "C7", "C8", "C9", "D0", "D1"};
  std::vector<std::thread> linhas;
  for (int fio = 0; fio < 4; ++fio)
    linhas.emplace_back([fio] {
      for (int i = 0; i < 8; ++i) {
        const int n = fio * 8 + i;
        AdicionaTipoBanco(TipoDeTeste(10 + n, palavras[n], palavras[n]));
        EXPECT_EQ(TipoBancoDaPalavra("NOVOBANCO"), TTipoBanco{6});
        EXPECT_NE(DescritorTipoBanco(TTipoBanco{10 + n}), nullptr);
      }
    });
  for (std::thread& linha : linhas) linha.join();
  EXPECT_EQ(DescritorTipoBanco(TTipoBanco{6}), novo);
  EXPECT_EQ(novo->palavra, "NOVOBANCO");
  EXPECT_EQ(DescritorTipoBanco(tbSQLite), sqlite);
  for (int n = 0; n < 32; ++n) EXPECT_EQ(NomeTipoBanco(TTipoBanco{10 + n}), palavras[n]);
}

// A row that would name what another names is refused and the table stays
// as it was.
TEST(TiposBancoAdicionados, ARowRepeatingANumberWordOrFolderIsRefused) {
  AdicionaTipoBanco(TipoDeTeste(6, "NOVOBANCO", "novobanco"));
  const struct {
    const char* caso;
    TDescritorTipoBanco tipo;
  } casos[] = {
      {"the number of a built-in kind", TipoDeTeste(tbSQLite, "OUTROBANCO", "outrobanco")},
      {"the number of an added kind", TipoDeTeste(6, "OUTROBANCO", "outrobanco")},
      {"tbOutro's number", TipoDeTeste(tbOutro, "OUTROBANCO", "outrobanco")},
      {"tbConexaoAtual's number", TipoDeTeste(tbConexaoAtual, "OUTROBANCO", "outrobanco")},
      {"a built-in kind's word", TipoDeTeste(7, "SQLITE", "outrobanco")},
      {"an added kind's word", TipoDeTeste(7, "NOVOBANCO", "outrobanco")},
      {"a built-in kind's folder", TipoDeTeste(7, "OUTROBANCO", "sqlite")},
      {"an added kind's folder", TipoDeTeste(7, "OUTROBANCO", "novobanco")},
      // A connection file without Tipo would name it.
      {"no word", TipoDeTeste(7, "", "outrobanco")},
  };
  const std::size_t antes = DescritoresTipoBanco().size();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    EXPECT_THROW(AdicionaTipoBanco(caso.tipo), std::invalid_argument);
  }
  EXPECT_EQ(DescritoresTipoBanco().size(), antes);
  EXPECT_EQ(TipoBancoDaPalavra("OUTROBANCO"), tbOutro);
  EXPECT_EQ(TipoBancoDaPalavra(""), tbOutro);
  EXPECT_EQ(DescritorTipoBanco(TTipoBanco{7}), nullptr);
}

// The row belongs to the context it was added in: the test's own context
// does not see it, and once that context ends no reader does.
TEST(TiposBancoAdicionados, ARowEndsWithTheContextItWasAddedIn) {
  const std::string palavras = PalavrasTipoBanco();
  {
    ContextoTeste programa;
    AdicionaTipoBanco(TipoDeTeste(6, "NOVOBANCO", "novobanco"));
    EXPECT_NE(ScriptSchemaBase(TTipoBanco{6}).find("TIMESTAMP"), std::string::npos);
  }
  EXPECT_EQ(DescritorTipoBanco(TTipoBanco{6}), nullptr);
  EXPECT_EQ(TipoBancoDaPalavra("NOVOBANCO"), tbOutro);
  EXPECT_EQ(PalavrasTipoBanco(), palavras);
  EXPECT_THROW(ScriptSchemaBase(TTipoBanco{6}), EErroBanco);
  EXPECT_THROW(ConexaoDoTipo(TTipoBanco{6}, "", "banco", "", ""), EErroBanco);
  // Another context may give the number to a kind of its own, whose schema
  // is written from its own row.
  TDescritorTipoBanco outro = TipoDeTeste(6, "OUTROBANCO", "outrobanco");
  outro.tiposColuna = {{"DATETIME", "DATA_HORA"}};
  AdicionaTipoBanco(outro);
  EXPECT_EQ(NomeTipoBanco(TTipoBanco{6}), "OUTROBANCO");
  EXPECT_NE(ComandoCriaTabela(TTipoBanco{6}, "qzevnotas").find("DATA_EMISSAO DATA_HORA"), std::string::npos);
}
