#pragma once
// Emission requests the benchmarks share: a 4.00 TXT sale with a given
// number of items, and the scratch program folder the builders log into.

#include <string>
#include <vector>

namespace tezmo::bench {

// A sale with `itens` items, each with its product, ICMS, PIS and COFINS.
std::vector<std::string> VendaTxt400(int itens);

// Gives the program a scratch folder (with its Log/) the first time.
void PreparaPastaPrograma();

}  // namespace tezmo::bench
