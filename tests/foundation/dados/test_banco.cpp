// TBanco: opening, closing and the connection objects it hands out, on a
// real SQLite file and through the unixODBC driver manager.

#include <gtest/gtest.h>

#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Drives TBanco through its full cycle: describe a database, call Abrir, look at the returned
// TResultadoOperacao, then at the connection from Conexao(). The fixture gives a test its own
// SQLite file with one row, so reading 42 back proves that a connection reaches that file.
// Conectado() on TBanco and Connected() on the connection are checked separately because they can
// differ. Server kinds reach the same file through ODBC, while the Oracle driver is left
// unregistered to serve as the failing case. The last test opens nothing and compares only the
// connection texts that the builder functions produce.
class BancoAbrir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist before a test opens it, since opening a missing SQLite file fails
    // instead of creating one.
    arquivo_ = pasta_ / "config.db";
    ExecutaScriptSqlite(arquivo_, "create table t (a integer); insert into t values (42);");
    RegistraDriversOdbc();
  }

  // A description of the test's SQLite file.
  void ApontaSqlite(TBanco& banco) const {
    banco.SetTipo(tbSQLite);
    banco.SetDataBase(arquivo_);
  }

  // Runs a real select on the given connection, so it fails on a closed one; 42 can only come from
  // the row inserted by SetUp.
  static int LeA(const std::shared_ptr<TConexao>& conexao) {
    TQuery q(conexao);
    q.SQL().Add("select a from t");
    q.Open();
    return q.FieldByName("a").AsInteger();
  }

  PastaTemporaria pasta_;
  std::string arquivo_;
};

TEST_F(BancoAbrir, AFreshDescriptionIsOracleAndOpensThroughItsOdbcDriver) {
  TBanco banco;
  EXPECT_EQ(banco.Tipo(), tbOracle);
  EXPECT_FALSE(banco.Conectado());
  // A connection object exists before the first Abrir, so callers may hold it without a null
  // check.
  const auto inicial = banco.Conexao();
  ASSERT_NE(inicial, nullptr);

  const TResultadoOperacao abertura = banco.Abrir();  // "TezmoNFe Oracle" is not registered here
  EXPECT_FALSE(abertura.sucesso);
  // The driver manager refused the opening, so there is no status code; the reason travels in
  // xMotivo alone.
  EXPECT_TRUE(abertura.cStat.Vazio());
  EXPECT_FALSE(banco.Conectado());
  EXPECT_NE(abertura.xMotivo.find("TezmoNFe Oracle"), std::string::npos) << abertura.xMotivo;
  // The replacement happens even though the opening failed: the new object carries the described
  // kind but stays closed.
  EXPECT_NE(banco.Conexao(), inicial);
  EXPECT_EQ(banco.Conexao()->Tipo(), tbOracle);
  EXPECT_FALSE(banco.Conexao()->Connected());
}

TEST_F(BancoAbrir, AnUnknownKindOpensNothingAndSaysSo) {
  TBanco nova;
  nova.SetTipo(tbOutro);
  const auto inicial = nova.Conexao();
  const TResultadoOperacao desconhecido = nova.Abrir();
  EXPECT_FALSE(desconhecido.sucesso);
  // With an unknown kind no connection is built, so the object from before the call stays in
  // place, unlike a failed opening of a known kind.
  EXPECT_EQ(nova.Conexao(), inicial);
  EXPECT_FALSE(nova.Conectado());
  EXPECT_EQ(desconhecido.xMotivo, "Tipo de banco não informado ou desconhecido");

  // Unknown is not "the connection already open": an open one is closed,
  // not reopened.
  TBanco banco;
  ApontaSqlite(banco);
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto aberta = banco.Conexao();
  banco.SetTipo(tbOutro);
  const TResultadoOperacao abertura = banco.Abrir();
  EXPECT_FALSE(abertura.sucesso);
  EXPECT_FALSE(banco.Conectado());
  // Checked through the pointer taken earlier: the connection that was open is itself closed, not
  // merely dropped by TBanco.
  EXPECT_FALSE(aberta->Connected());
  EXPECT_NE(abertura.xMotivo.find("desconhecido"), std::string::npos) << abertura.xMotivo;
}

