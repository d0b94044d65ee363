// The data-access layer on both of its backends: the SQLite library and the
// unixODBC driver manager (with Debian's SQLite ODBC driver registered as
// "TezmoNFe Informix", so statements pass unchanged).

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TestSupport.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Runs the same tests over a SQLite file opened directly and over that file reached through ODBC,
// so both backends must give equal results. SetUp builds the file from this script and opens
// conexao_ for the engine named by the test parameter. Tests change rows through TQuery or
// TCommand, then read them back with NoBanco, which uses its own session and so sees only what was
// committed. The unique nome and the primary key are there to make the database refuse a change on
// demand. The three starting rows leave obs, quando and dados null, which the null tests rely on.
const char* kTabela =
    "create table itens (id integer not null primary key, nome varchar(50) not null unique,"
    " obs text, valor numeric(10,2), quando datetime, dados blob);"
    "insert into itens (id, nome, valor) values (1, 'um', 1.5);"
    "insert into itens (id, nome, valor) values (2, 'dois', 2.5);"
    "insert into itens (id, nome, valor) values (3, 'três', 3.5);";

class DadosNosDoisMotores : public ::testing::TestWithParam<std::string> {
 protected:
  // The table is created through SQLite for both engines before conexao_ opens, so ODBC starts
  // from the same file. Any parameter other than "ODBC" selects the direct connection.
  void SetUp() override {
    arquivo_ = pasta_ / "dados.db";
    ExecutaScriptSqlite(arquivo_, kTabela);
    if (GetParam() == "ODBC") {
      ASSERT_FALSE(DriverSqliteOdbc().empty()) << "libsqliteodbc is not installed";
      RegistraDriversOdbc();
      conexao_ = ConexaoInformix("servidor", arquivo_, "usuario", "senha");
    } else {
      conexao_ = ConexaoSQLite(arquivo_, "", "");
    }
    conexao_->Open();
  }

  // The rows as another session sees them: "id:nome:valor;..."
  std::string NoBanco() {
    // Opens a new direct connection per call, even when the test runs on ODBC. Numbers print with
    // a decimal comma, and a null valor prints as nothing, as in "4:quatro:;".
    auto outra = ConexaoSQLite(arquivo_, "", "");
    outra->Open();
    TQuery q(outra);
    q.SQL().Add("select id, nome, valor from itens order by id");
    q.Open();
    std::string linhas;
    for (; !q.Eof(); q.Next())
      linhas += q.FieldByName("id").AsString() + ":" + q.FieldByName("nome").AsString() + ":" +
                q.FieldByName("valor").AsString() + ";";
    return linhas;
  }

  // Opens an editable query over the whole table. With cached true, posts wait for ApplyUpdates;
  // with false they are written at once. The key field is what updates and deletes use to find
  // their row.
  std::unique_ptr<TQuery> Itens(bool cached) {
    auto q = std::make_unique<TQuery>(conexao_);
    q->SQL().Add("select * from itens");
    // Fixes the order of the rows, so that SetRecNo(3) means id 3 in the tests.
    q->SQL().Add(" order by id");
    q->SetCachedUpdates(cached);
    q->SetKeyFields("id");
    q->Open();
    return q;
  }

  PastaTemporaria pasta_;
  std::string arquivo_;
  std::shared_ptr<TConexao> conexao_;
};

