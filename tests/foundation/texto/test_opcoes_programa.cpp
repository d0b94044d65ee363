/*
 * Checks the handling of the options common to the programs: help and version are printed to a
 * stream and answered with exit status 0, and anything else yields no status, so the program
 * carries on.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/texto/uOpcoesPrograma.h"

namespace {

const TAjudaPrograma kAjuda{"Programa", "4.22", "um programa de teste",
                            {{"--conexao", "ARQUIVO", "grava a conexão"}, {"/AUTO", "", "ativa ao iniciar"}},
                            "Códigos de saída: 2 sem banco."};

// Replaces saida on each call, so text from an earlier call cannot hide that the latest one
// printed nothing.
std::optional<int> Trata(const std::vector<std::string>& argumentos, std::string& saida) {
  std::ostringstream texto;
  const auto status = TrataOpcoesPadrao(argumentos, kAjuda, texto);
  saida = texto.str();
  return status;
}

TEST(OpcoesPrograma, HelpListsTheProgramsOwnOptionsBesideTheCommonOnes) {
  std::string saida;
  // The request for help counts even after another option, and that option is not acted on here.
  EXPECT_EQ(Trata({"/AUTO", "--help"}, saida), 0);
  // The longest entry, "--conexao ARQUIVO" with 17 characters, sets the column where every
  // description starts.
  EXPECT_EQ(saida,
            "Programa 4.22 - um programa de teste\n\n"
            "uso: Programa [opções]\n\n"
            "  --conexao ARQUIVO  grava a conexão\n"
            "  /AUTO              ativa ao iniciar\n"
            "  --help             mostra esta ajuda e termina\n"
            "  --version          mostra a versão e termina\n\n"
            "Códigos de saída: 2 sem banco.\n");
  EXPECT_EQ(Trata({"-h"}, saida), 0);
}

TEST(OpcoesPrograma, VersionOrNothing) {
  std::string saida;
  EXPECT_EQ(Trata({"--version"}, saida), 0);
  EXPECT_EQ(saida, "Programa 4.22\n");
  // The program's own options and anything else are left to the program.
  for (const std::vector<std::string>& argumentos :
       std::vector<std::vector<std::string>>{{}, {"/AUTO"}, {"--conexao", "x.dat"}, {"--versao"}, {"-platform", "offscreen"}}) {
    // No status differs from status 0: 0 tells the program to end, nullopt to go on. "--versao"
    // shows that a near miss is not taken for "--version".
    EXPECT_EQ(Trata(argumentos, saida), std::nullopt);
    EXPECT_TRUE(saida.empty());
  }
}

}  // namespace
