/*
 * Reads status lines until one starts with the field and a colon; an unopened file ends in the
 * throw.
 */
#include "MemoriaProcesso.h"

#include <fstream>
#include <stdexcept>

long CampoKb(pid_t pid, const std::string& campo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind(campo + ":", 0) == 0) return std::stol(linha.substr(campo.size() + 1));
  throw std::runtime_error("o servidor terminou");
}
