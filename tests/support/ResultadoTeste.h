#pragma once
// A result asserted to be a success shows its code and text when it is not:
//   ASSERT_TRUE(Sucesso(banco.Abrir()));
//   const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, xml, "infNFe"));

#include <gtest/gtest.h>

#include <string>

#include "foundation/texto/uResultadoOperacao.h"

namespace tezmo::test {

inline ::testing::AssertionResult Sucesso(const TResultadoOperacao& resultado) {
  if (resultado.sucesso) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "[" << resultado.cStat.Texto() << "] " << resultado.xMotivo;
}

// The value of a result that must be a success (a failure fails the test).
template <typename T>
T ValorDoSucesso(const TResultadoComValor<T>& resultado) {
  EXPECT_TRUE(Sucesso(resultado));
  return resultado.valor;
}

// The text of a result that must be a failure.
inline std::string TextoDaFalha(const TResultadoOperacao& resultado) {
  EXPECT_FALSE(resultado.sucesso);
  return resultado.xMotivo;
}

// The text of a result that must be a failure, whose value stays empty.
template <typename T>
std::string TextoDaFalha(const TResultadoComValor<T>& resultado) {
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.valor, T{});
  return resultado.xMotivo;
}

}  // namespace tezmo::test
