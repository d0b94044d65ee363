#pragma once
// Companies of three states, for the tests of several authorisers at once:
// each company's CNPJ and its state's code.

namespace tezmo::test {

struct TEmpresaTeste {
  const char* cnpj;
  int uf;
};
inline constexpr TEmpresaTeste kSaoPaulo{"11222333000181", 35};
inline constexpr TEmpresaTeste kParana{"12345678000195", 41};
inline constexpr TEmpresaTeste kBahia{"22233344000183", 29};

}  // namespace tezmo::test
