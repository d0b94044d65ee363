// The one writer of a work row's state, on a real SQLite configuration
// database: the moves of SITUACAO it allows and refuses, and the fields it
// writes with them.

#include <gtest/gtest.h>

#include <stdexcept>

#include "ServidorTeste.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"

using namespace tezmo::test;

namespace {

class Andamento : public ::testing::Test {
 protected:
  std::int64_t InsereTrabalho(int situacao) {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, SITUACAO, CODIGO_STATUS, DESCR_STATUS)"
        " values ((select coalesce(max(SEQUENCIA), 0) + 1 from QZEV_REQANDAMENTO), 0, 'ENVIO', :S, 0, 'antes')",
        {{"S", TValor::Inteiro(situacao)}});
    return std::stoll(instalacao.Valor("select max(SEQUENCIA) from QZEV_REQANDAMENTO"));
  }
  std::string Coluna(const std::string& coluna, std::int64_t sequencia) {
    return instalacao.Valor("select " + coluna + " from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                            {{"S", TValor::Inteiro(sequencia)}});
  }

  TInstalacaoTeste instalacao;
};

// Every move the pipeline makes is written; a finished row never moves
// again, only a received row is taken, and only the sending or the receipt
// authorises.
TEST_F(Andamento, WritesTheMovesItAllowsAndRefusesTheOthersWritingNothing) {
  struct TCaso {
    int de, para;
    bool permitida;
  };
  const TCaso casos[] = {
      {0, 1, true},  {1, 0, true},  {1, 2, true},  {1, 3, true},  {1, 4, true},  {1, 8, true},
      {1, 9, true},  {2, 2, true},  {2, 4, true},  {2, 9, true},  {2, 3, true},  {3, 8, true},
      {3, 9, true},  {4, 8, true},  {4, 3, true},  {4, 9, true},  {8, 9, true},  {9, 9, true},
      {9, 0, false}, {9, 3, false}, {9, 8, false}, {9, 1, false}, {2, 1, false}, {3, 1, false},
      {4, 1, false}, {3, 0, false}, {8, 2, false}, {3, 4, false}, {8, 4, false},
  };
  for (const TCaso& caso : casos) {
    const std::string nome = std::to_string(caso.de) + " -> " + std::to_string(caso.para);
    EXPECT_EQ(MudancaPermitida(caso.de, caso.para), caso.permitida) << nome;
    const std::int64_t sequencia = InsereTrabalho(caso.de);
    const TCamposRequisicao campos{.Situacao = caso.para, .Codigo = 9030, .Descricao = "depois"};
    if (caso.permitida) {
      EXPECT_NO_THROW(AtualizaRequisicao(instalacao.Banco(), sequencia, campos)) << nome;
      EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.para)) << nome;
      EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia), "9030") << nome;
      EXPECT_EQ(Coluna("DESCR_STATUS", sequencia), "depois") << nome;
    } else {
      try {
        AtualizaRequisicao(instalacao.Banco(), sequencia, campos);
        ADD_FAILURE() << nome << " was written";
      } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Mudança de situação não permitida - Req: [" + std::to_string(sequencia) +
                                             "] - de [" + std::to_string(caso.de) + "] para [" +
                                             std::to_string(caso.para) + "]");
      }
      EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.de)) << nome;
      EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia), "0") << nome;
      EXPECT_EQ(Coluna("DESCR_STATUS", sequencia), "antes") << nome;
    }
  }
}

// Fields without a move are written at any state (the e-mail's codes on a
// finished row); a row that does not exist is not an error.
TEST_F(Andamento, FieldsWithoutAMoveAndMissingRows) {
  const std::int64_t finalizada = InsereTrabalho(9);
  AtualizaRequisicao(instalacao.Banco(), finalizada, {.Codigo = 9920, .Descricao = "e-mail", .XmlEnviado = "<x/>"});
  EXPECT_EQ(Coluna("SITUACAO", finalizada), "9");
  EXPECT_EQ(Coluna("CODIGO_STATUS", finalizada), "9920");
  EXPECT_EQ(Coluna("XML_ENVIADO", finalizada), "<x/>");
  EXPECT_NO_THROW(AtualizaRequisicao(instalacao.Banco(), 999, {.Situacao = srErro, .Codigo = 9030}));
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "1");
}

}  // namespace
