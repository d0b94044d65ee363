/*
 * Flattens one ICMS group element into a record of plain texts, matching its children by local
 * name: a child with no place in the record is skipped, and a value the group lacks stays empty.
 */
#include "danfe/uDanfeDados.h"

TGrupoIcmsDanfe LeGrupoIcmsDanfe(const nfedom::Node& grupo) {
  TGrupoIcmsDanfe g;
  for (const nfedom::Node& filho : grupo.GetChildElements()) {
    const std::string nome = filho.GetLocalName();
    // A group carries a CST, or a CSOSN in the Simples Nacional, never both.
    std::string* destino = nome == "orig"                    ? &g.orig
                           : nome == "CST" || nome == "CSOSN" ? &g.cst
                           : nome == "vBC"                    ? &g.vBC
                           : nome == "pICMS"                  ? &g.pICMS
                           : nome == "vICMS"                  ? &g.vICMS
                                                              : nullptr;
    if (destino != nullptr) *destino = filho.GetText();
  }
  return g;
}
