#pragma once
// The printers of the system, as the server sees them. The list comes from
// whoever knows the platform's printers (the program's window installs the
// print system's list at start-up; tests install their own); until one is
// installed the list is empty.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using TProvedorImpressoras = std::function<std::vector<std::string>()>;

// Installs the source of the printer list.
void DefineProvedorImpressoras(TProvedorImpressoras provedor);
// The printer names, in the order the system lists them.
std::vector<std::string> ListaImpressoras();

// Index (in ListaImpressoras) of the printer chosen for the next report;
// -1 when none was chosen. Printing sets it; the exception handler reports
// it when a printer error escapes.
int ImpressoraSelecionada();
void SetImpressoraSelecionada(int indice);

// An error of the print system (the printer cannot be selected or used).
class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
