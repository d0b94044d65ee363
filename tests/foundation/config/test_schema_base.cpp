// The base schema of each database kind, written from db/tabelas.sql by its
// row: one per row of the kinds' table, the file the build writes in sql/
// the same text, the same tables and columns as SQLite's in types the kind
// accepts, and the very statements the start-up creates the server's own
// tables with.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uTexto.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// A column as its table's CREATE TABLE declares it: "NAME:TYPE", the type
// without what follows it (NOT NULL, PRIMARY KEY, DEFAULT, GENERATED).
using TColunas = std::vector<std::string>;
using TTabelas = std::map<std::string, TColunas>;

// The items of a column list, split at the commas outside parentheses.
std::vector<std::string> Itens(const std::string& lista) {
  std::vector<std::string> itens(1);
  int profundidade = 0;
  for (char c : lista) {
    if (c == '(') ++profundidade;
    if (c == ')') --profundidade;
    if (c == ',' && profundidade == 0) itens.emplace_back();
    else itens.back() += c;
  }
  return itens;
}

std::string Coluna(const std::string& item) {
  static const std::regex coluna(R"(^\s*(\w+)\s+(.*?)(\s+(NOT|PRIMARY|DEFAULT|GENERATED)\b.*)?\s*$)");
  std::smatch m;
  if (!std::regex_match(item, m, coluna)) return "?" + item;
  return Maiusculas(m[1].str()) + ":" + m[2].str();
}

// The tables a script creates, by upper-case name, and its INSERTs.
struct TSchema {
  TTabelas tabelas;
  int linhas = 0;
};

TSchema LeSchema(const std::string& script) {
  static const std::regex criacao(R"(^\s*CREATE\s+TABLE\s+(\w+)\s*\(([\s\S]*)\)\s*$)");
  TSchema schema;
  for (const std::string& comando : SeparaComandosSql(script)) {
    std::smatch m;
    if (comando.rfind("INSERT ", 0) == 0) ++schema.linhas;
    if (!std::regex_match(comando, m, criacao)) continue;
    TColunas& colunas = schema.tabelas[Maiusculas(m[1].str())];
    for (const std::string& item : Itens(m[2].str())) {
      static const std::regex restricao(R"(^\s*(PRIMARY\s+KEY|UNIQUE|CONSTRAINT)\b[\s\S]*)");
      if (!std::regex_match(item, restricao)) colunas.push_back(Coluna(item));
    }
  }
  return schema;
}

std::vector<std::string> Nomes(const TColunas& colunas) {
  std::vector<std::string> nomes;
  for (const std::string& coluna : colunas) nomes.push_back(coluna.substr(0, coluna.find(':')));
  return nomes;
}

}  // namespace

TEST(SchemaBase, EveryKindHasOneAndEveryOneBelongsToAKind) {
  std::set<std::string> palavras, pastas;
  std::set<int> numeros;
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco()) {
    SCOPED_TRACE(std::string(descritor.palavra));
    EXPECT_TRUE(palavras.insert(std::string(descritor.palavra)).second);
    EXPECT_TRUE(numeros.insert(descritor.tipo).second);
    EXPECT_TRUE(pastas.insert(std::string(descritor.pastaSchema)).second);
    EXPECT_EQ(TipoBancoDaPalavra(descritor.palavra), descritor.tipo);
    EXPECT_EQ(DescritorTipoBanco(descritor.tipo), &descritor);
    // The file the build wrote for installations is the text the programs hold.
    EXPECT_EQ(LeArquivo(std::string(TEZMO_PASTA_BUILD) + "/sql/" + std::string(descritor.pastaSchema) + "/base.sql"),
              ScriptSchemaBase(descritor.tipo));
  }
  std::set<std::string> folhas;
  for (const auto& item : std::filesystem::directory_iterator(std::string(TEZMO_PASTA_BUILD) + "/sql"))
    if (item.is_directory()) folhas.insert(item.path().filename().string());
  EXPECT_EQ(folhas, pastas) << "a folder of the build's sql/ without its row in the kinds' table";
  EXPECT_EQ(LeArquivo(std::string(TEZMO_PASTA_BUILD) + "/sql/base.sql"), ScriptSchemaBase(tbSQLite));
  for (TTipoBanco semLinha : {tbOutro, tbConexaoAtual}) {
    EXPECT_EQ(DescritorTipoBanco(semLinha), nullptr);
    EXPECT_THROW(ScriptSchemaBase(semLinha), EErroBanco);
  }
  EXPECT_THROW(ComandoCriaTabela(tbSQLite, "QZEV_NENHUMA"), EErroBanco);
}

TEST(SchemaBase, EveryKindCreatesSQLitesTablesWithTheSameColumnsAndRows) {
  const TSchema sqlite = LeSchema(ScriptSchemaBase(tbSQLite));
  ASSERT_EQ(sqlite.tabelas.size(), 16u);
  EXPECT_EQ(sqlite.linhas, 28);  // the parameter row and the 27 states
  for (const char* tabela : kTabelasDoServidor) EXPECT_EQ(sqlite.tabelas.count(tabela), 1u) << tabela;
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco()) {
    SCOPED_TRACE(std::string(descritor.palavra));
    const TSchema schema = LeSchema(ScriptSchemaBase(descritor.tipo));
    EXPECT_EQ(schema.linhas, sqlite.linhas);
    ASSERT_EQ(schema.tabelas.size(), sqlite.tabelas.size());
    for (const auto& [tabela, colunas] : sqlite.tabelas) {
      ASSERT_EQ(schema.tabelas.count(tabela), 1u) << tabela;
      EXPECT_EQ(Nomes(schema.tabelas.at(tabela)), Nomes(colunas)) << tabela;
    }
  }
}

