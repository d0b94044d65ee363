// The one writer of a work row's state, on a real SQLite configuration
// database: the moves of SITUACAO it allows and refuses, and the fields it
// writes with them; the states a new row enters at; the monitor's
// reprocessing of a row ended in error.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ServidorTeste.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"

using namespace tezmo::test;

namespace {

class Andamento : public ::testing::Test {
 protected:
  std::int64_t InsereTrabalho(int situacao, const std::string& tipoKind = "ENVIO",
                              std::optional<int> codigo = 0) {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, SITUACAO, CODIGO_STATUS, DESCR_STATUS)"
        " values ((select coalesce(max(SEQUENCIA), 0) + 1 from QZEV_REQANDAMENTO), 0, :T, :S, :C, 'antes')",
        {{"T", TValor::Texto(tipoKind)},
         {"S", TValor::Inteiro(situacao)},
         {"C", codigo ? TValor::Inteiro(*codigo) : TValor()}});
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

// A new row enters at its kind's start, or at 3 or 8 when refused at the
// intake; any other start is refused and nothing is written.
TEST_F(Andamento, NewRowsEnterOnlyAtTheirKindsStartOrRefused) {
  struct TCaso {
    const char* tipoKind;
    int situacao;
    bool permitida;
  };
  const TCaso casos[] = {
      {"ENVIO", 0, true},      {"CONSULTA", 0, true},   {"IMPRESSAO", 4, true},  {"ENVIO", 3, true},
      {"DESCONHECIDO", 8, true}, {"IMPRESSAO", 3, true}, {"ENVIO", 4, false},     {"IMPRESSAO", 0, false},
      {"ENVIO", 1, false},     {"ENVIO", 2, false},     {"ENVIO", 9, false},     {"AQUISICAO", 9, false},
      // The e-mail request starts at its finalisation.
      {"AQUISICAO", 8, true},  {"AQUISICAO", 0, false},
  };
  for (const TCaso& caso : casos) {
    const std::string nome = std::string(caso.tipoKind) + " at " + std::to_string(caso.situacao);
    EXPECT_EQ(EntradaPermitida(caso.tipoKind, caso.situacao), caso.permitida) << nome;
    const std::string antes = instalacao.Valor("select count(*) from QZEV_REQANDAMENTO");
    const TNovaRequisicao nova{.TipoKind = caso.tipoKind, .Situacao = caso.situacao};
    if (caso.permitida) {
      const std::int64_t sequencia = InsereRequisicao(instalacao.Banco(), nova);
      EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.situacao)) << nome;
    } else {
      try {
        InsereRequisicao(instalacao.Banco(), nova);
        ADD_FAILURE() << nome << " was inserted";
      } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Entrada de requisição não permitida - Tipo: [" + std::string(caso.tipoKind) +
                                             "] - situação [" + std::to_string(caso.situacao) + "]");
      }
      EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), antes) << nome;
    }
  }
}

