// The one writer of a work row's state, on a real SQLite configuration
// database: the moves of SITUACAO it allows and refuses, and the fields it
// writes with them; the state every write expects, and the finished row
// that takes none; the e-mail's notes; the states a new row enters at; the
// monitor's reprocessing of a row ended in error.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ServidorTeste.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"

using namespace tezmo::test;

namespace {

// The state of a SITUACAO value the tables below write as a number.
TSituacaoRequisicao Situacao(int numero) {
  return SituacaoDeNumero(numero).value();
}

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
// again (not even to 9), only a received row is taken, and only the sending
// or the receipt authorises.
TEST_F(Andamento, WritesTheMovesItAllowsAndRefusesTheOthersWritingNothing) {
  struct TCaso {
    int de, para;
    bool permitida;
  };
  const TCaso casos[] = {
      {0, 1, true},  {1, 0, true},  {1, 2, true},  {1, 3, true},  {1, 4, true},
      {1, 8, true},  {1, 9, true},  {2, 2, true},  {2, 4, true},  {2, 9, true},
      {2, 3, true},  {3, 8, true},  {3, 9, true},  {4, 8, true},  {4, 3, true},
      {4, 9, true},  {8, 9, true},  {9, 9, false}, {9, 0, false}, {9, 3, false},
      {9, 8, false}, {9, 1, false}, {2, 1, false}, {3, 1, false}, {4, 1, false},
      {3, 0, false}, {8, 2, false}, {3, 4, false}, {8, 4, false},
  };
  for (const TCaso& caso : casos) {
    const std::string nome = std::to_string(caso.de) + " -> " + std::to_string(caso.para);
    EXPECT_EQ(MudancaPermitida(Situacao(caso.de), Situacao(caso.para)),
              caso.permitida)
        << nome;
    const std::int64_t sequencia = InsereTrabalho(caso.de);
    const TCamposRequisicao campos{
        .Situacao = Situacao(caso.para), .Codigo = TCodigoPexo::cpFalhaExecucao, .Descricao = "depois"};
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

// Every write names the state it expects the row in, and a row found
// elsewhere is left as it is, the caller told so: a row at 9 takes no write
// at all (code and text alone, any move, 9 to 9, a move or write naming 9);
// a write without a move is refused on a row in another state than the one
// it names, and also when it names none; a row that does not exist is not
// an error.
TEST_F(Andamento, EveryWriteExpectsItsStateAndAFinishedRowTakesNone) {
  using enum TSituacaoRequisicao;
  struct TCaso {
    const char *nome;
    int de;
    TCamposRequisicao campos;
    const char
        *recusa; // the refusal's text after the row's number; none: written
  };
  const TCaso casos[] = {
      {"code and text at 9",
       9,
       {.Esperada = srFinalizada, .Codigo = TCodigoPexo::cpEmailPendente, .Descricao = "depois"},
       "] - na situação [9], esperada [9]"},
      {"text at 9, other state named",
       9,
       {.Esperada = srAguardandoFinalizacao, .Descricao = "depois"},
       "] - na situação [9], esperada [8]"},
      {"sent message at 9",
       9,
       {.Esperada = srEmProcessamento, .XmlEnviado = "<x/>"},
       "] - na situação [9], esperada [1]"},
      {"9 to 9",
       9,
       {.Situacao = srFinalizada, .Codigo = TCodigoPexo::cpFalhaExecucao, .Descricao = "depois"},
       "] - de [9] para [9]"},
      {"9 to 9 from 9",
       9,
       {.Esperada = srFinalizada,
        .Situacao = srFinalizada,
        .Descricao = "depois"},
       "] - de [9] para [9]"},
      {"9 to 3",
       9,
       {.Situacao = srErro, .Codigo = TCodigoPexo::cpFalhaExecucao},
       "] - de [9] para [3]"},
      {"9 to 0, from 0",
       9,
       {.Esperada = srRecebida, .Situacao = srRecebida, .Codigo = TCodigoPexo::cpEnvioSemResposta},
       "] - de [9] para [0]"},
      {"code at 2, 1 named",
       2,
       {.Esperada = srEmProcessamento, .Codigo = TCodigoPexo::cpFalhaEnvio, .Descricao = "depois"},
       "] - na situação [2], esperada [1]"},
      {"text at 8, 3 named",
       8,
       {.Esperada = srErro, .Descricao = "depois"},
       "] - na situação [8], esperada [3]"},
      {"code at 3, none named",
       3,
       {.Codigo = TCodigoPexo::cpFalhaExecucao, .Descricao = "depois"},
       "]"},
      {"move from 1 named, at 0",
       0,
       {.Esperada = srEmProcessamento, .Situacao = srErro, .Codigo = TCodigoPexo::cpFalhaExecucao},
       "] - de [0] para [3]"},
      {"code at 2, 2 named",
       2,
       {.Esperada = srAguardandoRetorno, .Codigo = TCodigoPexo::cpFalhaEnvio, .Descricao = "depois"},
       nullptr},
      {"move from 8 named, at 8",
       8,
       {.Esperada = srAguardandoFinalizacao,
        .Situacao = srFinalizada,
        .Codigo = TCodigoPexo::cpFalhaExecucao},
       nullptr},
  };
  for (const TCaso &caso : casos) {
    const std::int64_t sequencia = InsereTrabalho(caso.de);
    const std::string antes =
        instalacao.Valor("select SITUACAO || '|' || CODIGO_STATUS || '|' || "
                         "DESCR_STATUS || '|' || coalesce(XML_ENVIADO, '')"
                         " from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                         {{"S", TValor::Inteiro(sequencia)}});
    if (!caso.recusa) {
      EXPECT_NO_THROW(
          AtualizaRequisicao(instalacao.Banco(), sequencia, caso.campos))
          << caso.nome;
      EXPECT_EQ(Coluna("DESCR_STATUS", sequencia),
                caso.campos.Descricao.value_or("antes"))
          << caso.nome;
      EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia),
                caso.campos.Codigo.value_or(TCodigoStatus(0)).Texto())
          << caso.nome;
      continue;
    }
    try {
      AtualizaRequisicao(instalacao.Banco(), sequencia, caso.campos);
      ADD_FAILURE() << caso.nome << " was written";
    } catch (const std::logic_error &e) {
      const std::string texto = e.what();
      EXPECT_NE(texto.find(std::to_string(sequencia) + caso.recusa),
                std::string::npos)
          << caso.nome << ": " << texto;
    }
    EXPECT_EQ(
        instalacao.Valor("select SITUACAO || '|' || CODIGO_STATUS || '|' || "
                         "DESCR_STATUS || '|' || coalesce(XML_ENVIADO, '')"
                         " from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                         {{"S", TValor::Inteiro(sequencia)}}),
        antes)
        << caso.nome;
  }
  const std::string linhas =
      instalacao.Valor("select count(*) from QZEV_REQANDAMENTO");
  EXPECT_NO_THROW(
      AtualizaRequisicao(instalacao.Banco(), 999, {.Situacao = srErro, .Codigo = TCodigoPexo::cpFalhaExecucao}));
  EXPECT_NO_THROW(AtualizaRequisicao(instalacao.Banco(), 999,
                                     {.Esperada = srErro, .Codigo = TCodigoPexo::cpFalhaExecucao}));
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), linhas);
}

// The e-mail notes its progress on its row, also on a finished one, its
// code and text alone, only while the row holds the state and code the
// e-mail step expects.
TEST_F(Andamento, TheEmailNotesItsProgressOnlyOnTheRowAsItExpectsIt) {
  using enum TSituacaoRequisicao;
  const std::int64_t finalizada = InsereTrabalho(9, "ENVIO", 100);
  EXPECT_TRUE(AnotaEmailDaRequisicao(instalacao.Banco(), finalizada,
                                     srFinalizada, TCodigoSefaz::csAutorizada,
                                     TCodigoPexo::cpEmailPendente, "e-mail"));
  EXPECT_EQ(Coluna("SITUACAO || '|' || CODIGO_STATUS || '|' || DESCR_STATUS",
                   finalizada),
            "9|9920|e-mail");
  struct TCaso {
    const char *nome;
    TSituacaoRequisicao situacao;
    TCodigoStatus codigo;
  };
  for (const TCaso &caso : {TCaso{"other code", srFinalizada, TCodigoSefaz::csAutorizada},
                            TCaso{"other state", srAguardandoFinalizacao, TCodigoPexo::cpEmailPendente},
                            TCaso{"code null", srFinalizada, {}}}) {
    EXPECT_FALSE(AnotaEmailDaRequisicao(instalacao.Banco(), finalizada,
                                        caso.situacao, caso.codigo, TCodigoPexo::cpEmailFalhou,
                                        "falhou"))
        << caso.nome;
    EXPECT_EQ(Coluna("SITUACAO || '|' || CODIGO_STATUS || '|' || DESCR_STATUS",
                     finalizada),
              "9|9920|e-mail")
        << caso.nome;
  }
  const std::int64_t semCodigo = InsereTrabalho(8, "AQUISICAO", std::nullopt);
  EXPECT_TRUE(AnotaEmailDaRequisicao(instalacao.Banco(), semCodigo,
                                     srAguardandoFinalizacao, TCodigoStatus(),
                                     TCodigoPexo::cpEmailPendente, "e-mail"));
  EXPECT_EQ(Coluna("SITUACAO || '|' || CODIGO_STATUS", semCodigo), "8|9920");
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
    EXPECT_EQ(EntradaPermitida(caso.tipoKind, Situacao(caso.situacao)),
              caso.permitida)
        << nome;
    const std::string antes = instalacao.Valor("select count(*) from QZEV_REQANDAMENTO");
    const TNovaRequisicao nova{.TipoKind = caso.tipoKind,
                               .Situacao = Situacao(caso.situacao)};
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
                             .Codigo = TCodigoPexo::cpFalhaEnvio,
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
  const std::int64_t sequencia = InsereParaFinalizacao(
      instalacao.Banco(), {.Kind = 9,
                           .TipoKind = "AQUISICAO",
                           .Situacao = TSituacaoRequisicao::srRecebida,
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
      {"event", "EVENTO", 3, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 0},
      {"print", "IMPRESSAO", 3, 9024, {"IMPRESSAO", Situacao(3), TCodigoStatus(9024)}, 4, 4},
      {"no code", "CONSULTA", 3, std::nullopt, {"CONSULTA", Situacao(3), TCodigoStatus()}, 0, 0},
      {"answered meanwhile", "EVENTO", 9, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 9},
      {"taken meanwhile", "EVENTO", 0, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 0},
      {"other code", "EVENTO", 3, 9021, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 3},
      {"code set meanwhile", "EVENTO", 3, 9012, {"EVENTO", Situacao(3), TCodigoStatus()}, 0, 3},
      {"code cleared", "EVENTO", 3, std::nullopt, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 3},
      {"other kind", "ENVIO", 3, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 0, 3},
      {"print to 0", "IMPRESSAO", 3, 9024, {"IMPRESSAO", Situacao(3), TCodigoStatus(9024)}, 0, -1},
      {"event to 4", "EVENTO", 3, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 4, -1},
      {"e-mail to 8", "AQUISICAO", 3, 9921, {"AQUISICAO", Situacao(3), TCodigoStatus(9921)}, 8, -1},
      // The finalisation answers an emission at 3; a refused text is not
      // served again.
      {"emission to 0", "ENVIO", 3, 9012, {"ENVIO", Situacao(3), TCodigoStatus(9012)}, 0, -1},
      {"unknown text to 0", "DESCONHECIDO", 3, 9006, {"DESCONHECIDO", Situacao(3), TCodigoStatus(9006)}, 0, -1},
      {"finished", "ENVIO", 9, 100, {"ENVIO", Situacao(9), TCodigoStatus(100)}, 0, -1},
      {"waiting lot", "ENVIO", 2, 103, {"ENVIO", Situacao(2), TCodigoStatus(103)}, 0, -1},
      {"to taken", "EVENTO", 3, 9012, {"EVENTO", Situacao(3), TCodigoStatus(9012)}, 1, -1},
  };
  for (const TCaso& caso : casos) {
    const std::int64_t sequencia = InsereTrabalho(caso.situacao, caso.tipoKind, caso.codigo);
    const std::string codigo = caso.codigo ? std::to_string(*caso.codigo) : "";
    EXPECT_EQ(ReprocessamentoPermitido(caso.julgado.TipoKind,
                                       caso.julgado.Situacao,
                                       Situacao(caso.para)),
              caso.depois >= 0)
        << caso.nome;
    if (caso.depois < 0) {
      try {
        ReprocessaRequisicao(instalacao.Banco(), sequencia, caso.julgado,
                             Situacao(caso.para));
        ADD_FAILURE() << caso.nome << " was written";
      } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Mudança de situação não permitida - Req: [" +
                      std::to_string(sequencia) + "] - de [" +
                      std::to_string(Numero(caso.julgado.Situacao)) +
                      "] para [" + std::to_string(caso.para) + "]")
            << caso.nome;
      }
      EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.situacao)) << caso.nome;
      continue;
    }
    const bool movida = caso.depois != caso.situacao;
    EXPECT_EQ(ReprocessaRequisicao(instalacao.Banco(), sequencia, caso.julgado,
                                   Situacao(caso.para)),
              movida)
        << caso.nome;
    EXPECT_EQ(Coluna("SITUACAO", sequencia), std::to_string(caso.depois)) << caso.nome;
    EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia), codigo) << caso.nome;
    EXPECT_EQ(Coluna("DESCR_STATUS", sequencia), "antes") << caso.nome;
  }
}

}  // namespace
