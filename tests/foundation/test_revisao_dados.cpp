// Faults found in review of the data-access layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "test_dados_apoio.h"
#include "uDadosConexao.h"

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
      EXPECT_THROW(conexao.Executa("insert into T values (1); insert into T values (2)"), TErroBanco);
    conexao.Close();
  }
  EXPECT_EQ(DescritoresAbertos(), antes);
}
