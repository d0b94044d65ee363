#pragma once
// Trimming as the whole system does it: blanks and control characters
// (U+0000 to U+0020) go from both ends. Works on UTF-8 (the bytes of a
// multi-byte character are never trimmed) and on UTF-16 alike.

#include <string>
#include <type_traits>

template <typename Texto>
Texto Apara(const Texto& texto) {
  using Unidade = std::make_unsigned_t<typename Texto::value_type>;
  const auto controle = [](auto c) { return static_cast<Unidade>(c) <= 0x20; };
  size_t inicio = 0, fim = texto.size();
  while (inicio < fim && controle(texto[inicio])) ++inicio;
  while (fim > inicio && controle(texto[fim - 1])) --fim;
  return texto.substr(inicio, fim - inicio);
}
