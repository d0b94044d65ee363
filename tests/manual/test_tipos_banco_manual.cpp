// The connection file's Tipo words, as the operator's guide and the
// configuration program's page list them, are the words of the database
// kinds' table: a kind added to the table fails here until both say it. So
// are the names the ODBC kinds' drivers are registered under, as README.md
// tells the installer, and the base schema files the guide's installation
// steps name.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "foundation/dados/uTipoBanco.h"

using namespace tezmo::test;

namespace {

std::set<std::string> PalavrasDaTabela() {
  std::set<std::string> palavras;
  for (const TDescritorTipoBanco& tipo : DescritoresTipoBanco()) palavras.insert(std::string(tipo.palavra));
  return palavras;
}

// The words of `texto` that match `palavra`, within the first match of
// `trecho` (its first group).
std::set<std::string> PalavrasNoTrecho(const std::string& texto, const std::regex& trecho, const std::regex& palavra) {
  std::smatch achado;
  if (!std::regex_search(texto, achado, trecho)) return {};
  const std::string dentro = achado[1].str();
  std::set<std::string> palavras;
  for (auto it = std::sregex_iterator(dentro.begin(), dentro.end(), palavra); it != std::sregex_iterator(); ++it)
    palavras.insert((*it)[1].str());
  return palavras;
}

// The driver names of the ODBC kinds' DRIVER parameter ("TezmoNFe Oracle").
std::set<std::string> DriversDaTabela() {
  std::set<std::string> drivers;
  for (const TDescritorTipoBanco& tipo : DescritoresTipoBanco())
    for (const TParametroConexao& parametro : tipo.parametros)
      if (tipo.backend == "ODBC" && parametro.chave == "DRIVER") drivers.insert(std::string(parametro.fixo));
  return drivers;
}

std::set<std::string> PastasDaTabela() {
  std::set<std::string> pastas;
  for (const TDescritorTipoBanco& tipo : DescritoresTipoBanco()) pastas.insert(std::string(tipo.pastaSchema));
  return pastas;
}

std::string Juntas(const std::set<std::string>& palavras) {
  std::ostringstream texto;
  for (const std::string& p : palavras) texto << p << ' ';
  return texto.str();
}

}  // namespace

TEST(TiposBancoManual, TheGuideAndTheConfigurationPageListEveryKindOfTheTableAndNoOther) {
  const std::set<std::string> tabela = PalavrasDaTabela();
  const std::string guia = LeArquivo(PastaFontes() + "/docs/operador.md");
  const std::string pagina = LeArquivo(PastaFontes() + "/docs/man/TezmoNFeConfig.1");
  const std::regex palavraCitada("`([A-Z0-9_]+)`");
  const struct {
    const char* onde;
    std::set<std::string> palavras;
  } lugares[] = {
      {"docs/operador.md, the connection file's keys: `Tipo` (`A`, `B` or `C`)",
       PalavrasNoTrecho(guia, std::regex("`Tipo` \\(([^)]*)\\)"), palavraCitada)},
      {"docs/operador.md, the status-78 line's \"valores aceitos: A, B, C\"",
       PalavrasNoTrecho(guia, std::regex("valores aceitos: ([A-Z0-9_, ]+)\\)"), std::regex("([A-Z0-9_]+)"))},
      {"docs/man/TezmoNFeConfig.1, the option \"--tipo A|B|C\"",
       PalavrasNoTrecho(pagina, std::regex("\\\\-\\\\-tipo ([A-Z0-9_|]+)"), std::regex("([A-Z0-9_]+)"))},
  };
  for (const auto& lugar : lugares)
    EXPECT_EQ(lugar.palavras, tabela) << lugar.onde << " lists " << Juntas(lugar.palavras)
                                      << "where the kinds' table (foundation/dados/uTipoBanco.cpp) has "
                                      << Juntas(tabela) << ": write the table's words there";
}

TEST(TiposBancoManual, TheReadmeNamesEveryOdbcDriverAndTheGuideEveryBaseSchema) {
  const std::set<std::string> drivers = DriversDaTabela(), pastas = PastasDaTabela();
  const std::set<std::string> noReadme =
      PalavrasNoTrecho(LeArquivo(PastaFontes() + "/README.md"), std::regex("under the name (\"[^.]*\")\\."),
                       std::regex("\"(TezmoNFe [^\"]+)\""));
  EXPECT_EQ(noReadme, drivers) << "README.md, \"What it does not do\", lists the drivers " << Juntas(noReadme)
                               << "where the ODBC kinds of the table (foundation/dados/uTipoBanco.cpp) name "
                               << Juntas(drivers) << ": write the table's driver names there";
  const std::set<std::string> noGuia = PalavrasNoTrecho(LeArquivo(PastaFontes() + "/docs/operador.md"),
                                                        std::regex("`sql/<kind>/base.sql` \\(([^)]*)\\)"),
                                                        std::regex("`sql/([a-z0-9_]+)/base\\.sql`"));
  EXPECT_EQ(noGuia, pastas) << "docs/operador.md, the installation's base schemas \"`sql/<kind>/base.sql` (...)\", "
                            << "lists " << Juntas(noGuia) << "where the kinds' table has the folders " << Juntas(pastas)
                            << ": name each kind's file there, and how its installation runs it";
}
