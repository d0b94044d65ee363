#pragma once
// A piece of work run in one transaction of a connection, for writers that
// share a table with another program (the server and the monitor both add
// request rows).

#include <functional>

#include "foundation/dados/uDadosConexao.h"

// Runs `trabalho` in one transaction of the connection (on SQLite it starts
// IMMEDIATE, so the write lock is held from the first read on): committed
// when it returns, undone when it raises (the error goes on).
void EmTransacao(TConexao& banco, const std::function<void()>& trabalho);
