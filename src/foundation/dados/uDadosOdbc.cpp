// unixODBC backend of the data-access layer. Text crosses the driver manager
// as wide characters (UTF-16) and is UTF-8 on this side.

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "foundation/dados/interno/uDadosMotor.h"
#include "foundation/texto/uCodePage.h"

namespace {

using TTextoLargo = std::basic_string<SQLWCHAR>;

// Runs SQL through ODBC and turns the results into the layer's own values. AbreMotorOdbc builds a
// TMotorOdbc, which holds one environment and one connection, and each statement runs on a
// TComandoOdbc of its own that lives for a single call. A command is executed first, and only then
// asked for its affected rows, its result set or the start of one value. Parameters go out through
// Vincula and columns come back through LeColuna and LePedacos. Failed ODBC calls become
// EErroBanco, mostly through Verifica, with the diagnostics of the handle concerned.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager speaks UTF-16");

// SQLWCHAR and char16_t have the same size but may be different types, so the units are copied one
// by one instead of casting the string.
TTextoLargo ParaLargo(const std::string& texto) {
  const std::u16string largo = Utf8ToUtf16(texto);
  return TTextoLargo(largo.begin(), largo.end());
}

// The size counts UTF-16 code units, not bytes, and no terminator is needed.
std::string ParaUtf8(const SQLWCHAR* texto, std::size_t tamanho) {
  return Utf16ToUtf8(std::u16string(texto, texto + tamanho));
}

// The diagnostic records of a handle, as one message.
std::string Diagnostico(SQLSMALLINT tipo, SQLHANDLE handle) {
  std::string mensagem;
  // ODBC numbers diagnostic records from 1; the loop ends at the first number that has no record.
  // Several records are joined with line breaks, each as its five-character state in brackets
  // followed by the text.
  for (SQLSMALLINT registro = 1;; ++registro) {
    SQLWCHAR estado[6] = {};
    SQLWCHAR texto[1024] = {};
    SQLINTEGER nativo = 0;
    SQLSMALLINT tamanho = 0;
    const SQLRETURN rc = SQLGetDiagRecW(tipo, handle, registro, estado, &nativo, texto,
                                        static_cast<SQLSMALLINT>(std::size(texto)), &tamanho);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!mensagem.empty()) mensagem += "\n";
    // The reported length is that of the full message, even when it was cut to fit. A message of
    // 1500 units reports 1500, but the buffer holds 1023 and a terminator, so the length is capped
    // at 1023.
    mensagem += "[" + ParaUtf8(estado, 5) + "] " +
                ParaUtf8(texto, std::min<std::size_t>(tamanho, std::size(texto) - 1));
  }
  return mensagem.empty() ? "Erro ODBC sem diagnóstico" : mensagem;
}

// SQL_NO_DATA passes because ODBC 3 also returns it from SQLExecute when an update or delete
// matches no row; that must end as a count of 0, not as an exception. Callers that fetch test for
// it themselves before calling this.
void Verifica(SQLRETURN rc, SQLSMALLINT tipo, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw EErroBanco(Diagnostico(tipo, handle));
}

TTipoCampo TipoOdbc(SQLSMALLINT tipo, SQLULEN precisao, SQLSMALLINT escala) {
  switch (tipo) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: return ftString;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return ftMemo;
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: return ftInteger;
    case SQL_DECIMAL: case SQL_NUMERIC:
      // Any whole number of 18 digits fits in 64 bits, but not every one of 19. So a DECIMAL(18,0)
      // reads as ftInteger, while DECIMAL(19,0), NUMERIC(10,2) and a column reporting precision 0
      // read as ftFloat.
      return escala == 0 && precisao > 0 && precisao <= 18 ? ftInteger : ftFloat;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ftFloat;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP:
    case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return ftBlob;
    // A type not listed here is fetched as text, leaving the conversion to the driver.
    default: return ftString;
  }
}

