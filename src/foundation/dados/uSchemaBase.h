#pragma once
// The base schema of each database kind, db/<pasta>/base.sql of its row
// (uTipoBanco.h), as it was when the program was built: the tables of the
// configuration database before the programs' own upgrade and the server's
// own tables. An installation runs the file with its database's own tool;
// the server's start-up creates a missing table of its own with the
// statement the same file holds, so both always agree.

#include <functional>
#include <map>
#include <string>

#include "foundation/dados/uTipoBancoNumero.h"

// The scripts by the name of their folder in db/ ("sqlite", "oracle", ...).
const std::map<std::string, std::string, std::less<>>& ScriptsSchemaBase();

// The kind's base schema. Throws EErroBanco for a kind without one.
const std::string& ScriptSchemaBase(TTipoBanco tipo);

// The statement of the kind's base schema that creates `tabela` (its name
// as written after CREATE TABLE, letter case ignored), without its ";".
// Throws EErroBanco when the schema has no such statement.
std::string ComandoCriaTabela(TTipoBanco tipo, const std::string& tabela);