TEST_P(DadosNosDoisMotores, ValuesOfEveryKindGoInAsParametersAndComeBackTyped) {
  const TDateTime quando = EncodeDate(2024, 3, 5) + EncodeTime(10, 20, 30);
  // The literal is split so that \xFF does not swallow the f of "fim" as another hex digit, and
  // the explicit length 6 keeps the leading zero byte.
  const std::string bytes("\0\x01\xFF""fim", 6);
  TCommand cmd(conexao_);
  cmd.CommandText().Add("insert into itens (id, nome, obs, valor, quando, dados)");
  cmd.CommandText().Add(" values (:ID, :NOME, :OBS, :VALOR, :QUANDO, :DADOS)");
  // Lower case on purpose: parameter names match regardless of case.
  cmd.ParamByName("id").SetAsInteger(10);
  cmd.ParamByName("NOME").SetAsString("Ação € ✓ 😀 'aspas'");
  // The accented letter at the very end shows whether a long text arrives complete and correctly
  // encoded.
  cmd.ParamByName("OBS").SetAsMemo(std::string(20000, 'x') + "ç");
  cmd.ParamByName("VALOR").SetAsFloat(1234.56);
  cmd.ParamByName("QUANDO").SetAsDateTime(quando);
  cmd.ParamByName("DADOS").SetAsBlob(bytes);
  EXPECT_EQ(cmd.Execute(), 1);
  // Stored as UTF-8 whichever way it went in.
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;3:três:3,5;10:Ação € ✓ 😀 'aspas':1234,56;");

  TQuery q(conexao_);
  q.SQL().Add("select * from itens where nome = :NOME or id = :ID");
  q.ParamByName("NOME").SetAsString("Ação € ✓ 😀 'aspas'");
  // Matches no row, so the one row returned was found by nome, accents, emoji and quotes included.
  q.ParamByName("ID").SetAsInteger(-1);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 10);
  EXPECT_EQ(q.FieldByName("id").DataType(), ftInteger);
  EXPECT_EQ(q.FieldByName("nome").AsString(), "Ação € ✓ 😀 'aspas'");
  EXPECT_EQ(q.FieldByName("obs").AsString(), std::string(20000, 'x') + "ç");
  EXPECT_EQ(q.FieldByName("obs").DataType(), ftMemo);
  EXPECT_DOUBLE_EQ(q.FieldByName("valor").AsFloat(), 1234.56);
  EXPECT_EQ(q.FieldByName("valor").AsString(), "1234,56");
  EXPECT_EQ(q.FieldByName("quando").DataType(), ftDateTime);
  // The tolerance is in days: 1e-8 of a day is just under a millisecond.
  EXPECT_NEAR(q.FieldByName("quando").AsDateTime(), quando, 1e-8);
  EXPECT_EQ(q.FieldByName("quando").AsString(), "05/03/2024 10:20:30");
  EXPECT_EQ(q.FieldByName("dados").AsBytes(), bytes);
  EXPECT_EQ(q.FieldByName("dados").DataType(), ftBlob);
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_P(DadosNosDoisMotores, NullsAndEmptyResults) {
  TCommand cmd(conexao_);
  cmd.CommandText().SetText("update itens set obs = :OBS, valor = :VALOR where id = 1");
  cmd.ParamByName("OBS").Clear();
  // Gives VALOR a type but no value, which is sent as null just like the cleared OBS.
  cmd.ParamByName("VALOR").SetDataType(ftFloat);
  EXPECT_EQ(cmd.Execute(), 1);
  TQuery q(conexao_);
  q.SQL().SetText("select id, obs, valor, quando from itens where id = 1");
  q.Open();
  EXPECT_TRUE(q.FieldByName("obs").IsNull());
  EXPECT_TRUE(q.FieldByName("valor").IsNull());
  // A null reads as an empty string or zero, so IsNull is the way to tell it from a stored blank
  // or 0.
  EXPECT_EQ(q.FieldByName("valor").AsString(), "");
  EXPECT_EQ(q.FieldByName("quando").AsFloat(), 0.0);

  q.Close();
  q.SQL().SetText("select id, nome from itens where id = :ID");
  q.ParamByName("ID").SetAsInteger(99);
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.IsEmpty());
  // Columns are known even when no row came back: a field that exists reads as null, while an
  // unknown name still throws.
  EXPECT_EQ(q.FieldCount(), 2);
  EXPECT_TRUE(q.FieldByName("nome").IsNull());
  EXPECT_THROW(q.FieldByName("nada"), EErroBanco);
}

