// The SQL dialect: CompatibilizaBanco for the texts callers adapt, and the
// rules the data-access layer applies to every statement it sends.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/dados/uTipoBanco.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Pairs one statement with the text expected for each database kind, and the tests walk those
// pairs through the two adapting functions. CompatibilizaBanco rewrites function names, date
// literals and the trailing read clause; PreparaComando, applied to what is sent, also translates
// the isolation statement. The position in esperado is the numeric value of TTipoBanco, so the
// order of the five texts must follow the enum. RemoveForReadOnly is tested alone because its
// result depends on fine points of spacing. The final test sends Informix statements to a real
// SQLite file without adapting them first.
struct CasoDialeto {
  std::string comando;
  // Expected for tbOracle, tbSqlServer, tbSQLite, tbInformix, tbOutro.
  std::string esperado[5];
};

TEST(CompatibilizaBanco, KindByStatement) {
  // Informix gets nvl only for "coalesce(" and "COALESCE(" as written; "Coalesce (c, 2)" with its
  // mixed case and space passes unchanged. MDY takes month, day, year, so MDY(03,05,2024) becomes
  // 2024-03-05, and mdy( 3, 6 ,2024) is padded to 2024-03-06. Informix keeps its own MDY and FOR
  // READ ONLY, while the other kinds, tbOutro included, lose the trailing clause. SET ISOLATION is
  // left alone here; PreparaComando is what translates it.
  const CasoDialeto casos[] = {
      {"select coalesce(a, 0), COALESCE(b,1), Coalesce (c, 2) from t",
       {"select coalesce(a, 0), COALESCE(b,1), Coalesce (c, 2) from t",
        "select coalesce(a, 0), COALESCE(b,1), Coalesce (c, 2) from t",
        "select coalesce(a, 0), COALESCE(b,1), Coalesce (c, 2) from t",
        "select nvl(a, 0), nvl(b,1), Coalesce (c, 2) from t",
        "select coalesce(a, 0), COALESCE(b,1), Coalesce (c, 2) from t"}},
      {"select * from QZEV_REQANDAMENTO\n where situacao = 2\n FOR READ ONLY",
       {"select * from QZEV_REQANDAMENTO\n where situacao = 2",
        "select * from QZEV_REQANDAMENTO\n where situacao = 2",
        "select * from QZEV_REQANDAMENTO\n where situacao = 2",
        "select * from QZEV_REQANDAMENTO\n where situacao = 2\n FOR READ ONLY",
        "select * from QZEV_REQANDAMENTO\n where situacao = 2"}},
      {"select a from t where b = 1 for read only;",
       {"select a from t where b = 1;", "select a from t where b = 1;", "select a from t where b = 1;",
        "select a from t where b = 1 for read only;", "select a from t where b = 1;"}},
      {"select 'FOR READ ONLY x' from t",  // not trailing: stays
       {"select 'FOR READ ONLY x' from t", "select 'FOR READ ONLY x' from t", "select 'FOR READ ONLY x' from t",
        "select 'FOR READ ONLY x' from t", "select 'FOR READ ONLY x' from t"}},
      {" where DT_EMISSAO between MDY(03,05,2024) and mdy( 3, 6 ,2024)",
       {" where DT_EMISSAO between DATE '2024-03-05' and DATE '2024-03-06'",
        " where DT_EMISSAO between CAST('20240305' AS DATE) and CAST('20240306' AS DATE)",
        " where DT_EMISSAO between '2024-03-05' and '2024-03-06'",
        " where DT_EMISSAO between MDY(03,05,2024) and mdy( 3, 6 ,2024)",
        " where DT_EMISSAO between {d '2024-03-05'} and {d '2024-03-06'}"}},
      {"select MDY(:M, 1, 2024) from t",  // not literal: left to the database
       {"select MDY(:M, 1, 2024) from t", "select MDY(:M, 1, 2024) from t", "select MDY(:M, 1, 2024) from t",
        "select MDY(:M, 1, 2024) from t", "select MDY(:M, 1, 2024) from t"}},
      {"SET ISOLATION TO DIRTY READ",
       {"SET ISOLATION TO DIRTY READ", "SET ISOLATION TO DIRTY READ", "SET ISOLATION TO DIRTY READ",
        "SET ISOLATION TO DIRTY READ", "SET ISOLATION TO DIRTY READ"}},
  };
  // Uses the enum value as the array index, which needs tbOracle to be 0 and tbOutro to be 4 with
  // no gaps; a new kind needs a sixth text in each case.
  for (const auto& caso : casos)
    for (int tipo = tbOracle; tipo <= tbOutro; ++tipo)
      EXPECT_EQ(CompatibilizaBanco(caso.comando, static_cast<TTipoBanco>(tipo)), caso.esperado[tipo])
          << NomeTipoBanco(static_cast<TTipoBanco>(tipo)) << ": " << caso.comando;
}

