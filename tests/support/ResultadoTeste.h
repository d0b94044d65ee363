#pragma once
// A result asserted to be a success shows its code and text when it is not:
//   ASSERT_TRUE(Sucesso(banco.Abrir()));

#include <gtest/gtest.h>

#include "foundation/texto/uResultadoOperacao.h"

namespace tezmo::test {

inline ::testing::AssertionResult Sucesso(const TResultadoOperacao& resultado) {
  if (resultado.sucesso) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "[" << resultado.cStat.Texto() << "] " << resultado.xMotivo;
}

}  // namespace tezmo::test
