#pragma once
// SQL scripts such as the base schemas (uSchemaBase.h): statements ended
// by ";", with "--" line comments.

#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"

// The statements of a script, without their ";" and without comments;
// a ";" or "--" inside a quoted text or name belongs to the statement.
std::vector<std::string> SeparaComandosSql(const std::string& script);

// Runs every statement of the script in one transaction: either all of it
// is in the database or, at the first error (thrown as it came), none.
void ExecutaScriptSql(TConexao& conexao, const std::string& script);

// Makes a new SQLite database file holding what the script creates (for
// instance the base schema). Throws EErroBanco when the file exists already
// or the script fails; then no file is left behind.
void CriaBancoSQLite(const std::string& arquivo, const std::string& script);