TEST_F(BancoAbrir, EveryOpeningBuildsANewConnectionAndHoldersKeepTheOldOne) {
  TBanco banco;
  ApontaSqlite(banco);
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto primeira = banco.Conexao();
  // The query shares ownership of the first connection, which therefore outlives its replacement
  // in TBanco.
  TQuery presa(primeira);  // a holder not yet pointed at the new connection
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto segunda = banco.Conexao();
  EXPECT_NE(primeira, segunda);
  // Abrir closes the previous connection, so a holder that was not moved finds a closed connection
  // rather than a second live session.
  EXPECT_FALSE(primeira->Connected());
  EXPECT_TRUE(segunda->Connected());
  EXPECT_EQ(presa.Connection(), primeira);
  presa.SQL().Add("select a from t");
  // The query does not follow TBanco to the new connection; it throws until SetConnection gives it
  // the current one, and its SQL text survives that switch.
  EXPECT_THROW(presa.Open(), EErroBanco);
  presa.SetConnection(banco.Conexao());
  presa.Open();
  EXPECT_EQ(presa.FieldByName("a").AsInteger(), 42);
}

TEST_F(BancoAbrir, AFailureAfterASuccessLeavesTheNewUnopenedConnectionAndSaysWhy) {
  TBanco banco;
  ApontaSqlite(banco);
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto aberta = banco.Conexao();

  banco.SetDataBase(pasta_ / "nao-existe.db");  // opened read-write, never created
  const TResultadoOperacao falha = banco.Abrir();
  EXPECT_FALSE(falha.sucesso);
  EXPECT_FALSE(banco.Conectado());
  // The earlier good connection is not restored after a failure: it is closed, and TBanco now
  // holds a new one that never opened.
  EXPECT_NE(banco.Conexao(), aberta);
  EXPECT_FALSE(banco.Conexao()->Connected());
  EXPECT_FALSE(aberta->Connected());
  EXPECT_FALSE(ArquivoExiste(pasta_ / "nao-existe.db"));
  EXPECT_NE(falha.xMotivo.find("nao-existe.db"), std::string::npos) << falha.xMotivo;

  // A failure does not stick. Correcting the database name is enough for the next Abrir, and
  // xMotivo comes back empty on success.
  banco.SetDataBase(arquivo_);
  const TResultadoOperacao abertura = banco.Abrir();
  EXPECT_TRUE(abertura.sucesso);
  EXPECT_EQ(abertura.xMotivo, "");
  EXPECT_TRUE(banco.Conectado());
}

TEST_F(BancoAbrir, TheConnectionAlreadyOpenIsReopenedWithItsOwnParameters) {
  TBanco banco;
  ApontaSqlite(banco);
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto aberta = banco.Conexao();
  banco.SetTipo(tbConexaoAtual);
  // Would make the opening fail if it were used, since no such file exists; success shows that
  // tbConexaoAtual ignores the description.
  banco.SetDataBase("ignorado");
  EXPECT_TRUE(Sucesso(banco.Abrir()));
  // Same object, not a copy: holders of this connection keep working after the reopening without
  // calling SetConnection.
  EXPECT_EQ(banco.Conexao(), aberta);
  EXPECT_TRUE(aberta->Connected());
  EXPECT_EQ(LeA(aberta), 42);
}

TEST_F(BancoAbrir, FecharClosesButLeavesConectado) {
  TBanco nunca;
  // Closing without ever having opened is allowed and changes nothing.
  nunca.Fechar();
  EXPECT_FALSE(nunca.Conectado());

  TBanco banco;
  ApontaSqlite(banco);
  // For SQLite only the file counts; the rest may hold anything.
  banco.SetHost("x;DATABASE=/outro");
  banco.SetUsuario("quem");
  banco.SetSenha("p;w}d");
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  banco.Fechar();
  // Conectado() keeps the outcome of the last Abrir and is not reset by Fechar; ask Connected() on
  // the connection for the live state.
  EXPECT_TRUE(banco.Conectado());
  EXPECT_FALSE(banco.Conexao()->Connected());
  const auto fechada = banco.Conexao();
  EXPECT_TRUE(Sucesso(banco.Abrir()));
  // Opening after Fechar also builds a new object, so the closed one is not revived for whoever
  // still holds it.
  EXPECT_NE(banco.Conexao(), fechada);
  EXPECT_EQ(LeA(banco.Conexao()), 42);
}

