// The monitor program itself without a screen and without a connection
// file: it says how to write the file and ends instead of waiting on a
// dialog nobody sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "desktop/uConexaoSemTela.h"

using namespace tezmo::test;

TEST(MonitorSemTela, WithoutTheConnectionFileItSaysHowToWriteItAndEnds) {
  namespace fs = std::filesystem;
  PastaProgramaTemporaria pasta;
  fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/monitor/TezmoNFeMonitorDFe",
                pasta / "TezmoNFeMonitorDFe");
  std::string saida;
  EXPECT_EQ(Executa("cd '" + std::string(pasta / "") +
                        "' && QT_QPA_PLATFORM=offscreen timeout 120 ./TezmoNFeMonitorDFe",
                    &saida),
            kStatusSemTela)
      << saida;
  EXPECT_NE(saida.find("Arquivo de conexão não encontrado: [" + std::string(pasta / "TezmoNFeConexao.dat") + "]"),
            std::string::npos)
      << saida;
  EXPECT_NE(saida.find("TezmoNFeConfig --conexao"), std::string::npos) << saida;
}
