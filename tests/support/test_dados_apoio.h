#pragma once
// Helpers of the database tests: SQLite files made from scripts, the base
// schema of the configuration database, and Debian's SQLite ODBC driver
// registered under the system's driver names in a test-local odbcinst.ini.

#include <glob.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/dados/uSchemaBase.h"

namespace tezmo::test {

// Runs a script on a SQLite file, creating the file when missing.
inline void ExecutaScriptSqlite(const std::string& arquivo, const std::string& script) {
  sqlite3* banco = nullptr;
  if (sqlite3_open(arquivo.c_str(), &banco) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(banco));
  char* erro = nullptr;
  const int rc = sqlite3_exec(banco, script.c_str(), nullptr, nullptr, &erro);
  const std::string mensagem = erro ? erro : "";
  sqlite3_free(erro);
  sqlite3_close(banco);
  if (rc != SQLITE_OK) throw std::runtime_error(mensagem);
}

// The configuration tables at schema 2.00 with their seed rows.
inline void CriaBaseConfiguracao(const std::string& arquivo) {
  ExecutaScriptSqlite(arquivo, ScriptSchemaBase(tbSQLite));
}

// Full name of Debian's SQLite ODBC driver ("" when not installed).
inline std::string DriverSqliteOdbc() {
  glob_t achados{};
  std::string caminho;
  if (glob("/usr/lib/*/odbc/libsqlite3odbc.so", 0, nullptr, &achados) == 0 && achados.gl_pathc > 0)
    caminho = achados.gl_pathv[0];
  globfree(&achados);
  return caminho;
}

// The driver of the database kind the tests add of their own
// (NovoBancoTeste.h).
inline constexpr const char* kDriverNovoBanco = "TezmoNFe NovoBanco";
// The driver names the SQLite ODBC driver is registered under.
inline constexpr const char* kDriversRegistrados[] = {"TezmoNFe Informix", "TezmoNFe SQLServer", kDriverNovoBanco};

// Registers the SQLite driver as "TezmoNFe Informix", "TezmoNFe SQLServer"
// and the test kind's kDriverNovoBanco ("TezmoNFe Oracle" stays unknown) in
// an odbcinst.ini of a folder that lives as long as the test program, and
// points unixODBC at it. One file for the whole process, since the driver
// manager keeps what it read.
inline void RegistraDriversOdbc() {
  static PastaTemporaria pasta;
  static const bool registrado = [] {
    std::string ini;
    for (const char* nome : kDriversRegistrados)
      ini += std::string("[") + nome + "]\nDriver=" + DriverSqliteOdbc() + "\n\n";
    GravaArquivo(pasta / "odbcinst.ini", ini);
    setenv("ODBCSYSINI", pasta.Caminho().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    return true;
  }();
  (void)registrado;
}

// The same registration for callers that name a folder and drivers: the
// process-wide file above serves them (it must hold every name asked for).
inline void RegistraDriversOdbc(const PastaTemporaria& /*pasta*/, const std::vector<std::string>& nomes) {
  for (const auto& nome : nomes)
    if (std::find(std::begin(kDriversRegistrados), std::end(kDriversRegistrados), nome) ==
        std::end(kDriversRegistrados))
      throw std::invalid_argument("driver de teste não registrado: " + nome);
  RegistraDriversOdbc();
}

}  // namespace tezmo::test