SQL_TIMESTAMP_STRUCT ParaTimestamp(TDateTime data) {
  int ano, mes, dia, hora, minuto, segundo, milissegundo;
  DecodeDate(data, ano, mes, dia);
  DecodeTime(data, hora, minuto, segundo, milissegundo);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(ano);
  ts.month = static_cast<SQLUSMALLINT>(mes);
  ts.day = static_cast<SQLUSMALLINT>(dia);
  ts.hour = static_cast<SQLUSMALLINT>(hora);
  ts.minute = static_cast<SQLUSMALLINT>(minuto);
  ts.second = static_cast<SQLUSMALLINT>(segundo);
  return ts;
}

// One statement handle with the buffers of its bound parameters.
class TComandoOdbc {
 public:
  explicit TComandoOdbc(SQLHDBC conexao) {
    // When the allocation fails there is no statement handle to ask, so the diagnostics are read
    // from the connection.
    Verifica(SQLAllocHandle(SQL_HANDLE_STMT, conexao, &stmt_), SQL_HANDLE_DBC, conexao);
  }
  ~TComandoOdbc() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }
  TComandoOdbc(const TComandoOdbc&) = delete;
  TComandoOdbc& operator=(const TComandoOdbc&) = delete;

  // Prepares, binds and executes.
  void Executa(const std::string& sql, const std::vector<const TParam*>& valores) {
    TTextoLargo texto = ParaLargo(sql);
    Verifica(SQLPrepareW(stmt_, texto.data(), static_cast<SQLINTEGER>(texto.size())), SQL_HANDLE_STMT, stmt_);
    // The vector gets its final size before the first bind. Vincula hands the driver addresses
    // inside these elements, and growing the vector later would move them and leave the driver
    // with dangling pointers.
    buffers_.resize(valores.size());
    // ODBC numbers parameters from 1, so valores[0] is bound to the first marker.
    for (std::size_t i = 0; i < valores.size(); ++i) Vincula(static_cast<SQLUSMALLINT>(i + 1), *valores[i], buffers_[i]);
    Verifica(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_);
  }

  std::int64_t LinhasAfetadas() {
    SQLLEN linhas = 0;
    Verifica(SQLRowCount(stmt_, &linhas), SQL_HANDLE_STMT, stmt_);
    // A driver reports -1 when it does not know the count; callers then get 0.
    return linhas < 0 ? 0 : linhas;
  }

  TResultado Le(std::size_t maxLinhas) {
    TResultado resultado;
    SQLSMALLINT colunas = 0;
    Verifica(SQLNumResultCols(stmt_, &colunas), SQL_HANDLE_STMT, stmt_);
    for (SQLUSMALLINT c = 1; c <= colunas; ++c) {
      SQLWCHAR nome[256] = {};
      SQLSMALLINT tamanhoNome = 0, tipo = 0, escala = 0, nulo = 0;
      SQLULEN precisao = 0;
      Verifica(SQLDescribeColW(stmt_, c, nome, static_cast<SQLSMALLINT>(std::size(nome)), &tamanhoNome, &tipo,
                               &precisao, &escala, &nulo),
               SQL_HANDLE_STMT, stmt_);
      // The name length is capped like the diagnostic texts: a name longer than the buffer yields
      // its first 255 units.
      resultado.campos.push_back({ParaUtf8(nome, std::min<std::size_t>(tamanhoNome, std::size(nome) - 1)),
                                  TipoOdbc(tipo, precisao, escala)});
    }
    // A maxLinhas of 0 means no limit. The limit is tested before fetching, so with 2 the third
    // row is never requested.
    while (maxLinhas == 0 || resultado.linhas.size() < maxLinhas) {
      const SQLRETURN rc = SQLFetch(stmt_);
      if (rc == SQL_NO_DATA) break;
      Verifica(rc, SQL_HANDLE_STMT, stmt_);
      std::vector<TValor> linha;
      // Columns are read from left to right, once each, because many drivers refuse SQLGetData on
      // a column before the last one read.
      for (SQLUSMALLINT c = 1; c <= colunas; ++c) linha.push_back(LeColuna(c, resultado.campos[c - 1].tipo));
      resultado.linhas.push_back(std::move(linha));
    }
    return resultado;
  }

  // The row of a select of a value's size and the value (TConexao::
  // InicioDoValor): the size, and at most `maximo` bytes of the value.
  std::optional<TInicioValor> LeInicio(std::size_t maximo) {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return std::nullopt;
    Verifica(rc, SQL_HANDLE_STMT, stmt_);
    TInicioValor valor;
    // Read before the value, to keep the left-to-right order that SQLGetData may require.
    const TValor tamanho = LeColuna(1, ftInteger);
    SQLWCHAR nome[2] = {};
    SQLSMALLINT tamanhoNome = 0, tipo = 0, escala = 0, nulo = 0;
    SQLULEN precisao = 0;
    Verifica(SQLDescribeColW(stmt_, 2, nome, 2, &tamanhoNome, &tipo, &precisao, &escala, &nulo), SQL_HANDLE_STMT,
             stmt_);
    // The type of the value column decides the transfer: binary as raw bytes, anything else as
    // UTF-16 converted afterwards.
    const bool bytes = TipoOdbc(tipo, precisao, escala) == ftBlob;
    std::string lido;
    // A text crosses as UTF-16: `maximo` code units hold at least `maximo`
    // bytes of its UTF-8.
    if (!LePedacos(2, bytes ? SQL_C_BINARY : SQL_C_WCHAR, lido, bytes ? maximo : maximo * sizeof(SQLWCHAR),
                   &valor.inteiro)) {
      valor.nulo = true;
      valor.inteiro = true;
      return valor;
    }
    valor.inicio = bytes ? std::move(lido)
                         : ParaUtf8(reinterpret_cast<const SQLWCHAR*>(lido.data()), lido.size() / sizeof(SQLWCHAR));
    // LePedacos stops only between pieces, and a UTF-16 unit can take up to three bytes in UTF-8,
    // so more than `maximo` bytes may arrive. With a `maximo` of 100, a text of 300 ASCII
    // characters comes whole in the first piece; it is cut to 100 here and no longer counts as
    // whole.
    if (valor.inicio.size() > maximo) {
      valor.inicio.resize(maximo);
      valor.inteiro = false;
    }
    valor.tamanho = tamanho.IsNull() ? 0 : tamanho.AsLargeInt();
    return valor;
  }

 private:
  // Storage for one parameter. The driver keeps pointers to these members and reads them at
  // SQLExecute, so they must stay in place and unchanged until then.
  struct TBuffer {
    TTextoLargo texto;
    std::string bytes;
    std::int64_t inteiro = 0;
    SQLINTEGER inteiro32 = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT data{};
    SQLLEN indicador = 0;
  };

  void Vincula(SQLUSMALLINT posicao, const TParam& param, TBuffer& b) {
    const TValor& valor = param.Value();
    SQLSMALLINT tipoC = SQL_C_WCHAR, tipoSql = SQL_WVARCHAR;
    SQLULEN tamanho = 1;
    SQLSMALLINT digitos = 0;
    SQLPOINTER dados = nullptr;
    SQLLEN tamanhoBuffer = 0;
    // A null value has no kind to go by, so the declared type of the parameter chooses the SQL
    // type it is bound with.
    TTipoCampo tipo = valor.IsNull() ? param.DataType() : valor.Tipo();
    switch (tipo) {
      case ftInteger:
        b.inteiro = valor.IsNull() ? 0 : valor.AsLargeInt();
        // For example, 2147483647 goes as a 32-bit integer and 3000000000 as a 64-bit one. A null
        // counts as 0 and takes the 32-bit form.
        if (b.inteiro >= INT32_MIN && b.inteiro <= INT32_MAX) {
          // Every driver takes a 32-bit integer; not all of them a 64-bit one.
          b.inteiro32 = static_cast<SQLINTEGER>(b.inteiro);
          tipoC = SQL_C_SLONG, tipoSql = SQL_INTEGER, tamanho = 10;
          dados = &b.inteiro32;
        } else {
          tipoC = SQL_C_SBIGINT, tipoSql = SQL_BIGINT, tamanho = 19;
          dados = &b.inteiro;
        }
        break;
      case ftFloat:
        tipoC = SQL_C_DOUBLE, tipoSql = SQL_DOUBLE, tamanho = 15;
        b.real = valor.IsNull() ? 0 : valor.AsFloat();
        dados = &b.real;
        break;
      case ftDateTime:
        // 19 is the length of a date and time written down to whole seconds, yyyy-mm-dd hh:mm:ss.
        tipoC = SQL_C_TYPE_TIMESTAMP, tipoSql = SQL_TYPE_TIMESTAMP, tamanho = 19;
        b.data = ParaTimestamp(valor.IsNull() ? 0 : valor.AsDateTime());
        dados = &b.data;
        break;
      case ftBlob:
        tipoC = SQL_C_BINARY, tipoSql = SQL_LONGVARBINARY;
        b.bytes = valor.AsString();
        // A column size of 0 can be refused as an invalid precision, so empty data declares 1. The
        // indicator still carries the real length of 0, and an empty value is not sent as null.
        tamanho = std::max<SQLULEN>(1, b.bytes.size());
        dados = b.bytes.data();
        tamanhoBuffer = static_cast<SQLLEN>(b.bytes.size());
        b.indicador = tamanhoBuffer;
        break;
      default:
        b.texto = ParaLargo(valor.AsString());
        // Memos, and any text above 4000 UTF-16 units, are bound as long text. The column size
        // below counts units while the buffer length and the indicator count bytes: 10 units give
        // 10 and 20.
        tipoSql = tipo == ftMemo || b.texto.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        tamanho = std::max<SQLULEN>(1, b.texto.size());
        dados = b.texto.data();
        tamanhoBuffer = static_cast<SQLLEN>(b.texto.size() * sizeof(SQLWCHAR));
        b.indicador = tamanhoBuffer;
    }
    // Must come after the switch, since the blob and text cases store a length in the same
    // indicator. Fixed-size types need it only for null.
    if (valor.IsNull()) b.indicador = SQL_NULL_DATA;
    // This registers addresses only; no value is read until SQLExecute.
    Verifica(SQLBindParameter(stmt_, posicao, SQL_PARAM_INPUT, tipoC, tipoSql, tamanho, digitos, dados,
                              tamanhoBuffer, &b.indicador),
             SQL_HANDLE_STMT, stmt_);
  }

  // Reads a long value in pieces; false when it is null. With a `limite`
  // the reading stops once it holds that many bytes or more (`inteiro`
  // says whether it reached the end): the rest is left to the driver.
  bool LePedacos(SQLUSMALLINT coluna, SQLSMALLINT tipoC, std::string& destino, std::size_t limite = 0,
                 bool* inteiro = nullptr) {
    char pedaco[8192];
    destino.clear();
    if (inteiro) *inteiro = true;
    // The driver ends each piece of text with a terminator, which takes two bytes of the buffer
    // and must not reach the result. Binary pieces have none.
    const std::size_t terminador = tipoC == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    while (true) {
      // Tested before each further piece, so the result can pass the limit by almost one piece. A
      // value that ends in the piece that reaches the limit leaves the loop below and still counts
      // as whole. A limit of 0 reads everything.
      if (limite > 0 && destino.size() >= limite) {
        if (inteiro) *inteiro = false;
        break;
      }
      SQLLEN indicador = 0;
      const SQLRETURN rc = SQLGetData(stmt_, coluna, tipoC, pedaco, sizeof pedaco, &indicador);
      if (rc == SQL_NO_DATA) break;
      Verifica(rc, SQL_HANDLE_STMT, stmt_);
      if (indicador == SQL_NULL_DATA) return false;
      const std::size_t cabe = sizeof pedaco - terminador;
      // The indicator gives the bytes that remained before this call, or SQL_NO_TOTAL when
      // unknown; either way at most one buffer was filled. A blob of 10000 bytes reports 10000 and
      // yields 8192, then reports 1808 and yields those.
      const std::size_t lidos =
          indicador == SQL_NO_TOTAL || static_cast<std::size_t>(indicador) > cabe ? cabe : indicador;
      destino.append(pedaco, lidos - lidos % (terminador ? terminador : 1));
      // A cut piece returns SQL_SUCCESS_WITH_INFO, so plain success marks the last one. An empty
      // value succeeds at once with length 0 and returns true, unlike null.
      if (rc == SQL_SUCCESS) break;
    }
    return true;
  }

  // Reads one column of the current row by the kind TipoOdbc chose; a default-constructed TValor
  // stands for null. Numbers and dates take one call, blobs and texts go through LePedacos.
  TValor LeColuna(SQLUSMALLINT coluna, TTipoCampo tipo) {
    SQLLEN indicador = 0;
    switch (tipo) {
      case ftInteger: {
        std::int64_t valor = 0;
        Verifica(SQLGetData(stmt_, coluna, SQL_C_SBIGINT, &valor, 0, &indicador), SQL_HANDLE_STMT, stmt_);
        return indicador == SQL_NULL_DATA ? TValor() : TValor::Inteiro(valor);
      }
      case ftFloat: {
        double valor = 0;
        Verifica(SQLGetData(stmt_, coluna, SQL_C_DOUBLE, &valor, 0, &indicador), SQL_HANDLE_STMT, stmt_);
        return indicador == SQL_NULL_DATA ? TValor() : TValor::Real(valor);
      }
      case ftDateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        Verifica(SQLGetData(stmt_, coluna, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicador), SQL_HANDLE_STMT,
                 stmt_);
        if (indicador == SQL_NULL_DATA) return TValor();
        // A year of 0 means there is no date to encode, so the day part stays 0 and only the time
        // counts.
        const TDateTime dia = ts.year ? EncodeDate(ts.year, ts.month, ts.day) : 0;
        // ODBC gives the fraction in billionths of a second: 250000000 becomes 250 milliseconds.
        return TValor::DataHora(dia + EncodeTime(ts.hour, ts.minute, ts.second, ts.fraction / 1000000));
      }
      case ftBlob: {
        std::string bytes;
        if (!LePedacos(coluna, SQL_C_BINARY, bytes)) return TValor();
        return TValor::Bytes(std::move(bytes));
      }
      default: {
        std::string largo;
        if (!LePedacos(coluna, SQL_C_WCHAR, largo)) return TValor();
        std::string texto = ParaUtf8(reinterpret_cast<const SQLWCHAR*>(largo.data()), largo.size() / sizeof(SQLWCHAR));
        return tipo == ftMemo ? TValor::Memo(std::move(texto)) : TValor::Texto(std::move(texto));
      }
    }
  }

  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  // One element per parameter. The destructor frees the statement before members are destroyed, so
  // the handle never outlives the memory it points to.
  std::vector<TBuffer> buffers_;
};

