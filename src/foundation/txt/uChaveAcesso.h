#pragma once
// The 44-digit NF-e access key: its parts, by their places in it (counted
// from 1): state 1-2, year and month 3-6, issuer's CNPJ (or "000" and the
// CPF) 7-20, model 21-22, series 23-25, number 26-34, emission type 35, cNF
// 36-43, check digit 44 (modulo 11 of the 43 before it). A key too short
// gives what it holds of each part (empty past its end).

#include <optional>
#include <string>

struct TChaveAcesso {
  std::string UF, Ano, Cnpj, Modelo, Serie, Numero, CNF;
};

TChaveAcesso PartesChave(const std::string& chave);

// A text of digits as the schemas take a series or a number: without its
// leading zeros ("001" is "1", "000" is "0"); "0" when it is not all digits.
std::string SemZerosAEsquerda(const std::string& texto);

// What a received NF-e says of itself where its key names it: the texts of
// ide (cUF, dhEmi, mod, serie, nNF, tpEmis, cNF) and of emit (CNPJ or CPF).
struct TDocumentoDaChave {
  std::string cUF, dhEmi, cnpj, cpf, mod, serie, nNF, tpEmis, cNF;
};

// Whether `chave` is the key of that document: 44 digits whose parts equal
// its fields and whose check digit is right. None when it is; otherwise the
// first field that differs, named with both values ("CNPJ da chave
// [11222333000181] difere de emit/CNPJ [06929383000163]"), or the wrong
// digit. The document's values in it go through ValorParaLog.
std::optional<std::string> RecusaDaChave(const std::string& chave, const TDocumentoDaChave& documento);
