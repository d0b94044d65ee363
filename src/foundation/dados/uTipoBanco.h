#pragma once
// The database kinds the system runs on, one row each: the word of the
// connection file's Tipo, how a connection of the kind is made, the rules of
// its SQL dialect, the types of its DDL and its base schema in db/. Every
// program reads the kinds from here: the connection file, the connection
// dialog, the data-access layer, the dialect and the schema upgrade.

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The database kind. The four kinds are numbered in the order of the
// stored settings; tbOutro is a kind the connection file does not name (or
// no file at all), tbConexaoAtual asks TBanco::Abrir to reopen the
// connection it already has with that connection's own parameters.
enum TTipoBanco { tbOracle = 0, tbSqlServer = 1, tbSQLite = 2, tbInformix = 3, tbOutro = 4, tbConexaoAtual = 5 };

// A field of the connection's description that a connection parameter
// takes, or none for a fixed value.
enum class TCampoBanco { Fixo, Host, DataBase, Usuario, Senha };

// One "CHAVE=valor" line of the connection's parameters.
struct TParametroConexao {
  std::string_view chave;
  TCampoBanco campo = TCampoBanco::Fixo;
  std::string_view fixo = {};
};

// A text written around a value: prefixo + value + sufixo.
struct TMolde {
  std::string_view prefixo = {};
  std::string_view sufixo = {};
  std::string Aplica(const std::string& valor) const;
};

struct TDescritorTipoBanco {
  TTipoBanco tipo = tbOutro;
  // The connection file's Tipo (letter case counts) and the dialog's label.
  std::string_view palavra = {};
  std::string_view rotulo = {};

  // The connection: the data-access backend ("SQLite" or "ODBC"), its
  // parameters in order (for ODBC the DRIVER line names the driver
  // odbcinst.ini registers for the kind), whether it reads rows others are
  // changing without waiting for their locks from its opening on, whether
  // it names its server (Host), and whether its database is a file, which
  // takes neither host, user nor password (SQLite).
  std::string_view backend = {};
  std::vector<TParametroConexao> parametros = {};
  bool leituraSujaAoAbrir = false;
  bool usaHost = false;
  bool bancoEmArquivo = false;

  // The dialect. The system's SQL is written in one kind's dialect
  // (`dialetoProprio`): its statements go to it as written, and only
  // CompatibilizaBanco's own rewrite applies. For the others: the stored
  // size of a long value (around the column), the literal of a date (around
  // 'YYYY-MM-DD', or 'YYYYMMDD' when `dataCompacta`), the statement that
  // reads without waiting for locks ("" none: the kind reads committed rows
  // without waiting, or has no such setting).
  bool dialetoProprio = false;
  TMolde tamanhoDoValor = {};
  TMolde literalData = {};
  bool dataCompacta = false;
  std::string_view leSemEsperarBloqueios = {};
  // Whether a statement may end in ";" when sent.
  bool aceitaPontoEVirgula = true;

  // The DDL: the large-object type of a new binary column, and how the
  // kind words that a column or index being added already exists (texts the
  // message contains, error numbers standing alone in it).
  std::string_view tipoBytes = {};
  std::vector<std::string_view> textosJaExiste = {};
  std::vector<std::string_view> numerosJaExiste = {};
  // The statement that renames a table, @ANTIGA@ and @NOVA@ standing for
  // its names.
  std::string_view renomeiaTabela = {};

  // The folder of db/ that holds the kind's base schema (db/<pasta>/base.sql).
  std::string_view pastaSchema = {};
};

// The four kinds, in the order of their numbers.
std::span<const TDescritorTipoBanco> DescritoresTipoBanco();

// The row of a kind; nullptr for tbOutro and tbConexaoAtual.
const TDescritorTipoBanco* DescritorTipoBanco(TTipoBanco tipo);

// The kind a connection file's word names (exactly, letter case counts):
// tbOutro for any other text.
TTipoBanco TipoBancoDaPalavra(std::string_view palavra);

// The word of a kind for files and messages ("OUTRO" for a kind the file
// does not name, "CONEXAO_ATUAL" for the connection already open).
std::string NomeTipoBanco(TTipoBanco tipo);

// The accepted words, as messages and help list them: "ORACLE, SQLSERVER,
// SQLITE, INFORMIX", joined by `separador` (`ultimo` between the last two
// when given: " ou ").
std::string PalavrasTipoBanco(std::string_view separador = ", ", std::string_view ultimo = {});
