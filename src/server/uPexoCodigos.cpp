/*
 * Reads status codes held as text.
 */
#include "server/uPexoCodigos.h"

int CodigoNumerico(const std::string& codigo) {
  // Nine digits at most keep std::stoi within int.
  if (codigo.empty() || codigo.size() > 9) return 0;
  for (char c : codigo)
    if (c < '0' || c > '9') return 0;
  return std::stoi(codigo);
}

bool CodigoDoServidor(const std::string& codigo) { return codigo.size() == 4 && codigo[0] == '9'; }
