/*
 * Cuts an access key into its parts and normalises numeric text.
 */
#include "server/sefaz/uChaveAcesso.h"

#include <algorithm>

TChaveAcesso PartesChave(const std::string& chave) {
  auto parte = [&chave](std::size_t inicio, std::size_t tamanho) {
    // substr raises past the end, hence the clamp: with 10 characters, the model starts at min(20,
    // 10) and is "".
    return chave.substr(std::min(inicio - 1, chave.size()), tamanho);
  };
  return {parte(1, 2), parte(3, 2), parte(7, 14), parte(21, 2), parte(23, 3), parte(26, 9), parte(36, 8)};
}

std::string SemZerosAEsquerda(const std::string& texto) {
  const auto inicio = texto.find_first_not_of('0');
  // Only zeros, or an empty text.
  if (inicio == std::string::npos) return "0";
  const std::string resto = texto.substr(inicio);
  return std::all_of(resto.begin(), resto.end(), [](char c) { return c >= '0' && c <= '9'; }) ? resto : "0";
}