class TMotorOdbc : public TMotorBanco {
 public:
  TMotorOdbc(const std::string& textoConexao, TIsolamento isolamento) {
    // The destructor does not run for an object whose constructor throws, so the handles have to
    // be released here.
    try {
      // Without an environment there is no handle to read diagnostics from, hence the fixed
      // message.
      if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &ambiente_)))
        throw EErroBanco("Não foi possível iniciar o gerenciador ODBC");
      // ODBC requires the version to be declared before a connection handle can be allocated.
      Verifica(SQLSetEnvAttr(ambiente_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
               SQL_HANDLE_ENV, ambiente_);
      Verifica(SQLAllocHandle(SQL_HANDLE_DBC, ambiente_, &conexao_), SQL_HANDLE_ENV, ambiente_);
      TTextoLargo texto = ParaLargo(textoConexao);
      SQLSMALLINT tamanho = 0;
      // With no window and SQL_DRIVER_NOPROMPT the driver shows no dialog; an incomplete
      // connection string fails instead.
      const SQLRETURN rc = SQLDriverConnectW(conexao_, nullptr, texto.data(), static_cast<SQLSMALLINT>(texto.size()),
                                             nullptr, 0, &tamanho, SQL_DRIVER_NOPROMPT);
      if (!SQL_SUCCEEDED(rc)) throw EErroBanco(Diagnostico(SQL_HANDLE_DBC, conexao_));
      conectado_ = true;
      // Any other isolation value leaves the connection at the level the driver starts with.
      if (isolamento == xiDirtyRead)
        Verifica(SQLSetConnectAttr(conexao_, SQL_ATTR_TXN_ISOLATION,
                                   reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0),
                 SQL_HANDLE_DBC, conexao_);
    } catch (...) {
      // any failure: the handles made so far are freed
      Libera();
      throw;
    }
  }
  ~TMotorOdbc() override { Libera(); }

  std::int64_t Executa(const std::string& sql, const std::vector<const TParam*>& valores) override {
    TComandoOdbc comando(conexao_);
    comando.Executa(sql, valores);
    return comando.LinhasAfetadas();
  }

  TResultado Consulta(const std::string& sql, const std::vector<const TParam*>& valores,
                      std::size_t maxLinhas) override {
    TComandoOdbc comando(conexao_);
    comando.Executa(sql, valores);
    // All the rows wanted are copied into the result before the command, and with it the cursor,
    // is destroyed on return.
    return comando.Le(maxLinhas);
  }

  // The location of the value is not used here; the select alone finds it.
  std::optional<TInicioValor> InicioDoValor(const TLocalValor&, const std::string& sql,
                                            const std::vector<const TParam*>& valores,
                                            std::size_t maximo) override {
    TComandoOdbc comando(conexao_);
    comando.Executa(sql, valores);
    return comando.LeInicio(maximo);
  }

  // ODBC has no call to begin a transaction. With autocommit off, the statements that follow
  // belong to one transaction until Encerra ends it.
  void IniciaTransacao() override {
    Verifica(SQLSetConnectAttr(conexao_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
             SQL_HANDLE_DBC, conexao_);
  }
  void ConfirmaTransacao() override { Encerra(SQL_COMMIT); }
  void DesfazTransacao() override { Encerra(SQL_ROLLBACK); }

 private:
  void Encerra(SQLSMALLINT como) {
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, conexao_, como);
    // Undoes the change made by IniciaTransacao, so later statements commit on their own again.
    SQLSetConnectAttr(conexao_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Verifica(rc, SQL_HANDLE_DBC, conexao_);
  }

  // ODBC demands this order: disconnect, free the connection, then the environment. Handles never
  // allocated are skipped, so it also serves a constructor that failed halfway, and the resets
  // make a second call harmless.
  void Libera() {
    if (conectado_) SQLDisconnect(conexao_);
    conectado_ = false;
    if (conexao_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, conexao_);
    if (ambiente_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, ambiente_);
    conexao_ = SQL_NULL_HDBC;
    ambiente_ = SQL_NULL_HENV;
  }

  SQLHENV ambiente_ = SQL_NULL_HENV;
  SQLHDBC conexao_ = SQL_NULL_HDBC;
  bool conectado_ = false;
};

}  // namespace

// The engine returned is already connected; a failure to connect throws EErroBanco and never gives
// a null pointer.
std::unique_ptr<TMotorBanco> AbreMotorOdbc(const std::string& textoConexao, TIsolamento isolamento) {
  return std::make_unique<TMotorOdbc>(textoConexao, isolamento);
}
