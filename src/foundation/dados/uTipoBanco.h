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

#include "foundation/dados/uTipoBancoNumero.h"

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

// A type of db/tabelas.sql (SQLite's: "VARCHAR", "TEXT", ...) as a kind
// declares it, "%" standing for the length written in parentheses after the
// type; `ateTamanho` > 0 takes only lengths up to it.
struct TTipoColuna {
  std::string_view sqlite;
  std::string_view tipo;
  int ateTamanho = 0;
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

  // The base schema (uSchemaBase.h): the folder of its file (sql/<pasta>/
  // base.sql, written by the build from db/tabelas.sql), the comment the
  // file opens with (its lines with their "-- "), what each type of
  // db/tabelas.sql, written in SQLite's, becomes (the first of
  // `tiposColuna` that takes it; none: the type as written), the
  // declaration of the numbered column (SQLite's INTEGER PRIMARY KEY
  // AUTOINCREMENT) and the statement its sequence needs before its table
  // ("" none), and the prefix of the rows' text literals (N'…').
  std::string_view pastaSchema = {};
  std::string_view comentarioSchema = {};
  std::vector<TTipoColuna> tiposColuna = {};
  std::string_view colunaNumerada = {};
  std::string_view antesDaNumerada = {};
  std::string_view prefixoTexto = {};
};

// Every row: the built-in kinds in the order of their numbers, then those the
// current context added, in the order they were added. A row stays where it
// is, at the same address, as long as its context lives.
std::vector<std::reference_wrapper<const TDescritorTipoBanco>> DescritoresTipoBanco();

// The row of a kind; nullptr for tbOutro, tbConexaoAtual and a number
// without a row.
const TDescritorTipoBanco* DescritorTipoBanco(TTipoBanco tipo);

// Whether the kind's database is a file named by its path (its row's
// bancoEmArquivo); false for a kind without a row.
bool BancoEmArquivo(TTipoBanco tipo);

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

// Adds a kind's row to the current context's table, after the rows it has.
// Its texts are views that must live as long as the context (literals do). Raises
// std::invalid_argument for a row without a word, or whose number, word or
// folder another row has (tbOutro and tbConexaoAtual are numbers taken).
void AdicionaTipoBanco(TDescritorTipoBanco tipo);
