// The manual's pages link one another, their pictures and the code's guide
// by relative paths and by their headings: a page moved or a heading renamed
// leaves the reader at nothing, so every link is followed here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "TestSupport.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// README.md and every page of docs/.
std::vector<fs::path> PaginasDoManual() {
  std::vector<fs::path> paginas = {fs::path(PastaFontes()) / "README.md"};
  for (const auto& entrada : fs::directory_iterator(fs::path(PastaFontes()) / "docs"))
    if (entrada.path().extension() == ".md") paginas.push_back(entrada.path());
  return paginas;
}

// The anchor a Markdown renderer gives a heading: lower case, blanks as "-",
// punctuation (backquotes, apostrophes, parentheses, ...) dropped.
std::string Ancora(const std::string& titulo) {
  std::string ancora;
  for (const unsigned char c : titulo) {
    if (c == ' ')
      ancora += '-';
    else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
      ancora += static_cast<char>(std::tolower(c));
  }
  return ancora;
}

std::set<std::string> AncorasDe(const fs::path& pagina) {
  std::ifstream arquivo(pagina);
  std::set<std::string> ancoras;
  bool emCodigo = false;
  for (std::string linha; std::getline(arquivo, linha);) {
    if (linha.rfind("```", 0) == 0) emCodigo = !emCodigo;
    const std::size_t nivel = linha.find_first_not_of('#');
    if (!emCodigo && nivel > 0 && nivel != std::string::npos && linha[nivel] == ' ')
      ancoras.insert(Ancora(linha.substr(nivel + 1)));
  }
  return ancoras;
}

// The targets of the page's links and pictures, "[text](target)" with the
// text over one line or more.
std::vector<std::string> LigacoesDe(const fs::path& pagina) {
  const std::string texto = LeArquivo(pagina.string());
  const std::regex ligacao(R"(\]\(([^)\s]+)\))");
  std::vector<std::string> alvos;
  for (auto it = std::sregex_iterator(texto.begin(), texto.end(), ligacao); it != std::sregex_iterator(); ++it)
    alvos.push_back((*it)[1]);
  return alvos;
}

bool Externa(const std::string& alvo) { return std::regex_search(alvo, std::regex("^[a-z][a-z0-9+.-]*:")); }

}  // namespace

TEST(LigacoesManual, EveryRelativeLinkOfTheManualReachesAFileAndAHeadingThere) {
  std::size_t seguidas = 0;
  for (const fs::path& pagina : PaginasDoManual()) {
    for (const std::string& alvo : LigacoesDe(pagina)) {
      SCOPED_TRACE(pagina.filename().string() + ": " + alvo);
      if (Externa(alvo)) continue;
      const std::size_t cerquilha = alvo.find('#');
      const std::string caminho = alvo.substr(0, cerquilha);
      const fs::path destino = caminho.empty() ? pagina : pagina.parent_path() / caminho;
      ++seguidas;
      if (!fs::exists(destino)) {
        ADD_FAILURE() << "no file " << destino;
        continue;
      }
      if (cerquilha != std::string::npos) {
        EXPECT_EQ(AncorasDe(destino).count(alvo.substr(cerquilha + 1)), 1u) << "no such heading in " << destino;
      }
    }
  }
  EXPECT_GT(seguidas, 0u);
}

// A page or a picture of docs/ that nothing links is one no reader finds.
TEST(LigacoesManual, EveryPageAndPictureOfDocsIsLinkedFromTheManual) {
  std::set<fs::path> ligados;
  for (const fs::path& pagina : PaginasDoManual())
    for (const std::string& alvo : LigacoesDe(pagina))
      if (!Externa(alvo))
        ligados.insert(fs::weakly_canonical(pagina.parent_path() / alvo.substr(0, alvo.find('#'))));
  for (const auto& entrada : fs::directory_iterator(fs::path(PastaFontes()) / "docs")) {
    const std::string extensao = entrada.path().extension().string();
    if (extensao == ".md" || extensao == ".png") {
      EXPECT_EQ(ligados.count(fs::weakly_canonical(entrada.path())), 1u) << entrada.path() << " is linked from no page";
    }
  }
}
