#pragma once
// What the monitor's two conversions of received NF-e share: reading the
// chosen XML file, and writing its ERP TXT file into a folder the operator
// or the company names, as the file of the entry folder
// ("<key>_yyyymmdd_hhnnss_env.txt"), never over an existing one unless the
// operator says so.

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/texto/uDataHora.h"

class Prompter;

// The largest NF-e file read: far above a real one of many items (about
// 1.5 MiB for 990 items), the same bound as a received document's inflation.
inline constexpr std::size_t kTamanhoMaximoXmlNfe = 8u << 20;

// The file's bytes; an error naming the file when it cannot be read or is
// larger than kTamanhoMaximoXmlNfe (then it is not read at all).
std::string LeArquivoXml(const std::string& arquivo);

struct TTxtEntrada {
  std::string arquivo;  // the file's full name
  bool gravado = false;  // false when it was there already and the operator kept it
};

// Writes `linhas` into `pasta` under the name made from `chave` (44 digits)
// and `quando`. A key that is not 44 digits, a
// folder that does not exist or a file that cannot be written raise an error
// whose text says which, and nothing is written.
TTxtEntrada GravaTxtEntrada(Prompter& prompter, const std::string& pasta, const std::string& chave,
                            const std::vector<std::string>& linhas, TDateTime quando);
