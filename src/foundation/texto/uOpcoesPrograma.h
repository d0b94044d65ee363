#pragma once
// The options every program answers before it opens a window or reads its
// connection file: --help (what the program takes) and --version. A program
// lists its own options beside them, for --help, reads them itself and
// refuses any other (RecusaOpcoesDesconhecidas).

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One option of a program, as --help shows it.
struct TOpcaoPrograma {
  std::string nome;        // "--screenshot", "/AUTO"
  std::string argumentos;  // "TELA ARQUIVO.png", or empty
  std::string descricao;
};

// What --help says of a program.
struct TAjudaPrograma {
  std::string programa;   // "TezmoNFeServer"
  std::string versao;     // the system's version text
  std::string descricao;  // one line on what it is
  std::vector<TOpcaoPrograma> opcoes;  // its own options, in the order shown
  std::string notas;      // further paragraphs (exit statuses, ...), may be empty
};

// When the arguments (without the program name) hold --help, -h or --version,
// writes the answer to `saida` and gives the exit status (0); otherwise
// nothing is written and the program goes on.
std::optional<int> TrataOpcoesPadrao(const std::vector<std::string>& argumentos, const TAjudaPrograma& ajuda,
                                     std::ostream& saida);

// When an argument is none of the program's own options, writes one line
// naming it to `erro` and gives the status 2; otherwise nothing. An option
// takes as many values as `argumentos` has words ("TELA ARQUIVO.png": two),
// or every argument after it when that is in brackets ("[OPÇÕES]"); an
// option written with "/" ("/AUTO") matches in any letter case. Give it the
// arguments left once Qt took its own (-platform, ...).
std::optional<int> RecusaOpcoesDesconhecidas(const std::vector<std::string>& argumentos, const TAjudaPrograma& ajuda,
                                             std::ostream& erro);

// argv without the program name.
std::vector<std::string> ArgumentosDoPrograma(int argc, char* argv[]);
