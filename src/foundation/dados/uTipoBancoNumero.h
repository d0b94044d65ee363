#pragma once
// The number of a database kind, without the kinds' table
// (foundation/dados/uTipoBanco.h): what a connection, a statement's dialect
// or a setting carries around. Only code that reads a kind's row includes
// the table, so a row added there rebuilds its readers alone.

// The built-in kinds are numbered in the order of the stored settings;
// tbOutro is a kind the connection file does not name (or no file at all),
// tbConexaoAtual asks TBanco::Abrir to reopen the connection it already has
// with that connection's own parameters. A kind added later takes the next
// free number in its row (TTipoBanco{6}); it needs a name here only when
// code outside the table must single it out.
enum TTipoBanco : int { tbOracle = 0, tbSqlServer = 1, tbSQLite = 2, tbInformix = 3, tbOutro = 4, tbConexaoAtual = 5 };
