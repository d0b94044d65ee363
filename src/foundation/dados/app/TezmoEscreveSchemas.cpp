// The build's writer of each database kind's base schema:
//   TezmoEscreveSchemas <folder>
// writes <folder>/<kind>/base.sql for every row of the kinds' table, and
// <folder>/base.sql, SQLite's, as the programs hold them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTipoBanco.h"

namespace {

bool Escreve(const std::filesystem::path& arquivo, const std::string& texto) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida << texto;
  saida.close();
  if (saida) return true;
  std::cerr << "TezmoEscreveSchemas: não foi possível gravar " << arquivo << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: TezmoEscreveSchemas <folder>\n";
    return 2;
  }
  const std::filesystem::path pasta = argv[1];
  for (const TDescritorTipoBanco& tipo : DescritoresTipoBanco())
    if (!Escreve(pasta / tipo.pastaSchema / "base.sql", ScriptSchemaBase(tipo.tipo))) return 1;
  return Escreve(pasta / "base.sql", ScriptSchemaBase(tbSQLite)) ? 0 : 1;
}
