#pragma once
// Emission requests the benchmarks share: a TXT sale with a given number of
// items, and the scratch program folder the builders log into.

#include <string>
#include <vector>

namespace tezmo::bench {

// A sale with `itens` items, each with its product, ICMS, PIS and COFINS, in
// the records of layout 4.00 or 3.10.
std::vector<std::string> VendaTxt(int itens, bool layout400);

// The 2-item sale of VendaTxt (issuer 11222333000181) as NF-e number
// `numero` (its own key and check digit), addressed to a buyer with the
// e-mail address `email`.
std::vector<std::string> VendaNumerada(int numero, const std::string& email);
// The lines as the inbox holds them, each ended by CR LF.
std::string TextoTxt(const std::vector<std::string>& linhas);

// Gives the program a scratch folder (with its Log/) the first time.
void PreparaPastaPrograma();

}  // namespace tezmo::bench
