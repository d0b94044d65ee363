/*
 * Reads status codes held as text and groups a number's digits for display.
 */
#include "foundation/requisicao/uPexoCodigos.h"

#include "foundation/texto/uDataHora.h"

int CodigoNumerico(const std::string& codigo) {
  // Nine digits at most keep std::stoi within a 32-bit int.
  if (codigo.empty() || codigo.size() > 9) return 0;
  for (char c : codigo)
    if (c < '0' || c > '9') return 0;
  return std::stoi(codigo);
}

bool CodigoDoServidor(const std::string& codigo) { return codigo.size() == 4 && codigo[0] == '9'; }

std::string FormataMilhar(std::int64_t numero) {
  std::string digitos = std::to_string(numero < 0 ? -numero : numero);
  // Goes right to left so insertions never shift the positions still to come: 1234567 is split at
  // 4, then at 1.
  for (int i = static_cast<int>(digitos.size()) - 3; i > 0; i -= 3) digitos.insert(i, 1, TFormatoBrasil::SeparadorMilhar);
  return numero < 0 ? "-" + digitos : digitos;
}
