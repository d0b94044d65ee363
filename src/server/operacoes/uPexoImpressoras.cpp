/*
 * Reads and writes the printer list's source and the chosen index in the shared server state; the
 * index is stored as given, unchecked against any list.
 */
#include "server/operacoes/uPexoImpressoras.h"

#include "server/operacoes/uEstadoServidor.h"

void DefineProvedorImpressoras(TProvedorImpressoras provedor) {
  EstadoServidor().provedorImpressoras = std::move(provedor);
}

std::vector<std::string> ListaImpressoras() {
  const TProvedorImpressoras& provedor = EstadoServidor().provedorImpressoras;
  // Calling an empty std::function throws, so it is tested first.
  return provedor ? provedor() : std::vector<std::string>{};
}

int ImpressoraSelecionada() { return EstadoServidor().impressoraSelecionada; }

void SetImpressoraSelecionada(int indice) { EstadoServidor().impressoraSelecionada = indice; }
