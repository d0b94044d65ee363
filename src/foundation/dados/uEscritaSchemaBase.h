#pragma once
// Each database kind's base schema written from the one source of the
// tables, db/tabelas.sql (written in SQLite's types), by the kind's row of
// uTipoBanco.h: the row's comment first, then the source with each column's
// type as the kind declares it, the numbered column in the kind's form
// (after the statement its sequence needs) and the rows' text literals
// with the kind's prefix. Comments and everything else stay as written.

#include <string>

struct TDescritorTipoBanco;

std::string EscreveSchemaBase(const std::string& tabelas, const TDescritorTipoBanco& tipo);