// A long value's size and its start, asked without reading the rest of it:
// a text, a blob, a value no longer than the part asked for, a null, and no
// row. The size is the kind's: bytes on SQLite, characters through the
// Informix kind (the SQLite driver's length counts them).
TEST_P(DadosNosDoisMotores, ALongValuesSizeAndStartComeWithoutTheRest) {
  // The four letters of "ação" take 6 bytes in UTF-8, so the text measures 10006 bytes or 10004
  // characters.
  const std::string texto = "ação" + std::string(10000, 'x');
  const std::string bytes = std::string("\0\x01\xFF", 3) + std::string(20000, 'b');
  TParams params;
  params.Add("TEXTO").SetAsMemo(texto);
  params.Add("BYTES").SetAsBlob(bytes);
  conexao_->Executa("insert into itens (id, nome, obs, dados) values (20, 'longo', :TEXTO, :BYTES)", params);
  conexao_->Executa("insert into itens (id, nome, obs) values (21, 'curto', 'curto')");
  const bool caracteres = GetParam() == "ODBC";
  // maximo is counted in bytes on both engines, even where tamanho is in characters: 5 bytes hold
  // a (1), ç (2) and ã (2), hence "açã". inteiro is true when the value fits, also at the exact
  // length, as with "curto" and 5. A null counts as whole, with an empty start.
  const struct {
    const char* nome;
    std::int64_t id;
    const char* coluna;
    std::size_t maximo;
    bool nulo;
    std::string inicio;
    bool inteiro;
    std::int64_t tamanho;
  } casos[] = {
      {"a text's start, cut inside its characters", 20, "obs", 5, false, "açã", false,
       caracteres ? 10004 : 10006},
      {"a whole text", 20, "obs", 20000, false, texto, true, caracteres ? 10004 : 10006},
      {"a text as long as the part asked for", 21, "obs", 5, false, "curto", true, 5},
      {"a blob's start", 20, "dados", 3, false, std::string("\0\x01\xFF", 3), false, 20003},
      {"a null", 1, "obs", 5, true, "", true, 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto valor = conexao_->InicioDoValor({"itens", caso.coluna, "id", caso.id}, caso.maximo);
    ASSERT_TRUE(valor);
    EXPECT_EQ(valor->nulo, caso.nulo);
    EXPECT_EQ(valor->inicio, caso.inicio);
    EXPECT_EQ(valor->inteiro, caso.inteiro);
    // The size of a null is not part of what is promised, so it is left unchecked.
    if (!caso.nulo) {
      EXPECT_EQ(valor->tamanho, caso.tamanho);
    }
  }
  // A missing row gives no value at all, unlike a null column, which gives a value marked nulo.
  EXPECT_FALSE(conexao_->InicioDoValor({"itens", "obs", "id", 99}, 5)) << "no such row";
}

TEST_P(DadosNosDoisMotores, AQueryReadsAtMostItsRowLimit) {
  TQuery q(conexao_);
  q.SQL().SetText("select id from itens order by id");
  // Limit 0 means no limit, and a limit above the number of rows returns just what exists.
  for (const auto& [limite, lidas] : std::vector<std::pair<std::size_t, int>>{{0, 3}, {2, 2}, {3, 3}, {9, 3}}) {
    q.Close();
    q.SetMaxLinhas(limite);
    q.Open();
    EXPECT_EQ(q.RecordCount(), lidas) << "limit " << limite;
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
  }
  // The statement behind a cut read is finished: the connection still works.
  TCommand cmd(conexao_);
  cmd.CommandText().SetText("delete from itens where id = 3");
  EXPECT_EQ(cmd.Execute(), 1);
}

TEST_P(DadosNosDoisMotores, ApplyUpdatesWithZeroErrorsIsAllOrNothing) {
  auto q = Itens(true);
  q->Edit();
  q->FieldByName("nome").SetAsString("UM");
  q->Post();
  q->Append();
  q->FieldByName("id").SetAsInteger(4);
  // Breaks the unique rule against row 2, but only when sent: with cached updates Post does not
  // reach the database.
  q->FieldByName("nome").SetAsString("dois");  // refused: nome is unique
  q->Post();
  // The appended row went to the end, so position 3 is still id 3.
  q->SetRecNo(3);
  q->Delete();
  EXPECT_EQ(q->ChangeCount(), 3);

  EXPECT_GT(q->ApplyUpdates(0), 0);
  EXPECT_NE(q->UltimoErroAtualizacao(), "");
  // The rename of row 1 was valid, yet it is undone together with the refused insert, and the
  // three changes stay pending for another try.
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;3:três:3,5;");
  EXPECT_EQ(q->ChangeCount(), 3);

  // Mend the refused row: the next apply sends all three changes.
  ASSERT_TRUE(q->Locate("id", "4"));
  q->Edit();
  q->FieldByName("nome").SetAsString("quatro");
  q->Post();
  // Editing a row whose insert is still pending alters that insert instead of adding a fourth
  // change.
  EXPECT_EQ(q->ChangeCount(), 3);
  EXPECT_EQ(q->ApplyUpdates(0), 0);
  EXPECT_EQ(NoBanco(), "1:UM:1,5;2:dois:2,5;4:quatro:;");
  EXPECT_EQ(q->ChangeCount(), 0);
}

TEST_P(DadosNosDoisMotores, ApplyUpdatesWithoutLimitKeepsOnlyTheRefusedChanges) {
  auto q = Itens(true);
  q->Edit();
  q->FieldByName("nome").SetAsString("dois");  // refused: nome is unique
  q->Post();
  q->Next();
  q->Next();
  q->Edit();
  q->FieldByName("valor").SetAsFloat(9.25);
  q->Post();
  // With -1 errors do not stop or undo the rest: the rename of row 1 fails and is counted, while
  // the new valor of row 3 is saved.
  EXPECT_EQ(q->ApplyUpdates(-1), 1);
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;3:três:9,25;");
  EXPECT_EQ(q->ChangeCount(), 1);
  // Discards only the refused rename that is still pending; the change to row 3 is already in the
  // database.
  q->CancelUpdates();
  EXPECT_EQ(q->ChangeCount(), 0);
  q->First();
  EXPECT_EQ(q->FieldByName("nome").AsString(), "um");
}

TEST_P(DadosNosDoisMotores, ChangesFindTheirRowByTheKeyAsFetchedOrLastSaved) {
  auto q = Itens(true);
  q->Edit();
  // The update has to look for id 1 while writing id 7; searching by the new key would find
  // nothing.
  q->FieldByName("id").SetAsInteger(7);  // the key itself changes
  q->FieldByName("nome").SetAsString("sete");
  EXPECT_EQ(q->FieldByName("id").OldValue().AsInteger(), 1) << "what the edit started from";
  q->Post();
  EXPECT_EQ(q->FieldByName("id").OldValue().AsInteger(), 1) << "posted, not saved yet";
  EXPECT_EQ(q->ApplyUpdates(0), 0);
  // A successful apply moves the old value on to what was saved, so the next update searches for
  // id 7.
  EXPECT_EQ(q->FieldByName("id").OldValue().AsInteger(), 7);
  q->Edit();  // now keyed by 7
  q->FieldByName("valor").SetAsFloat(7.5);
  q->Post();
  EXPECT_EQ(q->ApplyUpdates(0), 0);
  EXPECT_EQ(NoBanco(), "2:dois:2,5;3:três:3,5;7:sete:7,5;");

  // A row another session removed is refused, not silently lost.
  ExecutaScriptSqlite(arquivo_, "delete from itens where id = 2");
  // Next goes from the renamed row, still first in the query, to id 2, which the query holds
  // although the database no longer does.
  q->Next();
  q->Edit();
  q->FieldByName("nome").SetAsString("DOIS");
  q->Post();
  // An update that touches no row raises no error in SQL, so the affected count is checked and 0
  // is treated as a refusal.
  EXPECT_EQ(q->ApplyUpdates(0), 1);
  EXPECT_NE(q->UltimoErroAtualizacao().find("afetou 0 registros"), std::string::npos);
}

TEST_P(DadosNosDoisMotores, CancelUpdatesBringsBackDeletedRowsAndDropsInsertedOnes) {
  auto q = Itens(true);
  q->SetRecNo(2);
  q->Delete();
  q->Append();
  q->FieldByName("id").SetAsInteger(5);
  q->FieldByName("nome").SetAsString("cinco");
  q->Post();
  // Three rows less the deleted one plus the inserted one; the changes show in the query before
  // anything is sent.
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_EQ(q->ChangeCount(), 2);
  q->CancelUpdates();
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_TRUE(q->Locate("id", "2"));
  EXPECT_FALSE(q->Locate("id", "5"));
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;3:três:3,5;");

  // An inserted row deleted before saving leaves no change behind.
  q->Append();
  q->FieldByName("id").SetAsInteger(6);
  q->FieldByName("nome").SetAsString("seis");
  q->Post();
  // Post left the new row current, so this removes it. The insert and the delete cancel out, as
  // the database never knew the row.
  q->Delete();
  EXPECT_EQ(q->ChangeCount(), 0);
}

TEST_P(DadosNosDoisMotores, WithoutCachedUpdatesEachPostIsWrittenAtOnce) {
  auto q = Itens(false);
  q->Edit();
  q->FieldByName("nome").SetAsString("Um");
  q->Post();
  EXPECT_EQ(NoBanco(), "1:Um:1,5;2:dois:2,5;3:três:3,5;");

  // A refused post raises and leaves the row in edit with what was typed.
  q->Next();
  q->Edit();
  q->FieldByName("nome").SetAsString("Um");
  EXPECT_THROW(q->Post(), EErroBanco);
  // Staying in edit lets the user correct the value and post again; Cancel then restores what was
  // fetched.
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(q->FieldByName("nome").AsString(), "Um");
  q->Cancel();
  EXPECT_EQ(q->FieldByName("nome").AsString(), "dois");

  // The current row is still id 2, and outside cached mode the delete goes to the database at
  // once.
  q->Delete();
  EXPECT_EQ(NoBanco(), "1:Um:1,5;3:três:3,5;");
  EXPECT_EQ(q->RecordCount(), 2);
  // A field can be written only after Edit or Append; otherwise the assignment throws.
  EXPECT_THROW(q->FieldByName("nome").SetAsString("fora de edição"), EErroBanco);
}

TEST_P(DadosNosDoisMotores, TransactionsCommitAndRollBack) {
  TCommand cmd(conexao_);
  cmd.CommandText().SetText("delete from itens where id = :ID");
  {
    // Leaving the block without Commit rolls back in the destructor, so an early return or an
    // exception undoes the work as well.
    TTransacao transacao(*conexao_);
    cmd.ParamByName("ID").SetAsInteger(1);
    cmd.Execute();
  }  // not committed
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;3:três:3,5;");
  {
    TTransacao transacao(*conexao_);
    cmd.ParamByName("ID").SetAsInteger(3);
    EXPECT_EQ(cmd.Execute(), 1);
    transacao.Commit();
  }
  EXPECT_EQ(NoBanco(), "1:um:1,5;2:dois:2,5;");
  // The command still holds ID 3, whose row was deleted and committed, so it runs normally and
  // affects nothing.
  EXPECT_EQ(cmd.Execute(), 0);
}

INSTANTIATE_TEST_SUITE_P(Motores, DadosNosDoisMotores, ::testing::Values("SQLite", "ODBC"));

}  // namespace
