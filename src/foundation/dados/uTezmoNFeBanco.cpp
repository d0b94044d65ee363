#include "foundation/dados/uTezmoNFeBanco.h"

#include <exception>
#include <regex>

namespace {

std::shared_ptr<TConexao> NovaConexao(const std::string& driver, TTipoBanco tipo) {
  auto conexao = std::make_shared<TConexao>();
  conexao->SetDriverName(driver);
  conexao->SetTipo(tipo);
  return conexao;
}

}  // namespace

TBanco::TBanco() : conexao_(std::make_shared<TConexao>()) {}

// The current connection goes with its last holder; a query still pointed at
// it keeps a valid object.
TBanco::~TBanco() = default;

TResultadoOperacao TBanco::Abrir() {
  if (conectado_) Fechar();
  try {
    switch (tipo_) {
      case tbOracle: conexao_ = ConexaoOracle(dataBase_, usuario_, senha_); break;
      case tbSqlServer: conexao_ = ConexaoSQLServer(host_, dataBase_, usuario_, senha_); break;
      case tbSQLite: conexao_ = ConexaoSQLite(dataBase_, usuario_, senha_); break;
      case tbInformix: conexao_ = ConexaoInformix(host_, dataBase_, usuario_, senha_); break;
      default: break;  // the current connection, with the parameters it has
    }
    conexao_->Open();
    conectado_ = true;
    return {.sucesso = true};
  } catch (const std::exception& erro) {
    conectado_ = false;
    return {.sucesso = false, .xMotivo = erro.what()};
  }
}

void TBanco::Fechar() { conexao_->Close(); }

void TBanco::Recusa() {
  Fechar();
  conectado_ = false;
}

std::shared_ptr<TConexao> ConexaoOracle(const std::string& banco, const std::string& usuario,
                                        const std::string& senha) {
  auto conexao = NovaConexao("ODBC", tbOracle);
  conexao->Params().Add("DRIVER=TezmoNFe Oracle");
  conexao->Params().Add("DBQ=" + banco);
  conexao->Params().Add("UID=" + usuario);
  conexao->Params().Add("PWD=" + senha);
  return conexao;
}

std::shared_ptr<TConexao> ConexaoSQLServer(const std::string& host, const std::string& banco,
                                           const std::string& usuario, const std::string& senha) {
  auto conexao = NovaConexao("ODBC", tbSqlServer);
  conexao->Params().Add("DRIVER=TezmoNFe SQLServer");
  conexao->Params().Add("DATABASE=" + banco);
  conexao->Params().Add("SERVER=" + host);
  conexao->Params().Add("UID=" + usuario);
  conexao->Params().Add("PWD=" + senha);
  return conexao;
}

std::shared_ptr<TConexao> ConexaoSQLite(const std::string& banco, const std::string& /*usuario*/,
                                        const std::string& /*senha*/) {
  auto conexao = NovaConexao("SQLite", tbSQLite);
  conexao->Params().Add("Database=" + banco);
  conexao->Params().Add("OpenMode=ReadWrite");
  conexao->Params().Add("LockingMode=Normal");
  return conexao;
}

// The statements this layer generates name tables without an owner, which
// on Informix resolves them under the database's default owner "informix".
std::shared_ptr<TConexao> ConexaoInformix(const std::string& host, const std::string& banco,
                                          const std::string& usuario, const std::string& senha) {
  auto conexao = NovaConexao("ODBC", tbInformix);
  conexao->Params().Add("DRIVER=TezmoNFe Informix");
  conexao->Params().Add("SERVER=" + host);
  conexao->Params().Add("DATABASE=" + banco);
  conexao->Params().Add("UID=" + usuario);
  conexao->Params().Add("PWD=" + senha);
  conexao->Params().Add("CLIENT_LOCALE=en_US.CP1252");
  conexao->SetIsolamento(xiDirtyRead);
  return conexao;
}

void LeSemEsperarBloqueios(TConexao& conexao) { conexao.Executa("SET ISOLATION TO DIRTY READ"); }

std::string CompatibilizaBanco(const std::string& comando, TTipoBanco tipo) {
  if (tipo == tbInformix) {
    static const std::regex coalesce("coalesce\\(", std::regex::icase);
    return std::regex_replace(comando, coalesce, "nvl(");
  }
  return TrocaMdy(RemoveForReadOnly(comando), tipo);
}
