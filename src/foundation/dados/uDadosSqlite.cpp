// SQLite backend of the data-access layer. Date-times are stored as text
// "YYYY-MM-DD HH:MM:SS", so quoted comparisons and ordering work on them.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <list>
#include <memory>
#include <string>

#include "foundation/dados/interno/uDadosMotor.h"
#include "foundation/texto/uTexto.h"

namespace {

// Field kind from a column's declared type, by SQLite's own affinity rules
// plus the date-time names.
TTipoCampo TipoDeclarado(const char* declarado) {
  if (!declarado || !*declarado) return ftUnknown;
  const std::string tipo = Maiusculas(declarado);
  if (Contem(tipo, "INT")) return ftInteger;
  if (Contem(tipo, "DATE") || Contem(tipo, "TIME")) return ftDateTime;
  if (Contem(tipo, "TEXT") || Contem(tipo, "CLOB") || Contem(tipo, "MEMO")) return ftMemo;
  if (Contem(tipo, "CHAR")) return ftString;
  if (Contem(tipo, "BLOB") || Contem(tipo, "BYTE") || Contem(tipo, "BINARY")) return ftBlob;
  return ftFloat;  // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL, NUMBER
}

TTipoCampo TipoArmazenado(int tipo) {
  switch (tipo) {
    case SQLITE_INTEGER: return ftInteger;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
  }
}

// A statement ready to run, as sqlite3_prepare_v2 made it.
sqlite3_stmt* PreparaUm(sqlite3* banco, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* resto = nullptr;
  if (sqlite3_prepare_v3(banco, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         &resto) != SQLITE_OK)
    throw EErroBanco(sqlite3_errmsg(banco));
  if (!stmt) throw EErroBanco("Comando SQL vazio");
  for (; resto && *resto; ++resto)
    if (!std::isspace(static_cast<unsigned char>(*resto)) && *resto != ';') {
      sqlite3_finalize(stmt);
      throw EErroBanco("Só um comando SQL por vez: [" + std::string(resto) + "]");
    }
  return stmt;
}

// The statements a connection ran last, kept prepared: the server runs the
// same few dozen statements for every request, and preparing one costs as
// much as running it. A statement is lent to one command at a time and
// comes back reset, its values cleared, so it holds no read snapshot and no
// lock between uses. The least recently used one past the limit is
// finalised.
class TComandosPreparados {
 public:
  explicit TComandosPreparados(sqlite3* banco) : banco_(banco) {}
  ~TComandosPreparados() {
    for (auto& guardado : guardados_) sqlite3_finalize(guardado.stmt);
  }
  TComandosPreparados(const TComandosPreparados&) = delete;
  TComandosPreparados& operator=(const TComandosPreparados&) = delete;

  sqlite3_stmt* Empresta(const std::string& sql) {
    for (auto it = guardados_.begin(); it != guardados_.end(); ++it)
      if (!it->emprestado && it->sql == sql) {
        it->emprestado = true;
        guardados_.splice(guardados_.begin(), guardados_, it);
        return it->stmt;
      }
    sqlite3_stmt* stmt = PreparaUm(banco_, sql);
    guardados_.push_front({sql, stmt, true});
    if (guardados_.size() > kLimite) Descarta();
    return stmt;
  }

  void Devolve(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (auto& guardado : guardados_)
      if (guardado.stmt == stmt) guardado.emprestado = false;
  }

 private:
  static constexpr std::size_t kLimite = 64;

  // The least recently used statement not lent out.
  void Descarta() {
    for (auto it = guardados_.rbegin(); it != guardados_.rend(); ++it)
      if (!it->emprestado) {
        sqlite3_finalize(it->stmt);
        guardados_.erase(std::next(it).base());
        return;
      }
  }

  struct TGuardado {
    std::string sql;
    sqlite3_stmt* stmt;
    bool emprestado;
  };
  sqlite3* banco_;
  std::list<TGuardado> guardados_;  // the most recently used first
};

// One run of a statement: borrowed from the connection's prepared ones,
// given back (reset) however the run ends.
class TComandoSqlite {
 public:
  TComandoSqlite(sqlite3* banco, TComandosPreparados& preparados, const std::string& sql)
      : banco_(banco), preparados_(preparados), stmt_(preparados.Empresta(sql)) {}
  ~TComandoSqlite() { preparados_.Devolve(stmt_); }
  TComandoSqlite(const TComandoSqlite&) = delete;
  TComandoSqlite& operator=(const TComandoSqlite&) = delete;

  void Vincula(const std::vector<const TParam*>& valores) {
    const int esperados = sqlite3_bind_parameter_count(stmt_);
    if (esperados != static_cast<int>(valores.size()))
      throw EErroBanco("Número de parâmetros não confere com o comando");
    for (int i = 0; i < esperados; ++i) Vincula(i + 1, valores[i]->Value());
  }

  // Steps once; true while there is a row.
  bool Passo() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw EErroBanco(sqlite3_errmsg(banco_));
  }

