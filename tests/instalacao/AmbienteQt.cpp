#include "AmbienteQtTeste.h"
