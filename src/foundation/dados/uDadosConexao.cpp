/*
 * Opens the backend that the driver name selects and passes statements to it. Executa and Consulta
 * adapt the SQL to the database kind, replace named parameters by position and line up their
 * values before the backend runs it. Holding a backend is what counts as connected, and
 * emTransacao_ records whether a transaction is open, so a misplaced call is refused before the
 * database sees it. TTransacao ties a transaction to a scope.
 */
#include "foundation/dados/uDadosConexao.h"

#include "foundation/dados/interno/uDadosMotor.h"
#include "foundation/texto/uTexto.h"

namespace {

// The values of the parameters in marker order.
std::vector<const TParam*> ValoresNaOrdem(const std::vector<std::string>& nomes, const TParams& params) {
  std::vector<const TParam*> valores;
  for (const auto& nome : nomes) {
    const TParam* p = params.FindParam(nome);
    if (!p) throw EErroBanco("Parâmetro [" + nome + "] sem valor");
    // Pointers into `params`, not copies: it must outlive the backend call. A name listed twice
    // puts its value in twice.
    valores.push_back(p);
  }
  return valores;
}

// A connection-string value: in braces, with "}" doubled, whenever it holds
// a character that could end it or start another attribute (";", "{", "}",
// "=") or a blank; plain otherwise, since some drivers (the SQLite one among
// them) read braces literally. Either way no value can add an attribute.
std::string ValorOdbc(const std::string& valor) {
  if (valor.find_first_of(";{}= \t\r\n") == std::string::npos) return valor;
  // "a;b}c" becomes "{a;b}}c}".
  std::string entre = "{";
  for (char c : valor) {
    entre += c;
    if (c == '}') entre += '}';
  }
  return entre + "}";
}

}  // namespace

void TParametrosConexao::Add(const std::string& linha) { linhas_.push_back(linha); }

std::string TParametrosConexao::Values(const std::string& nome) const {
  const std::string procurado = Maiusculas(nome);
  for (const auto& linha : linhas_) {
    const auto igual = linha.find('=');
    // Split at the first "=", so "Database=a=b" gives "a=b"; a line without "=" is skipped.
    if (igual != std::string::npos && Maiusculas(linha.substr(0, igual)) == procurado)
      return linha.substr(igual + 1);
  }
  return "";
}

TConexao::TConexao() = default;

TConexao::~TConexao() { Close(); }

void TConexao::Open() {
  if (motor_) return;
  if (driver_.empty())
    throw EErroBanco("Conexão sem parâmetros: nenhum driver de banco de dados definido");
  // If the backend cannot be opened the exception leaves motor_ empty, and Open may be tried
  // again.
  if (driver_ == "SQLite") motor_ = AbreMotorSqlite(params_);
  else if (driver_ == "ODBC") motor_ = AbreMotorOdbc(TextoConexaoOdbc(), isolamento_);
  else throw EErroBanco("Driver de banco de dados desconhecido: [" + driver_ + "]");
  emTransacao_ = false;
}

void TConexao::Close() {
  if (!motor_) return;
  if (emTransacao_) {
    try {
      motor_->DesfazTransacao();
    } catch (const EErroBanco&) {
      // Closing ends the transaction anyway.
    }
    emTransacao_ = false;
  }
  motor_.reset();
}

bool TConexao::Connected() const { return motor_ != nullptr; }

TMotorBanco& TConexao::Motor() {
  if (!motor_) throw EErroBanco("A conexão com o banco de dados não está aberta");
  return *motor_;
}

void TConexao::StartTransaction() {
  if (emTransacao_) throw EErroBanco("Já existe uma transação aberta nesta conexão");
  Motor().IniciaTransacao();
  emTransacao_ = true;
}

void TConexao::Commit() {
  if (!emTransacao_) throw EErroBanco("Nenhuma transação aberta para confirmar");
  // The flag falls only after the backend has confirmed: a refused commit still counts as open and
  // can be rolled back.
  Motor().ConfirmaTransacao();
  emTransacao_ = false;
}

void TConexao::Rollback() {
  if (!emTransacao_) throw EErroBanco("Nenhuma transação aberta para desfazer");
  // Cleared before the call, so even a failed rollback leaves the connection ready to start
  // another transaction.
  emTransacao_ = false;
  Motor().DesfazTransacao();
}

std::int64_t TConexao::Executa(const std::string& sql, const TParams& params) {
  const std::string preparado = PreparaComando(sql, tipo_);
  // Only a statement emptied by the adaptation is skipped; one that was blank from the start still
  // reaches the backend.
  if (SemComandoSql(preparado) && !SemComandoSql(sql)) return 0;  // nothing this kind needs to run
  const TSqlPosicional posicional = ConvertePosicional(preparado);
  return Motor().Executa(posicional.texto, ValoresNaOrdem(posicional.nomes, params));
}

TResultado TConexao::Consulta(const std::string& sql, const TParams& params, std::size_t maxLinhas) {
  const TSqlPosicional posicional = ConvertePosicional(PreparaComando(sql, tipo_));
  return Motor().Consulta(posicional.texto, ValoresNaOrdem(posicional.nomes, params), maxLinhas);
}

std::optional<TInicioValor> TConexao::InicioDoValor(const TLocalValor& local, std::size_t maximo) {
  TParams params;
  params.Add("CHAVE").SetAsInteger(local.valorChave);
  // Table and column names cannot be bound as parameters, so they are joined into the text; the
  // key value is bound. The size comes first, then the value, as the backend expects.
  const TSqlPosicional posicional = ConvertePosicional("select " + TamanhoDoValor(local.coluna, tipo_) + ", " +
                                                      local.coluna + " from " + local.tabela + " where " +
                                                      local.chave + " = :CHAVE");
  return Motor().InicioDoValor(local, posicional.texto, ValoresNaOrdem(posicional.nomes, params), maximo);
}

std::string TConexao::TextoConexaoOdbc() const {
  std::string texto;
  for (const auto& linha : params_.Linhas()) {
    const auto igual = linha.find('=');
    if (igual == std::string::npos) continue;
    if (!texto.empty()) texto += ';';
    // "DRIVER=abc" and "UID=a b" give "DRIVER=abc;UID={a b}".
    texto += linha.substr(0, igual) + "=" + ValorOdbc(linha.substr(igual + 1));
  }
  return texto;
}

// If the start is refused the object never exists and its destructor does not run, so a
// transaction that was already open is not rolled back.
TTransacao::TTransacao(TConexao& conexao) : conexao_(conexao) { conexao_.StartTransaction(); }

TTransacao::~TTransacao() {
  if (encerrada_) return;
  try {
    conexao_.Rollback();
  } catch (const EErroBanco&) {
    // The connection may already be gone; nothing is left to undo then.
  }
}

void TTransacao::Commit() {
  conexao_.Commit();
  // Set only after success, so the destructor still rolls back a refused commit.
  encerrada_ = true;
}
