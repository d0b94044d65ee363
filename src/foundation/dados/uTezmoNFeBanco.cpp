/*
 * Builds connections from the database kind's descriptor row and adapts SQL text to the kind.
 * TBanco holds one connection, replaces it on opening and reports failures as a result instead of
 * raising them. The free functions return connections that are set up but not open, so the caller
 * still has to call Open.
 */
#include "foundation/dados/uTezmoNFeBanco.h"

#include "foundation/dados/uTipoBanco.h"

#include <exception>
#include <regex>

namespace {

// Returns a reference to one of the caller's arguments, or to a static empty text, so the result
// must be used while those arguments live.
const std::string& Campo(TCampoBanco campo, const std::string& host, const std::string& banco,
                         const std::string& usuario, const std::string& senha) {
  static const std::string vazio;
  switch (campo) {
    case TCampoBanco::Host: return host;
    case TCampoBanco::DataBase: return banco;
    case TCampoBanco::Usuario: return usuario;
    case TCampoBanco::Senha: return senha;
    case TCampoBanco::Fixo: break;
  }
  return vazio;
}

}  // namespace

// Starts with an unopened connection, so Fechar has an object to call even before the first Abrir.
TBanco::TBanco() : conexao_(std::make_shared<TConexao>()) {}

// The current connection goes with its last holder; a query still pointed at
// it keeps a valid object.
TBanco::~TBanco() = default;

TResultadoOperacao TBanco::Abrir() {
  if (conectado_) Fechar();
  try {
    // A new connection replaces the held one, except for tbConexaoAtual, which opens the held one
    // again with the settings it already has.
    if (tipo_ != tbConexaoAtual) conexao_ = ConexaoDoTipo(tipo_, host_, dataBase_, usuario_, senha_);
    conexao_->Open();
    conectado_ = true;
    return {.sucesso = true};
  } catch (const std::exception& erro) {
    conectado_ = false;
    return {.sucesso = false, .xMotivo = erro.what()};
  }
}

void TBanco::Fechar() { conexao_->Close(); }

// Unlike Fechar alone, this also clears conectado_, so the next Abrir does not close first.
void TBanco::Recusa() {
  Fechar();
  conectado_ = false;
}

std::shared_ptr<TConexao> ConexaoDoTipo(TTipoBanco tipo, const std::string& host, const std::string& banco,
                                        const std::string& usuario, const std::string& senha) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  if (!descritor)
    throw EErroBanco("Tipo de banco não informado ou desconhecido");
  auto conexao = std::make_shared<TConexao>();
  conexao->SetDriverName(std::string(descritor->backend));
  conexao->SetTipo(tipo);
  for (const TParametroConexao& parametro : descritor->parametros) {
    // A Fixo parameter takes its value from the descriptor row; the others take the matching
    // argument. Each is added as "key=value".
    const std::string valor = parametro.campo == TCampoBanco::Fixo
                                  ? std::string(parametro.fixo)
                                  : Campo(parametro.campo, host, banco, usuario, senha);
    conexao->Params().Add(std::string(parametro.chave) + "=" + valor);
  }
  if (descritor->leituraSujaAoAbrir) conexao->SetIsolamento(xiDirtyRead);
  return conexao;
}

std::shared_ptr<TConexao> ConexaoOracle(const std::string& banco, const std::string& usuario,
                                        const std::string& senha) {
  return ConexaoDoTipo(tbOracle, "", banco, usuario, senha);
}

std::shared_ptr<TConexao> ConexaoSQLServer(const std::string& host, const std::string& banco,
                                           const std::string& usuario, const std::string& senha) {
  return ConexaoDoTipo(tbSqlServer, host, banco, usuario, senha);
}

std::shared_ptr<TConexao> ConexaoSQLite(const std::string& banco, const std::string& usuario,
                                        const std::string& senha) {
  return ConexaoDoTipo(tbSQLite, "", banco, usuario, senha);
}

std::shared_ptr<TConexao> ConexaoInformix(const std::string& host, const std::string& banco,
                                          const std::string& usuario, const std::string& senha) {
  return ConexaoDoTipo(tbInformix, host, banco, usuario, senha);
}

// The wording must keep matching EhComandoDirtyRead, by which PreparaComando recognises the
// statement and swaps in the kind's own.
void LeSemEsperarBloqueios(TConexao& conexao) { conexao.Executa("SET ISOLATION TO DIRTY READ"); }

// For a kind with its own dialect only the function name changes: "Coalesce(a, 0)" becomes "nvl(a,
// 0)", while MDY and FOR READ ONLY stay. The bracket must follow the name directly. Other kinds,
// including one without a row, lose FOR READ ONLY and get their date literals; the dirty-read
// statement is left to PreparaComando.
std::string CompatibilizaBanco(const std::string& comando, TTipoBanco tipo) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  if (descritor && descritor->dialetoProprio) {
    static const std::regex coalesce("coalesce\\(", std::regex::icase);
    return std::regex_replace(comando, coalesce, "nvl(");
  }
  return TrocaMdy(RemoveForReadOnly(comando), tipo);
}
