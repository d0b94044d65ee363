#pragma once
// The parts of a 44-digit NF-e access key, by their places in it (counted
// from 1): state 1-2, year 3-4, issuer's CNPJ 7-20, model 21-22, series
// 23-25, number 26-34, cNF 36-43. A key too short gives what it holds of
// each part (empty past its end).

#include <string>

struct TChaveAcesso {
  std::string UF, Ano, Cnpj, Modelo, Serie, Numero, CNF;
};

TChaveAcesso PartesChave(const std::string& chave);

// A text of digits as the schemas take a series or a number: without its
// leading zeros ("001" is "1", "000" is "0"); "0" when it is not all digits.
std::string SemZerosAEsquerda(const std::string& texto);
