#pragma once
// What the monitor reads of the companies (QZEV_EMPRESAS): the names and
// CNPJs of the screens' company lists and the entry folder the folder
// conversion writes each recipient's TXT into.

#include <memory>
#include <string>
#include <vector>

class TConexao;

struct TEmpresaMonitor {
  std::string nome;          // DES_EMPRESA
  std::string cnpj;          // CNPJ
  std::string pastaEntrada;  // PATH_ENTRADA
};

// Every company, read now on `conexao`, in the configuration's order (server,
// instance, name); a missing value reads as empty. Database errors reach the
// caller.
std::vector<TEmpresaMonitor> LeEmpresas(const std::shared_ptr<TConexao>& conexao);
