/*
 * Runs SQL texts kept as lines, with their parameters, on a shared connection, and feeds a client
 * data set from a query. TQuery and TCommand join the lines and bring the parameter list up to
 * date each time Params() is called, so values can be set before running. TClientDataSet copies
 * its provider's columns and rows in Carrega, and CamposCriados applies the flags gathered there.
 */
#include "foundation/dados/uDadosQuery.h"

// ---- TLinhasSql -----------------------------------------------------------

std::string TLinhasSql::Text() const {
  std::string texto;
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    // The break keeps words of neighbouring lines apart and ends a "--" comment with its own line.
    if (i) texto += '\n';
    texto += linhas_[i];
  }
  return texto;
}

void TLinhasSql::SetText(const std::string& texto) {
  linhas_.clear();
  if (texto.empty()) return;
  std::size_t inicio = 0;
  while (true) {
    const std::size_t fim = texto.find('\n', inicio);
    std::string linha = texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas_.push_back(std::move(linha));
    // A final line break adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty
    // one.
    if (fim == std::string::npos || fim + 1 == texto.size()) break;
    inicio = fim + 1;
  }
}

// ---- TQuery ---------------------------------------------------------------

TParams& TQuery::Params() {
  // Values set earlier survive a change of the text as long as their names are still in it.
  params_.AcompanhaSql(sql_.Text());
  return params_;
}

TConexao& TQuery::ConexaoAberta() const {
  // Checks only that a connection was set, not its state.
  if (!conexao_) throw EErroBanco("Consulta sem conexão com o banco de dados");
  return *conexao_;
}

TResultado TQuery::Carrega() { return ConexaoAberta().Consulta(sql_.Text(), Params(), maxLinhas_); }

std::shared_ptr<TConexao> TQuery::ConexaoAtualizacao() const {
  // Called just for its exception when no connection is set.
  ConexaoAberta();
  return conexao_;
}

std::int64_t TQuery::ExecSQL() {
  linhasAfetadas_ = ConexaoAberta().Executa(sql_.Text(), Params());
  return linhasAfetadas_;
}

// ---- TCommand -------------------------------------------------------------

TParams& TCommand::Params() {
  params_.AcompanhaSql(texto_.Text());
  return params_;
}

std::int64_t TCommand::Execute() {
  if (!conexao_) throw EErroBanco("Comando sem conexão com o banco de dados");
  linhasAfetadas_ = conexao_->Executa(texto_.Text(), Params());
  return linhasAfetadas_;
}

// ---- TClientDataSet -------------------------------------------------------

TClientDataSet::TClientDataSet() { SetCachedUpdates(true); }

// The provider is not owned, so it must outlive its use here.
TQuery& TClientDataSet::Provedor() const {
  if (!provedor_) throw EErroBanco("Conjunto de dados sem consulta de origem");
  return *provedor_;
}

TResultado TClientDataSet::Carrega() {
  TQuery& provedor = Provedor();
  // Noted before Open, to decide at the end whether to close the provider.
  const bool jaAberto = provedor.Active();
  provedor.Open();
  TResultado resultado;
  flagsProvedor_.clear();
  for (int i = 0; i < provedor.FieldCount(); ++i) {
    TField& campo = provedor.Fields(i);
    resultado.campos.push_back({campo.FieldName(), campo.DataType()});
    flagsProvedor_.push_back(campo.ProviderFlags());
  }
  // The copy loop moves the provider's own cursor, so an already open provider gets its row back
  // afterwards.
  const int posicao = provedor.RecNo();
  for (provedor.First(); !provedor.Eof(); provedor.Next()) {
    std::vector<TValor> linha;
    for (int i = 0; i < provedor.FieldCount(); ++i) linha.push_back(provedor.Fields(i).Value());
    resultado.linhas.push_back(std::move(linha));
  }
  if (!jaAberto) provedor.Close();
  else if (posicao > 0) provedor.SetRecNo(posicao);
  return resultado;
}

void TClientDataSet::CamposCriados() {
  // Flags match fields by position. The provider's flags replace this set's own, except that a
  // pfInKey already set here is kept.
  for (int i = 0; i < FieldCount() && i < static_cast<int>(flagsProvedor_.size()); ++i)
    Fields(i).SetProviderFlags(flagsProvedor_[i] | (Fields(i).ProviderFlags() & pfInKey));
}

std::shared_ptr<TConexao> TClientDataSet::ConexaoAtualizacao() const {
  const auto& conexao = Provedor().Connection();
  if (!conexao) throw EErroBanco("Consulta de origem sem conexão com o banco de dados");
  return conexao;
}

std::string TClientDataSet::TabelaAtualizacaoPadrao() const { return Provedor().UpdateTableName(); }