TEST_F(BancoAbrir, ServerKindsOpenThroughTheOdbcDriverManager) {
  ASSERT_FALSE(DriverSqliteOdbc().empty()) << "libsqliteodbc is not installed";
  TBanco banco;
  banco.SetTipo(tbInformix);
  banco.SetHost("servidor_ifx");
  banco.SetDataBase(arquivo_);
  banco.SetUsuario("usuario");
  // Holds both a separator and a closing brace, so the opening works only if the password is
  // quoted correctly in the ODBC text.
  banco.SetSenha("senha;com}chave");
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  const auto informix = banco.Conexao();
  EXPECT_EQ(informix->Tipo(), tbInformix);
  // The Informix kind sets dirty read by itself; nothing in the description asks for it.
  EXPECT_EQ(informix->Isolamento(), xiDirtyRead);
  EXPECT_EQ(LeA(informix), 42);

  banco.SetTipo(tbOracle);  // not registered
  const TResultadoOperacao falha = banco.Abrir();
  EXPECT_FALSE(falha.sucesso);
  // The old connection is closed even though its replacement could not open.
  EXPECT_FALSE(informix->Connected());
  EXPECT_NE(falha.xMotivo.find("TezmoNFe Oracle"), std::string::npos) << falha.xMotivo;
  EXPECT_EQ(falha.xMotivo.find("senha"), std::string::npos) << "the password must not reach the message";

  banco.SetTipo(tbSqlServer);
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  EXPECT_NE(banco.Conexao(), informix);
  EXPECT_EQ(banco.Conexao()->Tipo(), tbSqlServer);
  EXPECT_EQ(LeA(banco.Conexao()), 42);
}

// Compares the exact texts, so a change in attribute order or quoting shows here without a server.
// Building a connection does not open it.
TEST(ConexaoBuilders, EachKindDescribesItsDriverAndNoValueCanAddAnAttribute) {
  struct Caso {
    std::shared_ptr<TConexao> conexao;
    std::string driver;
    std::string texto;
  };
  // A value with a special character is wrapped in braces, and a closing brace inside it is
  // doubled: p}w{d becomes {p}}w{d}. That keeps "a;PWD=x" one password instead of a second PWD
  // attribute. Plain values stay bare and empty ones are still written, as in "UID=;".
  const Caso casos[] = {
      {ConexaoOracle("ORCL", "u", "p"), "ODBC", "DRIVER={TezmoNFe Oracle};DBQ=ORCL;UID=u;PWD=p"},
      {ConexaoSQLServer("srv", "base", "u", "a;PWD=x"), "ODBC",
       "DRIVER={TezmoNFe SQLServer};DATABASE=base;SERVER=srv;UID=u;PWD={a;PWD=x}"},
      {ConexaoInformix("ifx", "base", "u", "p}w{d"), "ODBC",
       "DRIVER={TezmoNFe Informix};SERVER=ifx;DATABASE=base;UID=u;PWD={p}}w{d};CLIENT_LOCALE=en_US.CP1252"},
      {ConexaoInformix("ifx;UID=root", "", "", ""), "ODBC",
       "DRIVER={TezmoNFe Informix};SERVER={ifx;UID=root};DATABASE=;UID=;PWD=;CLIENT_LOCALE=en_US.CP1252"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(caso.conexao->DriverName(), caso.driver);
    EXPECT_EQ(caso.conexao->TextoConexaoOdbc(), caso.texto);
    EXPECT_FALSE(caso.conexao->Connected());
  }
  const auto sqlite = ConexaoSQLite("/tmp/x.db", "u", "p");
  EXPECT_EQ(sqlite->DriverName(), "SQLite");
  // The user and password given above do not appear: the SQLite parameters are just the path and
  // two fixed options.
  EXPECT_EQ(sqlite->Params().Linhas(),
            (std::vector<std::string>{"Database=/tmp/x.db", "OpenMode=ReadWrite", "LockingMode=Normal"}));
  EXPECT_EQ(ConexaoInformix("", "", "", "")->Isolamento(), xiDirtyRead);
  EXPECT_EQ(ConexaoSQLServer("", "", "", "")->Isolamento(), xiPadrao);
}

}  // namespace
