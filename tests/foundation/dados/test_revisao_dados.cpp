// Faults found in review of the data-access layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// The file descriptors this process holds now.
size_t DescritoresAbertos() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

// A statement refused for carrying a second one must not keep its prepared
// handle: SQLite would then keep the closed connection, and its file, open.
TEST(RevisaoDados, SqliteMultiStatementRefusedLeavesNoHandleOpen) {
  PastaTemporaria pasta;
  const std::string arquivo = pasta / "base.db";
  ExecutaScriptSqlite(arquivo, "create table T (A integer);");
  const size_t antes = DescritoresAbertos();
  {
    TConexao conexao;
    conexao.SetDriverName("SQLite");
    conexao.SetTipo(tbSQLite);
    conexao.Params().Add("Database=" + arquivo);
    conexao.Open();
    for (int i = 0; i < 3; ++i)
      EXPECT_THROW(conexao.Executa("insert into T values (1); insert into T values (2)"), EErroBanco);
    conexao.Close();
  }
  EXPECT_EQ(DescritoresAbertos(), antes);
}

// A commit the database refuses (here a deferred foreign key) must not leave
// the apply's own transaction open: the changes stay pending and a later
// apply, once the cause is mended, writes and commits them.
TEST(RevisaoDados, ApplyUpdatesWhoseCommitIsRefusedUndoesItsTransaction) {
  PastaTemporaria pasta;
  const std::string arquivo = pasta / "base.db";
  ExecutaScriptSqlite(arquivo,
                      "create table P (ID integer primary key);"
                      "create table F (ID integer primary key,"
                      " P integer references P (ID) deferrable initially deferred);");
  auto conexao = ConexaoSQLite(arquivo, "", "");
  conexao->Open();
  conexao->Executa("PRAGMA foreign_keys = ON");
  TQuery q(conexao);
  q.SQL().Add("select * from F");
  q.SetCachedUpdates(true);
  q.SetKeyFields("ID");
  q.Open();
  q.Append();
  q.FieldByName("ID").SetAsInteger(1);
  q.FieldByName("P").SetAsInteger(7);
  q.Post();

  EXPECT_THROW(q.ApplyUpdates(0), EErroBanco);
  EXPECT_FALSE(conexao->InTransaction());
  EXPECT_EQ(q.ChangeCount(), 1);

  conexao->Executa("insert into P (ID) values (7)");
  EXPECT_EQ(q.ApplyUpdates(0), 0);
  EXPECT_EQ(q.ChangeCount(), 0);
  EXPECT_FALSE(conexao->InTransaction());

  auto outra = ConexaoSQLite(arquivo, "", "");
  outra->Open();
  const TResultado gravado = outra->Consulta("select ID, P from F");
  ASSERT_EQ(gravado.linhas.size(), 1u);
  EXPECT_EQ(gravado.linhas[0][1].AsInteger(), 7);
}
