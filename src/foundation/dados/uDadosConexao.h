#pragma once
// Data-access layer: the connection.
//
// A TConexao is one session with one database. It is described like the
// original platform's connection: a driver name and a list of "Name=Value"
// parameters, filled by the builders of uTezmoNFeBanco.h; Open() reaches the
// database:
//   DriverName "SQLite": the SQLite 3 library. Parameters "Database" (file
//     path) and "OpenMode" ("ReadWrite": the file must exist; "CreateUTF8":
//     created when missing); "LockingMode" "Normal" (the only mode offered).
//   DriverName "ODBC": the unixODBC driver manager. Every parameter goes into
//     the connection string, a value holding ";", "{", "}", "=" or a blank
//     in braces ("}" doubled), so no value can add an attribute; "DRIVER" names the driver registered in
//     odbcinst.ini (e.g. "TezmoNFe Informix"). Text crosses ODBC as wide
//     characters and is UTF-8 on this side.
// Every statement is adapted to Tipo() on its way (PreparaComando of
// uDialetoSql.h): "FOR READ ONLY", MDY(...) and the dirty-read statement
// work on every kind.
//
// Connections are shared: TBanco, data modules and queries hold a
// std::shared_ptr<TConexao>; a holder keeps its connection until it is
// pointed at another one.
//
// Errors of the database come out as EErroBanco.
//
//   auto con = std::make_shared<TConexao>();
//   con->SetDriverName("SQLite");
//   con->Params().Add("Database=/path/base.db");
//   con->Open();
//   con->StartTransaction(); ... con->Commit();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uDadosValor.h"
#include "foundation/dados/uDialetoSql.h"

// An error reported by the database or the data-access layer; what() is the
// message shown to the user (the database's own text).
class EErroBanco : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Name=Value" lines, kept in the order they were added.
class TParametrosConexao {
 public:
  void Add(const std::string& linha);  // "Name=Value"
  void Clear() { linhas_.clear(); }
  int Count() const { return static_cast<int>(linhas_.size()); }
  const std::string& operator[](int indice) const { return linhas_.at(indice); }
  // Value of the first line with that name (case-insensitive), "" if none.
  std::string Values(const std::string& nome) const;
  const std::vector<std::string>& Linhas() const { return linhas_; }

 private:
  std::vector<std::string> linhas_;
};

// Transaction isolation asked of the database when the connection opens.
enum TIsolamento { xiPadrao, xiDirtyRead };

// Description of one column of a result.
struct TDefCampo {
  std::string nome;
  TTipoCampo tipo = ftUnknown;
};

// The rows of a select, fetched as a whole.
struct TResultado {
  std::vector<TDefCampo> campos;
  std::vector<std::vector<TValor>> linhas;
};

// Where one long value lies: the column `coluna` of the row of `tabela`
// whose integer key column `chave` holds `valorChave`. The names are the
// caller's own, never outside input.
struct TLocalValor {
  std::string tabela;
  std::string coluna;
  std::string chave;
  std::int64_t valorChave = 0;
};

// A long value's size and its beginning, read without the rest of it.
struct TInicioValor {
  bool nulo = false;
  // The size the database keeps: bytes (SQLite, SQL Server), characters of
  // a text on the kinds that count it so (Oracle, Informix).
  std::int64_t tamanho = 0;
  // At most the bytes asked for from its start (UTF-8 for a text; a text
  // cut there may end in the middle of a character).
  std::string inicio;
  // `inicio` holds the whole value.
  bool inteiro = false;
};

class TMotorBanco;  // the backend behind an open connection

class TConexao {
 public:
  TConexao();
  ~TConexao();
  TConexao(const TConexao&) = delete;
  TConexao& operator=(const TConexao&) = delete;

  const std::string& DriverName() const { return driver_; }
  void SetDriverName(const std::string& nome) { driver_ = nome; }
  TParametrosConexao& Params() { return params_; }
  const TParametrosConexao& Params() const { return params_; }
  // Kind whose dialect the statements are adapted to.
  TTipoBanco Tipo() const { return tipo_; }
  void SetTipo(TTipoBanco tipo) { tipo_ = tipo; }
  TIsolamento Isolamento() const { return isolamento_; }
  void SetIsolamento(TIsolamento isolamento) { isolamento_ = isolamento; }

  // Opens with the current description; does nothing when already open.
  // Throws EErroBanco (for instance, when no driver name is set).
  void Open();
  // Closes (rolling back an open transaction); does nothing when closed.
  void Close();
  bool Connected() const;
  void SetConnected(bool conectar) { conectar ? Open() : Close(); }

  void StartTransaction();  // throws when one is already open
  void Commit();
  void Rollback();
  bool InTransaction() const { return emTransacao_; }

  // Runs a statement with its named parameters; returns the rows it
  // changed (0 for statements that change none). A dirty-read statement the
  // kind has no counterpart for is not sent and gives 0.
  std::int64_t Executa(const std::string& sql, const TParams& params = TParams());
  // Runs a select and returns its rows: all of them, or the first
  // `maxLinhas` when that is not zero.
  TResultado Consulta(const std::string& sql, const TParams& params = TParams(), std::size_t maxLinhas = 0);
  // The size of the value at `local` and its first `maximo` bytes, asked of
  // the database so that a value of any size costs no more than that:
  // SQLite opens a text or blob as a blob (its size is in the row's header,
  // only the pages of its start are read); ODBC asks for the kind's
  // TamanhoDoValor and fetches the value in pieces, stopping after
  // `maximo`. None when there is no such row.
  std::optional<TInicioValor> InicioDoValor(const TLocalValor& local, std::size_t maximo);
  // The connection string given to the ODBC driver manager. It holds the
  // password: never log or show it.
  std::string TextoConexaoOdbc() const;

 private:
  TMotorBanco& Motor();

  std::string driver_;
  TParametrosConexao params_;
  TTipoBanco tipo_ = tbOutro;
  TIsolamento isolamento_ = xiPadrao;
  bool emTransacao_ = false;
  std::unique_ptr<TMotorBanco> motor_;
};

// Rolls back on destruction unless Commit() was called.
class TTransacao {
 public:
  explicit TTransacao(TConexao& conexao);
  ~TTransacao();
  void Commit();
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;

 private:
  TConexao& conexao_;
  bool encerrada_ = false;
};