// The insert writes every column it is given under the next number, runs
// the caller's work in its transaction (an error there undoes the row) and
// leaves MSG_ENTRADA null when there is no request text.
TEST_F(Andamento, InsertWritesTheRowAndTheCallersWorkInOneTransaction) {
  InsereTrabalho(9);
  instalacao.Executa("create table ENTRADA (ID integer)");
  const TNovaRequisicao nova{.Kind = 3,
                             .TipoKind = "EVENTO",
                             .IdEnvio = 41,
                             .Chave = "35240312345678000195550010000001231000001234",
                             .Emitente = "12345678000195",
                             .DataHora = 45000.5,
                             .Codigo = 9012,
                             .Descricao = "recebida",
                             .Versao = "4.00",
                             .MsgEntrada = "0000;1.00;EVENTO",
                             .XmlOriginal = "<evento/>",
                             .Email = "a@b.com;c@d.com",
                             .Impressora = "Fila",
                             .Copia = 2,
                             .IdServer = "ERP01",
                             .IdInstancia = "7"};
  const std::int64_t sequencia = InsereRequisicao(instalacao.Banco(), nova, [&] {
    instalacao.Banco().Executa("insert into ENTRADA values (41)");
  });
  EXPECT_EQ(sequencia, 2);
  EXPECT_EQ(instalacao.Valor("select KIND || '|' || TIPO_KIND || '|' || ID_ENVIO || '|' || CHAVE_NFE || '|' || EMITENTE"
                             " || '|' || CODIGO_STATUS || '|' || DESCR_STATUS || '|' || VERSAO || '|' || SITUACAO"
                             " || '|' || MSG_ENTRADA || '|' || XML_ORIGINAL || '|' || EMAIL_ENVIO || '|' || IMPRESSORA"
                             " || '|' || COPIA || '|' || ID_SERVER || '|' || ID_INSTANCIA"
                             " from QZEV_REQANDAMENTO where SEQUENCIA = 2"),
            "3|EVENTO|41|35240312345678000195550010000001231000001234|12345678000195|9012|recebida|4.00|0|"
            "0000;1.00;EVENTO|<evento/>|a@b.com;c@d.com|Fila|2|ERP01|7");
  EXPECT_NE(Coluna("DATA_HORA", sequencia), "");
  EXPECT_EQ(instalacao.Valor("select count(*) from ENTRADA"), "1");

  const std::int64_t semTexto = InsereRequisicao(instalacao.Banco(), {.TipoKind = "CONSULTA"});
  EXPECT_EQ(Coluna("MSG_ENTRADA is null", semTexto), "1");

  EXPECT_THROW(InsereRequisicao(instalacao.Banco(), nova, [] { throw std::runtime_error("entrada recusada"); }),
               std::runtime_error);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "3");
  EXPECT_EQ(instalacao.Valor("select count(*) from ENTRADA"), "1");
}

// A row handed to the finalisation is inserted finished and moved to 8 by
// an update of its own in the same transaction, which the database can
// watch; no finished row is reopened with it, and a refused hand-over
// leaves nothing.
TEST_F(Andamento, HandingANewRowToTheFinalisationReopensNoFinishedRow) {
  const std::int64_t finalizada = InsereTrabalho(9, "AQUISICAO");
  instalacao.Executa("create table ENTREGAS (SEQUENCIA integer, DE integer, PARA integer)");
  instalacao.Executa(
      "create trigger entrega after update of SITUACAO on QZEV_REQANDAMENTO"
      " begin insert into ENTREGAS values (new.SEQUENCIA, old.SITUACAO, new.SITUACAO); end");
  const std::int64_t sequencia =
      InsereParaFinalizacao(instalacao.Banco(), {.Kind = 9, .TipoKind = "AQUISICAO", .Situacao = srRecebida,
                                                 .Descricao = "Envio de e-mail"});
  EXPECT_EQ(Coluna("SITUACAO", sequencia), "8");
  EXPECT_EQ(Coluna("DESCR_STATUS", sequencia), "Envio de e-mail");
  EXPECT_EQ(Coluna("SITUACAO", finalizada), "9");
  EXPECT_EQ(instalacao.Valor("select group_concat(SEQUENCIA || ':' || DE || '>' || PARA) from ENTREGAS"),
            std::to_string(sequencia) + ":9>8");

  instalacao.Executa(
      "create trigger recusa before update on QZEV_REQANDAMENTO when new.SITUACAO = 8"
      " begin select raise(abort, 'entrega recusada'); end");
  EXPECT_THROW(InsereParaFinalizacao(instalacao.Banco(), {.Kind = 9, .TipoKind = "AQUISICAO"}), std::exception);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "2");
}

