#pragma once
// Every test runs in a program context of its own (uContextoPrograma.h):
// what a program keeps for its run (settings and data modules, company
// certificates, default issuer and state, print system, printer list,
// program folder, backup state) starts empty in each test and ends with it,
// after the test's fixture, whatever order the tests run in. Each test
// program has the listener that does it (ContextoTeste.cpp, added by
// tezmo_test_suite).
//
// ContextoTeste is the same for a part of one test: a fresh context for the
// life of the object, the test's own back when it ends. Esvazia ends what
// the context holds now (the settings' databases closed, the certificates
// freed), as a program's end does, before the object itself goes.

#include "foundation/texto/uContextoPrograma.h"

namespace tezmo::test {

class ContextoTeste {
 public:
  TContextoPrograma& Contexto() { return contexto_; }
  void Esvazia() { contexto_.Esvazia(); }

 private:
  TContextoPrograma contexto_;
};

}  // namespace tezmo::test
