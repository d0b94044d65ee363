#pragma once
// The program's clock and its waiter, as the server's operations and
// parsers get them: the program gives its own, tests give ones that neither
// sleep nor move.

#include <functional>

#include "foundation/texto/uDataHora.h"

using TRelogio = std::function<TDateTime()>;
using TEspera = std::function<void(int milissegundos)>;
