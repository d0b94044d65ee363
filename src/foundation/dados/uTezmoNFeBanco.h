#pragma once
// One database the system reaches (kind, server, database, user, password)
// with its current data-access connection, and the SQL dialect adapter.
//
//   TBanco banco;
//   banco.SetTipo(tbSQLite);
//   banco.SetDataBase("/var/tezmo/config.db");
//   if (const TResultadoOperacao abertura = banco.Abrir(); !abertura.sucesso)
//     GravaLog("... " + abertura.xMotivo);
//   TQuery q(banco.Conexao());
//
// Every Abrir of the four named kinds builds a new connection object; whoever
// holds the previous one (a data module, a query) keeps it until pointed at
// Conexao() again.

#include <memory>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDialetoSql.h"
#include "foundation/texto/uResultadoOperacao.h"

class TBanco {
 public:
  TBanco();
  ~TBanco();
  TBanco(const TBanco&) = delete;
  TBanco& operator=(const TBanco&) = delete;

  const std::shared_ptr<TConexao>& Conexao() const { return conexao_; }
  void SetConexao(std::shared_ptr<TConexao> conexao) { conexao_ = std::move(conexao); }
  TTipoBanco Tipo() const { return tipo_; }
  void SetTipo(TTipoBanco tipo) { tipo_ = tipo; }
  const std::string& DataBase() const { return dataBase_; }
  void SetDataBase(const std::string& valor) { dataBase_ = valor; }
  const std::string& Host() const { return host_; }
  void SetHost(const std::string& valor) { host_ = valor; }
  const std::string& Usuario() const { return usuario_; }
  void SetUsuario(const std::string& valor) { usuario_ = valor; }
  // The password only ever goes into the connection parameters.
  const std::string& Senha() const { return senha_; }
  void SetSenha(const std::string& valor) { senha_ = valor; }
  bool Conectado() const { return conectado_; }
  void SetConectado(bool valor) { conectado_ = valor; }

  // Builds a new connection for Tipo() (tbConexaoAtual: reuses the current
  // one with its parameters) and opens it. A failure's text is the
  // data-access layer's message (for tbOutro, that the kind is unknown;
  // nothing is built or opened). Never throws.
  TResultadoOperacao Abrir();
  // Closes the current connection (a transaction left open is undone).
  // Conectado() does not change.
  void Fechar();
  // An open database that is not the one its user expects: closed, and
  // held as a failed opening.
  void Recusa();

 private:
  std::string senha_;
  std::string dataBase_;
  std::string host_;
  std::string usuario_;
  TTipoBanco tipo_ = tbOracle;
  bool conectado_ = false;
  std::shared_ptr<TConexao> conexao_;
};

// A new, not yet opened connection of a kind, from its row of uTipoBanco.h:
// its backend and its parameters with the description's values in them. The
// three server kinds go through unixODBC to the driver registered in
// odbcinst.ini as "TezmoNFe Oracle", "TezmoNFe SQLServer" or "TezmoNFe
// Informix". Throws EErroBanco for a kind without a row.
std::shared_ptr<TConexao> ConexaoDoTipo(TTipoBanco tipo, const std::string& host, const std::string& banco,
                                        const std::string& usuario, const std::string& senha);
// The same for each kind, with only the fields it uses.
std::shared_ptr<TConexao> ConexaoOracle(const std::string& banco, const std::string& usuario,
                                        const std::string& senha);
std::shared_ptr<TConexao> ConexaoSQLServer(const std::string& host, const std::string& banco,
                                           const std::string& usuario, const std::string& senha);
std::shared_ptr<TConexao> ConexaoSQLite(const std::string& banco, const std::string& usuario,
                                        const std::string& senha);
std::shared_ptr<TConexao> ConexaoInformix(const std::string& host, const std::string& banco,
                                          const std::string& usuario, const std::string& senha);

// Lets the connection read rows other sessions are changing without waiting
// for their locks, as the server and the monitor read the work rows:
// "SET ISOLATION TO DIRTY READ", or the kind's own statement for it (none on
// a kind that has no such setting). Throws EErroBanco as Executa does.
void LeSemEsperarBloqueios(TConexao& conexao);

// Adapts a statement to the kind that will run it: on Informix every
// "coalesce(" (any case) becomes "nvl("; on every other kind a trailing
// "FOR READ ONLY" is removed and MDY(m,d,y) becomes the kind's date literal.
std::string CompatibilizaBanco(const std::string& comando, TTipoBanco tipo);
