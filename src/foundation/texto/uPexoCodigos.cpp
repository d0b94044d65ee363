/*
 * Builds the grouped form of a number and the text of an escaped error.
 */
#include "foundation/texto/uPexoCodigos.h"

#include "foundation/texto/uDataHora.h"

std::string FormataMilhar(std::int64_t numero) {
  std::string digitos = std::to_string(numero < 0 ? -numero : numero);
  // Working from the right keeps the remaining positions valid: 1234567 gets separators at 4, then
  // at 1.
  for (int i = static_cast<int>(digitos.size()) - 3; i > 0; i -= 3) digitos.insert(i, 1, TFormatoBrasil::SeparadorMilhar);
  return numero < 0 ? "-" + digitos : digitos;
}

std::string TextoFalhaExecucao(const std::exception_ptr& erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    return std::string("Falha de execução: [") + e.what() + "]";
  } catch (...) {
    // not an exception class: it has no text
    return "Falha de execução: [erro desconhecido]";
  }
}
