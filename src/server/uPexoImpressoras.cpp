/*
 * Holds a replaceable source of printer names, asked anew at each listing (an empty list when none
 * is set), and the chosen index, -1 until one is set.
 */
#include "server/uPexoImpressoras.h"

namespace {
TProvedorImpressoras provedorImpressoras;
int impressoraSelecionada = -1;
}  // namespace

void DefineProvedorImpressoras(TProvedorImpressoras provedor) { provedorImpressoras = std::move(provedor); }

std::vector<std::string> ListaImpressoras() {
  return provedorImpressoras ? provedorImpressoras() : std::vector<std::string>{};
}

int ImpressoraSelecionada() { return impressoraSelecionada; }

void SetImpressoraSelecionada(int indice) { impressoraSelecionada = indice; }
