// The connection file's Tipo words, as the operator's guide and the
// configuration program's page list them, are the words of the database
// kinds' table: a kind added to the table fails here until both say it.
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