// The monitor's reprocessing: only a row ended in error goes back to its
// kind's start (0; 4 for printing), and only while it still holds the kind,
// state and code it was judged on; its code and text stay.
TEST_F(Andamento, ReprocessingMovesBackOnlyARowEndedInErrorStillAsJudged) {
  struct TCaso {
    const char* nome;
    const char* tipoKind;  // of the row
    int situacao;
    std::optional<int> codigo;
    TEstadoJulgado julgado;
    int para;
    int depois;  // -1: refused as a move (logic_error)
  };
  const TCaso casos[] = {
      {"event", "EVENTO", 3, 9012, {"EVENTO", 3, 9012}, 0, 0},
      {"print", "IMPRESSAO", 3, 9024, {"IMPRESSAO", 3, 9024}, 4, 4},
      {"no code", "CONSULTA", 3, std::nullopt, {"CONSULTA", 3, std::nullopt}, 0, 0},
      {"answered meanwhile", "EVENTO", 9, 9012, {"EVENTO", 3, 9012}, 0, 9},
      {"taken meanwhile", "EVENTO", 0, 9012, {"EVENTO", 3, 9012}, 0, 0},
      {"other code", "EVENTO", 3, 9021, {"EVENTO", 3, 9012}, 0, 3},
      {"code set meanwhile", "EVENTO", 3, 9012, {"EVENTO", 3, std::nullopt}, 0, 3},
      {"code cleared", "EVENTO", 3, std::nullopt, {"EVENTO", 3, 9012}, 0, 3},
      {"other kind", "ENVIO", 3, 9012, {"EVENTO", 3, 9012}, 0, 3},
      {"print to 0", "IMPRESSAO", 3, 9024, {"IMPRESSAO", 3, 9024}, 0, -1},
      {"event to 4", "EVENTO", 3, 9012, {"EVENTO", 3, 9012}, 4, -1},
      {"e-mail to 8", "AQUISICAO", 3, 9921, {"AQUISICAO", 3, 9921}, 8, -1},
      // The finalisation answers an emission at 3; a refused text is not
      // served again.
      {"emission to 0", "ENVIO", 3, 9012, {"ENVIO", 3, 9012}, 0, -1},
      {"unknown text to 0", "DESCONHECIDO", 3, 9006, {"DESCONHECIDO", 3, 9006}, 0, -1},
      {"finished", "ENVIO", 9, 100, {"ENVIO", 9, 100}, 0, -1},
      {"waiting lot", "ENVIO", 2, 103, {"ENVIO", 2, 103}, 0, -1},
      {"to taken", "EVENTO", 3, 9012, {"EVENTO", 3, 9012}, 1, -1},
  };
  for (const TCaso& caso : casos) {
    const std::int64_t sequencia = InsereTrabalho(caso.situacao, caso.tipoKind, caso.codigo);
    const std::string codigo = caso.codigo ? std::to_string(*caso.codigo) : "";
    EXPECT_EQ(ReprocessamentoPermitido(caso.julgado.TipoKind, caso.julgado.Situacao, caso.para), caso.depois >= 0)
        << caso.nome;
    if (caso.depois < 0) {
      try {
        ReprocessaRequisicao(instalacao.Banco(), sequencia, caso.julgado, caso.para);
        ADD_FAILURE() << caso.nome << " was written";
      } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Mudança de situação não permitida - Req: [" + std::to_string(sequencia) +
                                             "] - de [" + std::to_string(caso.julgado.Situacao) + "] para [" +
                                             std::to_string(caso.para) + "]")
            << caso.nome;
      }
      EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.situacao)) << caso.nome;
      continue;
    }
    const bool movida = caso.depois != caso.situacao;
    EXPECT_EQ(ReprocessaRequisicao(instalacao.Banco(), sequencia, caso.julgado, caso.para), movida) << caso.nome;
    EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.depois)) << caso.nome;
    EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia), codigo) << caso.nome;
    EXPECT_EQ(Coluna("DESCR_STATUS", sequencia), "antes") << caso.nome;
  }
}

}  // namespace