TEST(RemoveForReadOnly, OnlyTheTrailingClauseGoes) {
  // The clause must be the last thing in the text, as three separate words in any case with any
  // white space between them. One semicolon may follow and is kept, so "for read only  ;" ends as
  // ";", but two stop the match. The blanks before the clause go with it. "tfor" does not count as
  // the word for, and of two clauses only the last is removed.
  const std::pair<std::string, std::string> casos[] = {
      {"select a from t FOR READ ONLY", "select a from t"},
      {"select a from t\t for\n read \r\nOnly  ;  \n", "select a from t;"},
      {"FOR READ ONLY", ""},
      {"for read only;", ";"},
      {"select a from t for read only x", "select a from t for read only x"},
      {"select a from tfor read only", "select a from tfor read only"},
      {"select a from t for readonly", "select a from t for readonly"},
      {"select a from t read only", "select a from t read only"},
      {"select a from t for read only;;", "select a from t for read only;;"},
      {"select a for read only from t for read only", "select a for read only from t"},
      {"only", "only"},
      {"", ""},
  };
  for (const auto& [comando, esperado] : casos) EXPECT_EQ(RemoveForReadOnly(comando), esperado) << comando;
}

TEST(PreparaComando, EveryStatementSentIsAdaptedOnceAndForAll) {
  // Oracle and SQLite get an empty text for the isolation statement, meaning there is nothing to
  // send. SQL Server gets its own wording, without the semicolon or the extra blanks. Informix and
  // tbOutro keep the text exactly as typed.
  const CasoDialeto casos[] = {
      {"SET ISOLATION TO DIRTY READ",
       {"", "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", "", "SET ISOLATION TO DIRTY READ",
        "SET ISOLATION TO DIRTY READ"}},
      {"  set isolation to  dirty read ;",
       {"", "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", "", "  set isolation to  dirty read ;",
        "  set isolation to  dirty read ;"}},
      {"select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5\nFOR READ ONLY",
       {"select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5",
        "select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5",
        "select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5",
        "select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5\nFOR READ ONLY",
        "select XML_ENVIADO, VERSAO\n  from QZEV_REQANDAMENTO \n where SEQUENCIA = 5"}},
  };
  for (const auto& caso : casos)
    for (int tipo = tbOracle; tipo <= tbOutro; ++tipo) {
      const auto t = static_cast<TTipoBanco>(tipo);
      EXPECT_EQ(PreparaComando(caso.comando, t), caso.esperado[tipo]) << NomeTipoBanco(t) << ": " << caso.comando;
      // Adapting twice must equal adapting once, because a caller may pass text that was already
      // adapted. This also covers the empty text, which has to stay empty.
      EXPECT_EQ(PreparaComando(PreparaComando(caso.comando, t), t), PreparaComando(caso.comando, t));
    }
}

// The statements of the Informix dialect run on the embedded SQLite
// database even when they bypass CompatibilizaBanco.
TEST(PreparaComando, InformixStatementsRunOnSQLite) {
  PastaTemporaria pasta;
  // One date without a time and one with, both stored as text, so the filter below compares
  // strings.
  ExecutaScriptSqlite(pasta / "b.db",
                      "create table notas (id integer, dt_emissao datetime);"
                      "insert into notas values (1, '2024-03-05'), (2, '2024-03-07 08:00:00');");
  auto conexao = ConexaoSQLite(pasta / "b.db", "", "");
  conexao->Open();
  // The statement becomes empty for SQLite, and running it reports 0 affected rows instead of a
  // syntax error.
  EXPECT_EQ(conexao->Executa("SET ISOLATION TO DIRTY READ"), 0);
  TQuery q(conexao);
  q.SQL().Add("select id from notas");
  // Turns into between '2024-03-05' and '2024-03-06'. As text, row 1 equals the lower bound and
  // '2024-03-07 08:00:00' sorts after the upper one, so only row 1 is returned.
  q.SQL().Add(" where dt_emissao between MDY(03,05,2024) and MDY(03,06,2024)");
  q.SQL().Add("FOR READ ONLY");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);

  // Date-times are written as text "YYYY-MM-DD HH:MM:SS".
  TCommand cmd(conexao);
  cmd.CommandText().Add("update notas set dt_emissao = :D where id = 1");
  // Single-digit hour, minute and second show whether the stored text is padded with zeros: 7, 8,
  // 9 must be written as 07:08:09.
  cmd.ParamByName("D").SetAsDateTime(EncodeDate(2024, 12, 1) + EncodeTime(7, 8, 9));
  cmd.Execute();
  q.Close();
  // Joining an empty string makes the column a plain text expression, so the stored characters
  // come back as they are rather than as a date formatted for display. typeof confirms that SQLite
  // holds text and not a number.
  q.SQL().SetText("select typeof(dt_emissao) as tipo, dt_emissao || '' as texto from notas where id = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("tipo").AsString(), "text");
  EXPECT_EQ(q.FieldByName("texto").AsString(), "2024-12-01 07:08:09");
}

}  // namespace
