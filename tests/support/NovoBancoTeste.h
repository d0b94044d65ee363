#pragma once
// The database kind the tests add of their own, as src/README.md's recipe
// adds one (tests/server/esteira/test_novo_tipo_banco.cpp serves it end to
// end): the next free number, a word and folder of its own, an ODBC
// connection through a driver of its own name, which RegistraDriversOdbc
// gives to the SQLite ODBC driver. Its types are those SQLite parses and the
// driver reports as their ODBC types (TIMESTAMP a date-time, CLOB a text,
// DOUBLE PRECISION a real, BLOB bytes).

#include "foundation/dados/uTipoBanco.h"
#include "test_dados_apoio.h"

namespace tezmo::test {

inline constexpr TTipoBanco kNovoBanco{6};

inline TDescritorTipoBanco NovoBanco() {
  using enum TCampoBanco;
  return {.tipo = kNovoBanco,
          .palavra = "NOVOBANCO",
          .rotulo = "Novo Banco",
          .backend = "ODBC",
          .parametros = {{"DRIVER", Fixo, kDriverNovoBanco},
                         {"SERVER", Host},
                         {"DATABASE", DataBase},
                         {"UID", Usuario},
                         {"PWD", Senha}},
          .usaHost = true,
          .tamanhoDoValor = {"length(CAST(", " AS BLOB))"},
          .literalData = {"'", "'"},
          .aceitaPontoEVirgula = false,
          .tipoBytes = "BLOB",
          .textosJaExiste = {"duplicate column name", "already exists"},
          .renomeiaTabela = "ALTER TABLE @ANTIGA@ RENAME TO @NOVA@",
          .pastaSchema = "novobanco",
          .comentarioSchema = "-- This file: Novo Banco, run in the database with its own tool.\n",
          .tiposColuna = {{"TEXT", "CLOB"}, {"DATETIME", "TIMESTAMP"}, {"REAL", "DOUBLE PRECISION"}},
          .colunaNumerada = "INTEGER PRIMARY KEY"};
}

}  // namespace tezmo::test
