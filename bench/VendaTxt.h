#pragma once
// Emission requests the benchmarks share: a TXT sale with a given number of
// items, and the scratch program folder the builders log into.

#include <string>
#include <vector>

namespace tezmo::bench {

// A sale with `itens` items, each with its product, ICMS, PIS and COFINS, in
// the records of layout 4.00 or 3.10.
std::vector<std::string> VendaTxt(int itens, bool layout400);

// Gives the program a scratch folder (with its Log/) the first time.
void PreparaPastaPrograma();

}  // namespace tezmo::bench
