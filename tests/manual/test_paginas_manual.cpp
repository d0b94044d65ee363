// Each program's manual page as `make install` and the package install it:
// troff that renders without a warning, naming every option, screen and exit
// code the program's own --help names.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "TestSupport.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// One row per program. `nome` is also the base name of its page, and each entry of `ajudas` is a
// whole argument string, so "--conexao --help" reaches the program as two arguments.
struct TPrograma {
  const char* nome;
  const char* executavel;
  // The help texts it prints: its --help, and an option's own help.
  std::vector<std::string> ajudas;
};

// A row added here puts that program under both tests. The vector is a local static, so the
// returned reference stays valid between calls.
const std::vector<TPrograma>& Programas() {
  static const std::vector<TPrograma> programas = {
      {"TezmoNFeServer", TEZMO_PROGRAMA_SERVIDOR, {"--help"}},
      {"TezmoNFeMonitorDFe", TEZMO_PROGRAMA_MONITOR, {"--help"}},
      {"TezmoNFeConfig", TEZMO_PROGRAMA_CONFIG, {"--help", "--conexao --help"}},
  };
  return programas;
}

std::string PaginaFonte(const TPrograma& programa) {
  return PastaFontes() + "/docs/man/" + programa.nome + ".1";
}

// The page as a reader sees it: one long line per paragraph, no bold or
// underline, every hyphen the ASCII one.
std::string Renderiza(const std::string& pagina) {
  std::string texto;
  // The 400-character line keeps an entry from wrapping, which the searches by line and by phrase
  // rely on. `-P-cbou` has the terminal driver leave out escapes and overstriking, which would
  // otherwise split words. The check is an EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_EQ(Executa("groff -man -Tutf8 -ww -rLL=400n -P-cbou '" + pagina + "'", &texto), 0) << texto;
  for (const std::string& hifen : {std::string("\u2010"), std::string("\u2212")})
    for (std::size_t onde; (onde = texto.find(hifen)) != std::string::npos;) texto.replace(onde, hifen.size(), "-");
  return texto;
}

std::string Ajuda(const TPrograma& programa, const std::string& argumentos) {
  std::string saida;
  // With no display and Qt's offscreen platform, the help is printed without a desktop session. A
  // program that keeps running instead is ended after 60 s, and the status of `timeout` then fails
  // the check.
  EXPECT_EQ(Executa("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 '" +
                        std::string(programa.executavel) + "' " + argumentos,
                    &saida),
            0)
      << saida;
  return saida;
}

// The options a help text names: the words that begin with "-" or are
// "/" and capitals (the server's /AUTO), and the screens of its
// "(telas: ...)".
std::set<std::string> OpcoesDaAjuda(const std::string& ajuda) {
  std::set<std::string> opcoes;
  // An option counts only at the start or after a blank, comma or parenthesis, so the hyphen
  // inside a compound word starts none. "(--help, /AUTO)" gives "--help" and "/AUTO"; group 1
  // leaves the separator out.
  const std::regex opcao(R"((?:^|[\s,(])(--?[a-z][a-z-]*|/[A-Z]+)\b)");
  for (auto it = std::sregex_iterator(ajuda.begin(), ajuda.end(), opcao); it != std::sregex_iterator(); ++it)
    opcoes.insert((*it)[1]);
  std::smatch telas;
  // Only the first such list is read, and its names are split at blanks alone.
  if (std::regex_search(ajuda, telas, std::regex(R"(\(telas: ([^)]*)\))"))) {
    std::istringstream nomes(telas[1]);
    for (std::string tela; nomes >> tela;) opcoes.insert(tela);
  }
  return opcoes;
}

// The whole numbers of a help text (its exit codes: no other number is
// there), a version's "4.22" not among them.
std::set<std::string> CodigosDaAjuda(const std::string& ajuda) {
  std::set<std::string> codigos;
  for (std::size_t i = 0; i < ajuda.size();) {
    if (!std::isdigit(static_cast<unsigned char>(ajuda[i]))) {
      ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < ajuda.size() && std::isdigit(static_cast<unsigned char>(ajuda[fim]))) ++fim;
    // A letter, underscore or slash touching the digits makes them part of a word or path. An
    // index past the end reads as a blank, so a code may close the text.
    const auto parteDeOutro = [&ajuda](std::size_t onde) {
      const unsigned char c = onde < ajuda.size() ? ajuda[onde] : ' ';
      return std::isalnum(c) || c == '_' || c == '/';
    };
    // Both halves of "4.22" are refused: "4" for the point and digit after it, "22" for the point
    // before it. A "2." ending a sentence is still a code.
    const bool versao = (i > 0 && ajuda[i - 1] == '.') ||
                        (fim + 1 < ajuda.size() && ajuda[fim] == '.' &&
                         std::isdigit(static_cast<unsigned char>(ajuda[fim + 1])));
    if (!versao && !(i > 0 && parteDeOutro(i - 1)) && !parteDeOutro(fim)) codigos.insert(ajuda.substr(i, fim - i));
    i = fim;
  }
  return codigos;
}

