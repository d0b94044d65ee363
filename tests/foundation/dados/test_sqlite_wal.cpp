// The SQLite backend shares its file with the ERP, the monitor and the
// configuration program: it keeps a write-ahead log, flushed to the disk at
// its checkpoints, and a transaction takes the write lock when it starts, so
// that readers and writers of other connections neither fail nor lose work.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "TestSupport.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

using namespace tezmo::test;

namespace {

// A plain connection of another program, which never waits for a lock.
class OutroPrograma {
 public:
  explicit OutroPrograma(const std::string& arquivo) {
    if (sqlite3_open_v2(arquivo.c_str(), &banco_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("sqlite3_open_v2");
  }
  ~OutroPrograma() { sqlite3_close_v2(banco_); }
  int Executa(const char* sql) { return sqlite3_exec(banco_, sql, nullptr, nullptr, nullptr); }
  std::string Texto(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string texto;
    if (sqlite3_prepare_v2(banco_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return texto;
  }

 private:
  sqlite3* banco_ = nullptr;
};

class SqliteCompartilhado : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(arquivo_).close();  // an empty file is an empty database
    conexao_ = Abre();
    conexao_->Executa("create table pedidos (id integer primary key, texto text)");
  }
  std::shared_ptr<TConexao> Abre() {
    auto conexao = ConexaoSQLite(arquivo_, "", "");
      conexao->Open();
    return conexao;
  }
  std::string Valor(const std::string& sql) {
    return conexao_->Consulta(sql).linhas.at(0).at(0).AsString();
  }

  PastaTemporaria pasta_;
  const std::string arquivo_ = pasta_ / "config.db";
  std::shared_ptr<TConexao> conexao_;
};

TEST_F(SqliteCompartilhado, KeepsAWriteAheadLogFlushedAtItsCheckpoints) {
  EXPECT_EQ(Valor("pragma journal_mode"), "wal");
  EXPECT_EQ(Valor("pragma synchronous"), "1");
  // The log mode belongs to the file: a program that opens it plainly sees it too.
  OutroPrograma outro(arquivo_);
  EXPECT_EQ(outro.Texto("pragma journal_mode"), "wal");
}

TEST_F(SqliteCompartilhado, AReaderInTheMiddleOfItsReadDoesNotHoldUpACommit) {
  conexao_->Executa("insert into pedidos (texto) values ('antes')");
  OutroPrograma monitor(arquivo_);
  ASSERT_EQ(monitor.Executa("begin; select count(*) from pedidos"), SQLITE_OK);
  conexao_->StartTransaction();
  conexao_->Executa("insert into pedidos (texto) values ('durante')");
  conexao_->Commit();  // with a rollback journal this waited for the reader and failed
  EXPECT_EQ(monitor.Texto("select count(*) from pedidos"), "1");  // its snapshot stays
  ASSERT_EQ(monitor.Executa("commit"), SQLITE_OK);
  EXPECT_EQ(monitor.Texto("select count(*) from pedidos"), "2");
}

TEST_F(SqliteCompartilhado, ATransactionHoldsTheWriteLockFromItsStart) {
  // Otherwise a transaction that read first and then wrote, after another
  // program had committed meanwhile, failed at once with "database is locked".
  OutroPrograma erp(arquivo_);
  conexao_->StartTransaction();
  conexao_->Consulta("select count(*) from pedidos");
  EXPECT_EQ(erp.Executa("insert into pedidos (texto) values ('erp')"), SQLITE_BUSY);
  conexao_->Executa("insert into pedidos (texto) values ('servidor')");
  conexao_->Commit();
  EXPECT_EQ(erp.Executa("insert into pedidos (texto) values ('erp')"), SQLITE_OK);
  EXPECT_EQ(Valor("select group_concat(texto, ',') from pedidos"), "servidor,erp");
}

TEST_F(SqliteCompartilhado, WhatWasCommittedSurvivesAWriterThatDiesBeforeCheckpointing) {
  const pid_t filho = fork();
  ASSERT_NE(filho, -1);
  if (filho == 0) {
    auto conexao = ConexaoSQLite(arquivo_, "", "");
    conexao->Open();
    for (int i = 0; i < 50; ++i) conexao->Executa("insert into pedidos (texto) values ('confirmado')");
    conexao->StartTransaction();
    conexao->Executa("insert into pedidos (texto) values ('pendente')");
    _exit(0);  // no commit of the last, no close, no checkpoint
  }
  int estado = 0;
  ASSERT_EQ(waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  conexao_.reset();
  conexao_ = Abre();
  EXPECT_EQ(Valor("select count(*) from pedidos where texto = 'confirmado'"), "50");
  EXPECT_EQ(Valor("select count(*) from pedidos where texto = 'pendente'"), "0");
}

// The connection keeps the statements it ran prepared for the next run: a
// statement run again holds nothing between runs (another program commits
// and checkpoints, and the next run sees its rows), follows a change of the
// table, carries no value of the run before and is usable after a run that
// failed.
TEST_F(SqliteCompartilhado, AStatementRunAgainHoldsNothingBetweenRunsAndSeesTheFileAsItIsNow) {
  const std::string contagem = "select count(*) from pedidos";
  for (int i = 0; i < 3; ++i) conexao_->Executa("insert into pedidos (texto) values ('servidor')");
  EXPECT_EQ(conexao_->Consulta("select texto from pedidos", TParams(), 1).linhas.size(), 1u);  // read cut short
  EXPECT_EQ(Valor(contagem), "3");
  OutroPrograma erp(arquivo_);
  ASSERT_EQ(erp.Executa("insert into pedidos (texto) values ('erp')"), SQLITE_OK);
  // No reader left on an old snapshot: the whole log goes into the file.
  EXPECT_EQ(erp.Texto("pragma wal_checkpoint(truncate)"), "0");
  EXPECT_EQ(Valor(contagem), "4");
  EXPECT_EQ(conexao_->Consulta("select texto from pedidos", TParams(), 1).linhas.size(), 1u);
  EXPECT_EQ(erp.Texto("pragma wal_checkpoint(truncate)"), "0");

  EXPECT_EQ(conexao_->Consulta("select * from pedidos").campos.size(), 2u);
  ASSERT_EQ(erp.Executa("alter table pedidos add column valor integer"), SQLITE_OK);
  conexao_->Consulta("select * from pedidos");  // the first run learns of the change
  EXPECT_EQ(conexao_->Consulta("select * from pedidos").campos.size(), 3u);

  const std::string insercao = "insert into pedidos (id, texto, valor) values (:ID, :TEXTO, :VALOR)";
  TParams params;
  params.AcompanhaSql(insercao);
  params.ParamByName("ID").SetAsInteger(100);
  params.ParamByName("TEXTO").SetAsString("com valor");
  params.ParamByName("VALOR").SetAsInteger(7);
  conexao_->Executa(insercao, params);
  EXPECT_THROW(conexao_->Executa(insercao, params), EErroBanco);  // the same key again
  params.ParamByName("ID").SetAsInteger(101);
  params.ParamByName("VALOR").Clear();
  conexao_->Executa(insercao, params);
  EXPECT_EQ(Valor("select coalesce(group_concat(valor, ','), '') || '/' || count(*) from pedidos where id >= 100"),
            "7/2");
  EXPECT_EQ(erp.Texto("pragma wal_checkpoint(truncate)"), "0");
}

}  // namespace