  sqlite3_stmt* Stmt() const { return stmt_; }

 private:
  void Vincula(int posicao, const TValor& valor) {
    int rc = SQLITE_OK;
    switch (valor.Tipo()) {
      case ftUnknown: rc = sqlite3_bind_null(stmt_, posicao); break;
      case ftInteger: rc = sqlite3_bind_int64(stmt_, posicao, valor.AsLargeInt()); break;
      case ftFloat: rc = sqlite3_bind_double(stmt_, posicao, valor.AsFloat()); break;
      case ftDateTime: {
        const std::string iso = DateTimeToIso(valor.AsDateTime());
        rc = sqlite3_bind_text(stmt_, posicao, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        break;
      }
      case ftBlob: {
        const std::string bytes = valor.AsString();
        rc = sqlite3_bind_blob(stmt_, posicao, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const std::string texto = valor.AsString();
        rc = sqlite3_bind_text(stmt_, posicao, texto.data(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
      }
    }
    if (rc != SQLITE_OK) throw EErroBanco(sqlite3_errmsg(banco_));
  }

  sqlite3* banco_;
  TComandosPreparados& preparados_;
  sqlite3_stmt* stmt_;
};

TValor LeValor(sqlite3_stmt* stmt, int coluna, TTipoCampo tipoCampo) {
  switch (sqlite3_column_type(stmt, coluna)) {
    case SQLITE_NULL: return TValor();
    case SQLITE_INTEGER: return TValor::Inteiro(sqlite3_column_int64(stmt, coluna));
    case SQLITE_FLOAT: return TValor::Real(sqlite3_column_double(stmt, coluna));
    case SQLITE_BLOB: {
      const auto* dados = static_cast<const char*>(sqlite3_column_blob(stmt, coluna));
      return TValor::Bytes(std::string(dados ? dados : "", sqlite3_column_bytes(stmt, coluna)));
    }
    default: {
      const auto* dados = reinterpret_cast<const char*>(sqlite3_column_text(stmt, coluna));
      std::string texto(dados ? dados : "", sqlite3_column_bytes(stmt, coluna));
      if (tipoCampo == ftDateTime)
        if (const std::optional<TDateTime> data = IsoToDateTime(texto)) return TValor::DataHora(*data);
      if (tipoCampo == ftMemo) return TValor::Memo(std::move(texto));
      if (tipoCampo == ftBlob) return TValor::Bytes(std::move(texto));
      return TValor::Texto(std::move(texto));
    }
  }
}

class TMotorSqlite : public TMotorBanco {
 public:
  explicit TMotorSqlite(const TParametrosConexao& params) {
    const std::string arquivo = params.Values("Database");
    const std::string modo = params.Values("OpenMode");
    const std::string bloqueio = params.Values("LockingMode");
    if (!bloqueio.empty() && bloqueio != "Normal")
      throw EErroBanco("Modo de bloqueio do SQLite não suportado: [" + bloqueio + "]");
    int flags = SQLITE_OPEN_READWRITE;
    if (modo == "CreateUTF8") flags |= SQLITE_OPEN_CREATE;
    else if (!modo.empty() && modo != "ReadWrite")
      throw EErroBanco("Modo de abertura do SQLite não suportado: [" + modo + "]");
    if (arquivo.empty()) throw EErroBanco("Banco SQLite sem arquivo (Database vazio)");
    const int rc = sqlite3_open_v2(arquivo.c_str(), &banco_, flags, nullptr);
    if (rc != SQLITE_OK) {
      const std::string erro = banco_ ? sqlite3_errmsg(banco_) : sqlite3_errstr(rc);
      sqlite3_close_v2(banco_);
      throw EErroBanco("Não foi possível abrir o banco SQLite [" + arquivo + "]: " + erro);
    }
    // SQLite opens a file it may not write read-only without a word; every
    // program writes to its databases, so that is a failure to open.
    if (sqlite3_db_readonly(banco_, "main") == 1) {
      sqlite3_close_v2(banco_);
      throw EErroBanco("Não foi possível abrir o banco SQLite [" + arquivo +
                       "]: somente leitura (sem permissão de escrita no arquivo)");
    }
    sqlite3_extended_result_codes(banco_, 0);
    // The three programs share the file: wait for another writer instead of
    // failing at once.
    sqlite3_busy_timeout(banco_, 10000);
    preparados_ = std::make_unique<TComandosPreparados>(banco_);
    try {
      // With the write-ahead log readers never block the writer nor it them.
      // A commit is in the log, and so in every later reader's view, when it
      // returns: a program that dies after it loses nothing. The log is
      // flushed to the disk at each checkpoint, not at each commit (a flush
      // cost more than the statements of a commit): a power cut may take
      // back the last commits before it, never leaving the file damaged.
      // The log mode stays with the file once set.
      Executa("PRAGMA journal_mode=WAL", {});
      Executa("PRAGMA synchronous=NORMAL", {});
    } catch (...) {
      // any failure of the set-up: the half-open connection is closed
      preparados_.reset();
      sqlite3_close_v2(banco_);
      throw;
    }
  }
  ~TMotorSqlite() override {
    preparados_.reset();
    sqlite3_close_v2(banco_);
  }

  std::int64_t Executa(const std::string& sql, const std::vector<const TParam*>& valores) override {
    TComandoSqlite comando(banco_, *preparados_, sql);
    comando.Vincula(valores);
    const auto antes = sqlite3_total_changes64(banco_);
    while (comando.Passo()) {
    }
    return sqlite3_total_changes64(banco_) != antes ? sqlite3_changes64(banco_) : 0;
  }

  TResultado Consulta(const std::string& sql, const std::vector<const TParam*>& valores,
                      std::size_t maxLinhas) override {
    TComandoSqlite comando(banco_, *preparados_, sql);
    comando.Vincula(valores);
    sqlite3_stmt* stmt = comando.Stmt();
    TResultado resultado;
    const int colunas = sqlite3_column_count(stmt);
    for (int c = 0; c < colunas; ++c)
      resultado.campos.push_back({sqlite3_column_name(stmt, c), TipoDeclarado(sqlite3_column_decltype(stmt, c))});
    while ((maxLinhas == 0 || resultado.linhas.size() < maxLinhas) && comando.Passo()) {
      std::vector<TValor> linha;
      linha.reserve(colunas);
      for (int c = 0; c < colunas; ++c) {
        TDefCampo& campo = resultado.campos[c];
        if (campo.tipo == ftUnknown && sqlite3_column_type(stmt, c) != SQLITE_NULL)
          campo.tipo = TipoArmazenado(sqlite3_column_type(stmt, c));
        linha.push_back(LeValor(stmt, c, campo.tipo));
      }
      resultado.linhas.push_back(std::move(linha));
    }
    for (auto& campo : resultado.campos)
      if (campo.tipo == ftUnknown) campo.tipo = ftString;
    return resultado;
  }

  // A text or blob is opened as a blob: the handle gives its size from the
  // row's header and reads only the pages of the part asked for, where any
  // SQL function given the value would have read all of it first.
  std::optional<TInicioValor> InicioDoValor(const TLocalValor& local, const std::string& sql,
                                            const std::vector<const TParam*>& valores,
                                            std::size_t maximo) override {
    const TResultado linha =
        Consulta("select rowid, typeof(" + local.coluna + ") from " + local.tabela + " where " + local.chave + " = ?",
                 valores, 1);
    if (linha.linhas.empty()) return std::nullopt;
    const std::string tipo = linha.linhas[0][1].AsString();
    TInicioValor valor;
    if (tipo == "null") {
      valor.nulo = true;
      valor.inteiro = true;
      return valor;
    }
    if (tipo != "text" && tipo != "blob") {  // a number: short, read as the kind's SQL reads it
      const TResultado curto = Consulta(sql, valores, 1);
      if (curto.linhas.empty()) return std::nullopt;
      valor.tamanho = curto.linhas[0][0].AsLargeInt();
      valor.inicio = curto.linhas[0][1].AsString().substr(0, maximo);
      valor.inteiro = valor.inicio.size() == static_cast<std::size_t>(valor.tamanho);
      return valor;
    }
    sqlite3_blob* aberto = nullptr;
    const int abriu = sqlite3_blob_open(banco_, "main", local.tabela.c_str(), local.coluna.c_str(),
                                        linha.linhas[0][0].AsLargeInt(), 0, &aberto);
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(aberto, sqlite3_blob_close);
    if (abriu != SQLITE_OK) throw EErroBanco(sqlite3_errmsg(banco_));
    valor.tamanho = sqlite3_blob_bytes(blob.get());
    const std::size_t lidos = std::min(maximo, static_cast<std::size_t>(valor.tamanho));
    valor.inicio.resize(lidos);
    const int rc = sqlite3_blob_read(blob.get(), valor.inicio.data(), static_cast<int>(lidos), 0);
    if (rc != SQLITE_OK) throw EErroBanco(sqlite3_errstr(rc));
    valor.inteiro = lidos == static_cast<std::size_t>(valor.tamanho);
    return valor;
  }

  // The write lock is taken at the start: a transaction that first read and
  // then had to wait to write would fail at once ("database is locked")
  // instead of waiting, once another connection had written meanwhile.
  void IniciaTransacao() override { Executa("BEGIN IMMEDIATE", {}); }
  void ConfirmaTransacao() override { Executa("COMMIT", {}); }
  void DesfazTransacao() override { Executa("ROLLBACK", {}); }

 private:
  sqlite3* banco_ = nullptr;
  std::unique_ptr<TComandosPreparados> preparados_;
};

}  // namespace

std::unique_ptr<TMotorBanco> AbreMotorSqlite(const TParametrosConexao& params) {
  return std::make_unique<TMotorSqlite>(params);
}
