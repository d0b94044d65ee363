/*
 * Checks that a script is cut into statements at its own semicolons, and that a database built
 * from a script is left on disk only when the whole script ran.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uScriptSql.h"

using namespace tezmo::test;

TEST(ScriptSql, SplitsAtSemicolonsOutsideQuotesAndComments) {
  const std::string script =
      "-- heading; not a statement\n"
      "create table t (a varchar(10), \"b;c\" integer);\r\n"
      "insert into t values ('x;y -- z', 1); -- trailing; comment\n"
      "insert into t values ('it''s', 2)\n"
      ";;\n"
      "  select 1  ";
  // Of the two semicolons in ";;" the first ends the insert and the second closes an empty piece,
  // which gives no entry; the last select counts without one.
  EXPECT_EQ(SeparaComandosSql(script),
            (std::vector<std::string>{"create table t (a varchar(10), \"b;c\" integer)",
                                      "insert into t values ('x;y -- z', 1)",
                                      "insert into t values ('it''s', 2)", "select 1"}));
  EXPECT_TRUE(SeparaComandosSql("-- only a comment\n \n").empty());
}

TEST(ScriptSql, CreatesTheDatabaseWholeOrNotAtAll) {
  PastaTemporaria pasta;
  const std::string banco = pasta / "novo.db";
  CriaBancoSQLite(banco, "create table t (a varchar(10));\ninsert into t values ('x;y');\n");
  std::string saida;
  EXPECT_EQ(Executa("sqlite3 '" + banco + "' 'select a from t'", &saida), 0);
  EXPECT_EQ(saida, "x;y\n");
  EXPECT_THROW(CriaBancoSQLite(banco, "create table u (a integer);"), EErroBanco);  // never over a file

  const std::string ruim = pasta / "ruim.db";
  // The first statement is valid and the second names a missing table, so the failure comes
  // midway, when a partial file could remain.
  EXPECT_THROW(CriaBancoSQLite(ruim, "create table t (a integer);\ninsert into nowhere values (1);"),
               EErroBanco);
  EXPECT_FALSE(ArquivoExiste(ruim));
}
