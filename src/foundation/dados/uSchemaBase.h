#pragma once
// The base schema of each database kind, written from db/tabelas.sql (as it
// was when the program was built) by the kind's row (uTipoBanco.h,
// uEscritaSchemaBase.h): the tables of the configuration database before the
// programs' own upgrade and the server's own tables. The build writes the
// same text to sql/<pasta>/base.sql, the file an installation runs with its
// database's own tool; the server's start-up creates a missing table of its
// own with the statement the same text holds, so both always agree.

#include <string>

#include "foundation/dados/uTipoBancoNumero.h"

// The one source of the tables, db/tabelas.sql as built in.
const std::string& TabelasBase();

// The kind's base schema, written from its row in the current program
// context (the text lives as long as the context). Throws EErroBanco for a
// kind without a row.
const std::string& ScriptSchemaBase(TTipoBanco tipo);

// The statement of the kind's base schema that creates `tabela` (its name
// as written after CREATE TABLE, letter case ignored), without its ";".
// Throws EErroBanco when the schema has no such statement.
std::string ComandoCriaTabela(TTipoBanco tipo, const std::string& tabela);
