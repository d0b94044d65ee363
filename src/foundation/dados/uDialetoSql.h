#pragma once
// The database kinds the system runs on and the rules that turn its SQL,
// written in one dialect (Informix's), into what each kind accepts.
//
// Two levels use these rules:
//  - CompatibilizaBanco (uTezmoNFeBanco.h), which callers apply to the SQL
//    texts they own;
//  - the data-access layer (uDadosConexao.h), which applies PreparaComando to
//    every statement it sends, because several statements reach the database
//    without passing through CompatibilizaBanco.

//
// Each kind's own rules (its size function, its date literal, its
// statement for reading without waiting for locks) are its row of
// uTipoBanco.h; a kind without a row takes the ODBC escapes.

#include <string>

#include "foundation/dados/uTipoBancoNumero.h"

// Removes a trailing "FOR READ ONLY" (on its own line or as a suffix, any
// letter case, also before a final ";").
std::string RemoveForReadOnly(const std::string& comando);

// Replaces every MDY(m,d,y) whose three arguments are whole numbers with the
// kind's literal for that date: '2024-03-05' on SQLite, DATE '2024-03-05' on
// Oracle, CAST('20240305' AS DATE) on SQL Server, {d '2024-03-05'} (the ODBC
// escape) on a kind without a row; Informix, whose dialect the system
// writes, keeps MDY. Other MDY calls stay as written.
std::string TrocaMdy(const std::string& comando, TTipoBanco tipo);

// The kind's expression of the stored size of the long value `coluna`,
// which the database gives without reading the value: DATALENGTH (bytes)
// on SQL Server, DBMS_LOB.GETLENGTH on Oracle and length on Informix (the
// characters of a text), the ODBC escape OCTET_LENGTH on a kind without a
// row. On SQLite its length of the value as bytes, which reads it: the
// SQLite backend asks for a text or blob by its own means
// (TConexao::InicioDoValor) and uses this only for a short value of another
// type.
std::string TamanhoDoValor(const std::string& coluna, TTipoBanco tipo);

// Nothing for a database to run: empty, or only blanks and ";".
bool SemComandoSql(const std::string& comando);

// True when the statement is "SET ISOLATION TO DIRTY READ" (any case and
// spacing, an optional final ";").
bool EhComandoDirtyRead(const std::string& comando);

// The statement a database of the given kind receives for `comando`:
// on every kind but Informix "FOR READ ONLY" is dropped and MDY becomes the
// kind's date literal; the dirty-read isolation statement becomes the kind's
// own ("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED" on SQL Server) or
// an empty text (nothing to run) on SQLite and Oracle, and stays as written
// on a kind without a row. Applying it twice gives the same text as applying
// it once.
std::string PreparaComando(const std::string& comando, TTipoBanco tipo);
