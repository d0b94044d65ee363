/*
 * Answers the standard options and checks the rest against the program's own list. Both checks
 * return an exit status when the program should end and nothing when it should go on. The list
 * that validates the arguments also produces the help text, so an option missing from it is
 * refused as well as undocumented.
 */
#include "foundation/texto/uOpcoesPrograma.h"

#include <algorithm>
#include <sstream>

#include "foundation/texto/uTexto.h"

namespace {

// Columns a UTF-8 text takes on a terminal (its characters, not its bytes).
std::size_t Colunas(const std::string& texto) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "opções" is 8 bytes but 6
  // columns.
  return static_cast<std::size_t>(
      std::count_if(texto.begin(), texto.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void EscreveAjuda(const TAjudaPrograma& ajuda, std::ostream& saida) {
  saida << ajuda.programa << " " << ajuda.versao << " - " << ajuda.descricao << "\n\n"
        << "uso: " << ajuda.programa << " [opções]\n\n";
  // A copy, so the two standard options join the list and count towards the column width.
  std::vector<TOpcaoPrograma> opcoes = ajuda.opcoes;
  opcoes.push_back({"--help", "", "mostra esta ajuda e termina"});
  opcoes.push_back({"--version", "", "mostra a versão e termina"});
  std::size_t largura = 0;
  const auto chamada = [](const TOpcaoPrograma& opcao) {
    return opcao.argumentos.empty() ? opcao.nome : opcao.nome + " " + opcao.argumentos;
  };
  for (const TOpcaoPrograma& opcao : opcoes) largura = std::max(largura, Colunas(chamada(opcao)));
  for (const TOpcaoPrograma& opcao : opcoes) {
    const std::string texto = chamada(opcao);
    // Pads to the widest entry plus two: with a width of 20, "--help" gets 16 spaces.
    saida << "  " << texto << std::string(largura - Colunas(texto) + 2, ' ') << opcao.descricao << "\n";
  }
  if (!ajuda.notas.empty()) saida << "\n" << ajuda.notas << (ajuda.notas.back() == '\n' ? "" : "\n");
}

}  // namespace

std::optional<int> TrataOpcoesPadrao(const std::vector<std::string>& argumentos, const TAjudaPrograma& ajuda,
                                     std::ostream& saida) {
  for (const std::string& argumento : argumentos) {
    if (argumento == "--help" || argumento == "-h") {
      EscreveAjuda(ajuda, saida);
      return 0;
    }
    if (argumento == "--version") {
      saida << ajuda.programa << " " << ajuda.versao << "\n";
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<int> RecusaOpcoesDesconhecidas(const std::vector<std::string>& argumentos, const TAjudaPrograma& ajuda,
                                             std::ostream& erro) {
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& argumento = argumentos[i];
    const auto opcao = std::find_if(ajuda.opcoes.begin(), ajuda.opcoes.end(), [&](const TOpcaoPrograma& o) {
      return o.nome.rfind('/', 0) == 0 ? IguaisSemCaixa(o.nome, argumento) : o.nome == argumento;
    });
    if (opcao == ajuda.opcoes.end()) {
      erro << ajuda.programa << ": opção desconhecida: [" << argumento << "] (as opções: " << ajuda.programa
           << " --help)\n";
      return 2;
    }
    // Such an option takes everything after it, so nothing further is checked.
    if (opcao->argumentos.rfind('[', 0) == 0) return std::nullopt;
    std::istringstream palavras(opcao->argumentos);
    // Skips the values without checking them: for "TELA ARQUIVO.png" at index 0, i becomes 2 and
    // the outer loop goes on at 3.
    for (std::string palavra; palavras >> palavra;) ++i;
  }
  return std::nullopt;
}

std::vector<std::string> ArgumentosDoPrograma(int argc, char* argv[]) {
  // The guard keeps argv + 1 from passing the end when argc is 0.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
