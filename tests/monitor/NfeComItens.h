#pragma once
// An authorised NF-e 4.00 of any number of items: the nfeProc of the
// fixtures with its first item repeated (nItem 1 to `itens`) in place of
// its five.

#include <string>

#include "TestSupport.h"

namespace tezmo::test {

inline std::string NfeProcComItens(int itens) {
  const std::string proc = LeArquivo(PastaFontes() + "/tests/fixtures/nfe400/nfeProc_autorizada.xml");
  const std::string fim = "</det>";
  const std::size_t inicio = proc.find("<det nItem=\"1\">");
  const std::size_t fimPrimeiro = proc.find(fim, inicio) + fim.size();
  const std::size_t fimUltimo = proc.rfind(fim) + fim.size();
  const std::string corpo = proc.substr(inicio + std::string("<det nItem=\"1\">").size(),
                                        fimPrimeiro - inicio - std::string("<det nItem=\"1\">").size());
  std::string itensXml;
  for (int i = 1; i <= itens; ++i) itensXml += "<det nItem=\"" + std::to_string(i) + "\">" + corpo;
  return proc.substr(0, inicio) + itensXml + proc.substr(fimUltimo);
}

}  // namespace tezmo::test