// What each kind's server refuses, checked without it: a type it does not
// have, a text longer than its short texts hold, a name longer than Oracle's
// 30 characters. The upgrade's large-object type is one of the kind's.
TEST(SchemaBase, EachKindDeclaresOnlyTypesItAccepts) {
  const struct {
    TTipoBanco tipo;
    const char* tipos;
    const char* texto;   // the short text type, its length captured
    int maximoTexto;
  } casos[] = {
      {tbSQLite, R"(INTEGER|NUMERIC\(\d+\)|VARCHAR\(\d+\)|CHAR\(1\)|DATETIME|TEXT|BLOB|REAL|BYTE)",
       R"(VARCHAR\((\d+)\))", 1000000},
      {tbOracle, R"(INTEGER|NUMBER\(\d+\)|VARCHAR2\(\d+ CHAR\)|CHAR\(1\)|DATE|CLOB|BLOB|FLOAT)",
       R"(VARCHAR2\((\d+) CHAR\))", 4000},
      {tbSqlServer, R"(INTEGER|NUMERIC\(\d+\)|NVARCHAR\((\d+|MAX)\)|NCHAR\(1\)|DATETIME|VARBINARY\(MAX\)|FLOAT)",
       R"(NVARCHAR\((\d+)\))", 4000},
      {tbInformix,
       R"(INTEGER|SERIAL|DECIMAL\(\d+,0\)|VARCHAR\(\d+\)|LVARCHAR\(\d+\)|CHAR\(1\)|DATETIME YEAR TO SECOND|TEXT|BYTE|FLOAT)",
       R"(VARCHAR\((\d+)\))", 255},
  };
  ASSERT_EQ(std::size(casos), DescritoresTipoBanco().size());
  for (const auto& caso : casos) {
    SCOPED_TRACE(NomeTipoBanco(caso.tipo));
    const std::regex tipos(caso.tipos), texto(caso.texto);
    for (const auto& [tabela, colunas] : LeSchema(ScriptSchemaBase(caso.tipo)).tabelas) {
      EXPECT_LE(tabela.size(), 30u) << tabela;
      for (const std::string& coluna : colunas) {
        const std::string nome = coluna.substr(0, coluna.find(':')), tipo = coluna.substr(coluna.find(':') + 1);
        EXPECT_LE(nome.size(), 30u) << tabela << "." << nome;
        EXPECT_TRUE(std::regex_match(tipo, tipos)) << tabela << "." << coluna;
        std::smatch m;
        if (std::regex_match(tipo, m, texto)) {
          EXPECT_LE(std::stoi(m[1]), caso.maximoTexto) << tabela << "." << coluna;
        }
      }
    }
    EXPECT_TRUE(std::regex_match(std::string(DescritorTipoBanco(caso.tipo)->tipoBytes), tipos));
  }
}

// The start-up creates the server's tables that a database lacks with the
// kind's own statements: on SQLite itself and, through unixODBC (Debian's
// SQLite ODBC driver under the kind's driver name), with SQL Server's types,
// as its base schema declares them. (Informix's DATETIME YEAR TO SECOND is
// beyond what SQLite parses, so the driver cannot stand in for it here; so
// is SQL Server's length MAX of a long text: a table that has one is left
// in place there, and made on SQLite alone.)
class CriacaoDasTabelas : public ::testing::TestWithParam<TTipoBanco> {};

TEST_P(CriacaoDasTabelas, TheStartUpCreatesTheServersTablesAsTheKindsBaseSchemaDoes) {
  if (GetParam() != tbSQLite) {
    if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    RegistraDriversOdbc();
  }
  PastaProgramaTemporaria pasta;
  const std::string arquivo = pasta / "config.db";
  CriaBaseConfiguracao(arquivo);
  std::vector<std::string> feitas;
  for (const char* tabela : kTabelasDoServidor)
    if (GetParam() == tbSQLite || !Contem(ComandoCriaTabela(GetParam(), tabela), "(MAX)")) feitas.push_back(tabela);
  ASSERT_FALSE(feitas.empty());
  for (const std::string& tabela : feitas) ExecutaScriptSqlite(arquivo, "drop table " + tabela);

  TConfigNFe config;
  config.BancoSrv().SetTipo(GetParam());
  config.BancoSrv().SetDataBase(arquivo);
  ASSERT_TRUE(Sucesso(config.BancoSrv().Abrir()));
  std::vector<std::string> linhas;
  // SQL Server's large-object type of the upgrade is not SQLite's: only the
  // tables count here.
  static_cast<void>(VerificaVersaoBanco(config, [&](const std::string& linha) { linhas.push_back(linha); }));
  for (const std::string& linha : linhas) EXPECT_EQ(linha.find("criar a tabela"), std::string::npos) << linha;
  config.BancoSrv().Fechar();

  const TTabelas esperadas = LeSchema(ScriptSchemaBase(GetParam())).tabelas;
  auto banco = ConexaoSQLite(arquivo, "", "");
  banco->Open();
  for (const std::string& tabela : feitas) {
    const TResultado info = banco->Consulta("select name, type from pragma_table_info('" + tabela + "')");
    TColunas colunas;
    for (const auto& linha : info.linhas) colunas.push_back(linha[0].AsString() + ":" + linha[1].AsString());
    EXPECT_EQ(colunas, esperadas.at(tabela)) << tabela;
  }
}

INSTANTIATE_TEST_SUITE_P(Tipos, CriacaoDasTabelas, ::testing::Values(tbSQLite, tbSqlServer),
                         [](const auto& info) { return NomeTipoBanco(info.param); });
