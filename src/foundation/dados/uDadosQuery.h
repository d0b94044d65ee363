#pragma once
// Data-access layer: queries, commands and the client data set.
//
// The layer stands in for the original platform's connections, queries and
// commands. Its units:
//   uDadosValor       TValor: a typed value and its conversions
//   uDadosParametros  TParam, TParams: ":NAME" parameters, always bound
//   uDadosConexao     TConexao (SQLite or unixODBC), TTransacao, EErroBanco
//   uDadosDataSet     TDataSet, TField: rows, cursor, editing, cached updates
//   uDadosQuery       TQuery, TCommand, TClientDataSet (this unit)
//   uDadosSqlite, uDadosOdbc  the two backends (internal)
//   uDialetoSql       TTipoBanco and the dialect rules every statement passes
// TBanco and the builders of a connection per kind are in uTezmoNFeBanco.
//
//   TQuery q(conexao);                       // std::shared_ptr<TConexao>
//   q.SQL().Add("select CNPJ, DES_EMPRESA from QZEV_EMPRESAS");
//   q.SQL().Add(" where ID_SERVER = :SERVER");
//   q.ParamByName("SERVER").SetAsString(server);
//   q.Open();
//   while (!q.Eof()) { use(q.FieldByName("CNPJ").AsString()); q.Next(); }
//   q.Close();
//
//   TCommand cmd(conexao);
//   cmd.CommandText().Add("update qzeventrada set STATUS = 7");
//   cmd.CommandText().Add(" where ID_ENVIO = :ID");
//   cmd.ParamByName("ID").SetAsInteger(id);
//   cmd.Execute();                           // rows changed
//
// TQuery is a TDataSet (uDadosDataSet.h): rows can be edited and, with
// cached updates, saved together. TClientDataSet copies the rows of a
// provider query and saves its change log through that query's connection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosDataSet.h"
#include "foundation/dados/uDadosParametros.h"

// The lines of an SQL text.
class TLinhasSql {
 public:
  void Add(const std::string& linha) { linhas_.push_back(linha); }
  void Clear() { linhas_.clear(); }
  int Count() const { return static_cast<int>(linhas_.size()); }
  const std::string& operator[](int indice) const { return linhas_.at(indice); }
  // The lines joined with "\n"; SetText splits at "\n" (a "\r" before it
  // is dropped).
  std::string Text() const;
  void SetText(const std::string& texto);

 private:
  std::vector<std::string> linhas_;
};

class TQuery : public TDataSet {
 public:
  TQuery() = default;
  explicit TQuery(std::shared_ptr<TConexao> conexao) : conexao_(std::move(conexao)) {}

  const std::shared_ptr<TConexao>& Connection() const { return conexao_; }
  void SetConnection(std::shared_ptr<TConexao> conexao) { conexao_ = std::move(conexao); }

  TLinhasSql& SQL() { return sql_; }
  const TLinhasSql& SQL() const { return sql_; }
  // The parameters named in SQL(), with the values given so far.
  TParams& Params();
  TParam& ParamByName(const std::string& nome) { return Params().ParamByName(nome); }

  // Open reads at most this many rows (0, the default, reads them all).
  std::size_t MaxLinhas() const { return maxLinhas_; }
  void SetMaxLinhas(std::size_t maxLinhas) { maxLinhas_ = maxLinhas; }

  // Runs SQL() as a statement (the query stays closed); returns rows changed.
  std::int64_t ExecSQL();
  std::int64_t RowsAffected() const { return linhasAfetadas_; }

 protected:
  TResultado Carrega() override;
  std::shared_ptr<TConexao> ConexaoAtualizacao() const override;
  std::string TabelaAtualizacaoPadrao() const override { return TabelaDoSelect(sql_.Text()); }

 private:
  TConexao& ConexaoAberta() const;

  std::shared_ptr<TConexao> conexao_;
  TLinhasSql sql_;
  TParams params_;
  std::size_t maxLinhas_ = 0;
  std::int64_t linhasAfetadas_ = 0;
};

class TCommand {
 public:
  TCommand() = default;
  explicit TCommand(std::shared_ptr<TConexao> conexao) : conexao_(std::move(conexao)) {}

  const std::shared_ptr<TConexao>& Connection() const { return conexao_; }
  void SetConnection(std::shared_ptr<TConexao> conexao) { conexao_ = std::move(conexao); }
  TLinhasSql& CommandText() { return texto_; }
  const TLinhasSql& CommandText() const { return texto_; }
  TParams& Params();
  TParam& ParamByName(const std::string& nome) { return Params().ParamByName(nome); }

  // Runs the text; returns rows changed. Throws EErroBanco.
  std::int64_t Execute();
  std::int64_t RowsAffected() const { return linhasAfetadas_; }

 private:
  std::shared_ptr<TConexao> conexao_;
  TLinhasSql texto_;
  TParams params_;
  std::int64_t linhasAfetadas_ = 0;
};

// A data set that keeps its own change log over the rows of a provider
// query: opening opens the provider (its AfterOpen runs), copies columns,
// provider flags and rows, and closes it again unless it was already open.
// Saves always go through the change log (cached updates), written on the
// provider's connection and table with the provider's key fields.
class TClientDataSet : public TDataSet {
 public:
  TClientDataSet();
  TQuery* ProviderDataSet() const { return provedor_; }
  void SetProviderDataSet(TQuery* provedor) { provedor_ = provedor; }

 protected:
  TResultado Carrega() override;
  std::shared_ptr<TConexao> ConexaoAtualizacao() const override;
  std::string TabelaAtualizacaoPadrao() const override;
  void CamposCriados() override;

 private:
  TQuery& Provedor() const;

  TQuery* provedor_ = nullptr;
  std::vector<TProviderFlags> flagsProvedor_;
};