// The codes the page's EXIT STATUS section lists.
std::set<std::string> CodigosDaPagina(const std::string& texto) {
  std::set<std::string> codigos;
  std::istringstream linhas(texto);
  bool naSecao = false;
  // An entry is an indented number, two blanks or more, then its description on the same line.
  const std::regex codigo(R"(^\s+(\d+)\s{2,}\S.*)");
  for (std::string linha; std::getline(linhas, linha);) {
    // Only an unindented line opens or closes the section; blank and indented lines leave it as it
    // was.
    if (!linha.empty() && !std::isspace(static_cast<unsigned char>(linha[0]))) naSecao = linha == "EXIT STATUS";
    std::smatch partes;
    if (naSecao && std::regex_match(linha, partes, codigo)) codigos.insert(partes[1]);
  }
  return codigos;
}

bool TemPalavra(const std::string& texto, const std::string& palavra) {
  // A rejected hit does not end the search: "-h" is refused inside "--help", where a hyphen
  // precedes it, and may still be found further on.
  for (std::size_t onde = texto.find(palavra); onde != std::string::npos; onde = texto.find(palavra, onde + 1)) {
    const auto separa = [&texto](std::size_t i) {
      const unsigned char c = i < texto.size() ? texto[i] : ' ';
      return !(std::isalnum(c) || c == '-' || c == '_');
    };
    if ((onde == 0 || separa(onde - 1)) && separa(onde + palavra.size())) return true;
  }
  return false;
}

}  // namespace

TEST(PaginasManual, TheInstallStepPutsEachProgramsPageUnderShareManAndItRendersWithoutWarnings) {
  PastaTemporaria prefixo;
  std::string saida;
  ASSERT_EQ(Executa("cmake --install '" + std::string(TEZMO_PASTA_BUILD) + "' --prefix '" + prefixo.Caminho() + "'",
                    &saida),
            0)
      << saida;
  for (const TPrograma& programa : Programas()) {
    SCOPED_TRACE(programa.nome);
    const std::string instalada = prefixo / ("share/man/man1/" + std::string(programa.nome) + ".1");
    ASSERT_TRUE(ArquivoExiste(instalada)) << saida;
    EXPECT_EQ(LeArquivo(instalada), LeArquivo(PaginaFonte(programa)));
    std::string avisos;
    // `-z` suppresses the rendered page, leaving just messages. Warnings do not change groff's
    // exit status, so the empty `avisos` is what proves there were none.
    EXPECT_EQ(Executa("groff -man -Tutf8 -ww -z '" + instalada + "'", &avisos), 0);
    EXPECT_EQ(avisos, "");
    const std::string texto = Renderiza(instalada);
    // The newlines around the name require a heading alone on its line; the same word in running
    // text does not count.
    for (const char* secao : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                              "SEE ALSO"})
      EXPECT_NE(texto.find(std::string("\n") + secao + "\n"), std::string::npos) << secao;
  }
}

// The comparison runs one way: the page may say more than the help. Options may stand anywhere in
// the page, codes only in its EXIT STATUS.
TEST(PaginasManual, EachOptionScreenAndExitCodeOfTheProgramsHelpIsInItsPage) {
  for (const TPrograma& programa : Programas()) {
    SCOPED_TRACE(programa.nome);
    const std::string texto = Renderiza(PaginaFonte(programa));
    const std::set<std::string> codigosDaPagina = CodigosDaPagina(texto);
    for (const std::string& argumentos : programa.ajudas) {
      SCOPED_TRACE(argumentos);
      const std::string ajuda = Ajuda(programa, argumentos);
      const std::set<std::string> opcoes = OpcoesDaAjuda(ajuda);
      // Without this, a help text from which nothing was extracted would pass the loop below
      // unchecked.
      EXPECT_FALSE(opcoes.empty()) << ajuda;
      for (const std::string& opcao : opcoes)
        EXPECT_TRUE(TemPalavra(texto, opcao)) << opcao << " is not in " << PaginaFonte(programa);
      for (const std::string& codigo : CodigosDaAjuda(ajuda))
        EXPECT_TRUE(codigosDaPagina.count(codigo))
            << "exit code " << codigo << " is not in the EXIT STATUS of " << PaginaFonte(programa);
    }
  }
}
