#pragma once
// The demo's configuration database: made from the base schema, named by the
// connection file, brought to the current schema by the programs' own
// upgrade; and opening it again for the later steps.

#include <filesystem>
#include <string>

class TConexao;

namespace demo {

// Makes (or keeps) the SQLite database in `pasta`, writes the connection
// file naming it and upgrades it, showing the start-up lines. Returns the
// exit status: 0 when the schema ends at the current version.
int PreparaBanco(const std::filesystem::path& pasta, const std::filesystem::path& script);

// Opens the database the connection file of `pasta` names, the program
// folder then being `pasta`; throws when it does not open.
class TBancoDemo {
 public:
  explicit TBancoDemo(const std::filesystem::path& pasta);
  ~TBancoDemo();
  TBancoDemo(const TBancoDemo&) = delete;
  TBancoDemo& operator=(const TBancoDemo&) = delete;
  TConexao& Conexao();
};

std::string LeTexto(const std::filesystem::path& arquivo);

}  // namespace demo
