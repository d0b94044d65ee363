// The exit statuses a service manager or a script may rely on, as --help
// lists them: one per start-up failure, none among the 1 to 7 that systemd
// reads as the init scripts' meanings (2 stays the unknown option's, as for
// every program).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "ProgramaTeste.h"
#include "TestSupport.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

TEST(CodigosSaida, HelpListsEachStartUpFailuresStatus) {
  ASSERT_TRUE(fs::exists(ProgramaServidor())) << ProgramaServidor();
  PastaTemporaria pasta;
  TInicioPrograma semTela;
  semTela.semTela = true;
  const int status =
      AguardaFimPrograma(IniciaExecutavel(ProgramaServidor(), {"--help"}, pasta / "saida.txt", semTela));
  const std::string ajuda = LeArquivo(pasta / "saida.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ajuda;
  for (const char* linha : {"Código de saída 2 para uma opção desconhecida.", "\n  78 banco de configuração não aberto\n",
                            "\n  65 nenhum certificado carregado\n", "\n  66 PATH_CA ilegível\n",
                            "\n  73 log diário sem permissão de escrita\n",
                            "\n  75 outro servidor atende o banco de configuração (um servidor por banco)\n"})
    EXPECT_NE(ajuda.find(linha), std::string::npos) << linha << "\n" << ajuda;
}

}  // namespace
