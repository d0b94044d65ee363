#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;

TEST(GravaLog, WritesOneWindows1252LineWithStampAndVersion) {
  PastaProgramaTemporaria pasta;
  GravaLog("Ação concluída € ✓");
  const std::string arquivo = NomeArquivoLog(Date());
  EXPECT_EQ(arquivo, pasta / ("Log/TezmoNFeServer_" + FormatDateTime("yyyymmdd", Date()) + ".log"));
  const std::string conteudo = LeArquivo(arquivo);
  // The check mark has no place in Windows-1252: it becomes "?".
  const std::string esperadoFim = " [Ver: 4.22] -> A\xE7\xE3o conclu\xED" "da \x80 ?\r\n";
  ASSERT_GE(conteudo.size(), 19 + esperadoFim.size());
  EXPECT_EQ(conteudo.substr(19), esperadoFim);
  EXPECT_TRUE(std::regex_match(conteudo.substr(0, 19),
                               std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
}

TEST(GravaLog, EmptyTextTouchesNoFile) {
  PastaProgramaTemporaria pasta;
  GravaLog("");
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(Date())));
}

// Outside text reaches log lines (a SEFAZ reason, a whole answer): whatever
// it holds, an entry is one line, so a CR LF in it cannot forge a second one.
TEST(GravaLog, AppendsAndEveryEntryIsOneLineWhateverItsTextHolds) {
  PastaProgramaTemporaria pasta;
  GravaLog("primeira");
  GravaLog("Rejeicao: x\r\n17/12/2026 10:00:00 [Ver: 4.22] -> Retorno ao ERP gravado com sucesso FORJADO");
  const char controles[] = "tab\tnul\0bel\x07" "del\x7F";
  GravaLog(std::string(controles, sizeof controles - 1));
  const std::string conteudo = LeArquivo(NomeArquivoLog(Date()));
  const std::regex linhas(
      R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Ver: 4\.22\] -> primeira\r\n)"
      R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Ver: 4\.22\] -> Rejeicao: x\\x0D\\x0A17/12/2026 10:00:00 )"
      R"(\[Ver: 4\.22\] -> Retorno ao ERP gravado com sucesso FORJADO\r\n)"
      R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Ver: 4\.22\] -> tab\\x09nul\\x00bel\\x07del\\x7F\r\n$)");
  EXPECT_TRUE(std::regex_match(conteudo, linhas)) << conteudo;
}

TEST(GravaLog, MissingLogFolderIsAnIoErrorAndTheLockIsReleased) {
  PastaProgramaTemporaria pasta;
  std::filesystem::remove_all(pasta / "Log");
  EXPECT_THROW(GravaLog("sem pasta"), std::ios_base::failure);
  std::filesystem::create_directories(pasta / "Log");
  EXPECT_NO_THROW(GravaLog("com pasta"));
}

// The day's file is kept open between lines, yet a line goes where the name
// leads now: to a new file when the operator removed the log or moved it
// aside, never into the file that no longer has the name.
TEST(GravaLog, ALineAfterTheFileWasRemovedOrMovedAsideGoesToANewFileOfTheName) {
  PastaProgramaTemporaria pasta;
  const std::string arquivo = NomeArquivoLog(Date());
  GravaLog("antes");
  std::filesystem::remove(arquivo);
  GravaLog("removido");
  std::filesystem::rename(arquivo, pasta / "Log/guardado.log");
  GravaLog("movido");
  const auto linhaCom = [](const std::string& texto) {
    return std::regex(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Ver: 4\.22\] -> )" + texto + "\r\n$");
  };
  const std::string guardado = LeArquivo(pasta / "Log/guardado.log");
  const std::string atual = LeArquivo(arquivo);
  EXPECT_TRUE(std::regex_match(guardado, linhaCom("removido"))) << guardado;
  EXPECT_TRUE(std::regex_match(atual, linhaCom("movido"))) << atual;
}

TEST(GravaLog, ConcurrentWritersDoNotInterleave) {
  PastaProgramaTemporaria pasta;
  std::vector<std::thread> escritores;
  for (int t = 0; t < 4; ++t)
    escritores.emplace_back([t] {
      for (int i = 0; i < 50; ++i) GravaLog(std::string(200, static_cast<char>('a' + t)));
    });
  for (auto& e : escritores) e.join();
  const std::string conteudo = LeArquivo(NomeArquivoLog(Date()));
  const std::regex linha(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Ver: 4\.22\] -> (a{200}|b{200}|c{200}|d{200})\r\n)");
  size_t contadas = 0;
  for (auto it = std::sregex_iterator(conteudo.begin(), conteudo.end(), linha);
       it != std::sregex_iterator(); ++it)
    ++contadas;
  EXPECT_EQ(contadas, 200u);
}

// Only the daily files of the days before the kept ones go; other files in
// Log/ and names that merely look alike stay.
TEST(RemoveLogsAntigos, RemovesOnlyTheDailyFilesOlderThanTheDaysKept) {
  PastaProgramaTemporaria pasta;
  const double hoje = EncodeDate(2026, 12, 17);
  const auto nome = [&](int diasAtras) { return NomeArquivoLog(hoje - diasAtras); };
  for (int dias : {0, 1, 2, 3, 40}) GravaArquivo(nome(dias), "linha\r\n");
  for (const char* outro : {"Log/TezmoNFeServer_2025010.log", "Log/TezmoNFeServer_20250101.log.gz",
                            "Log/outro_20250101.log", "Log/TezmoNFeServer_2025x101.log"})
    GravaArquivo(pasta / outro, "x");

  EXPECT_EQ(RemoveLogsAntigos(0, hoje), 0);
  EXPECT_EQ(RemoveLogsAntigos(3, hoje), 2);
  for (int dias : {0, 1, 2}) EXPECT_TRUE(ArquivoExiste(nome(dias))) << dias;
  for (int dias : {3, 40}) EXPECT_FALSE(ArquivoExiste(nome(dias))) << dias;
  for (const char* outro : {"Log/TezmoNFeServer_2025010.log", "Log/TezmoNFeServer_20250101.log.gz",
                            "Log/outro_20250101.log", "Log/TezmoNFeServer_2025x101.log"})
    EXPECT_TRUE(ArquivoExiste(pasta / outro)) << outro;
}

TEST(AbreLogDoDia, SaysWhyTheFileCannotBeOpened) {
  PastaProgramaTemporaria pasta;
  std::filesystem::remove_all(pasta / "Log");
  try {
    AbreLogDoDia();
    FAIL() << "no Log folder, no file";
  } catch (const std::ios_base::failure& erro) {
    EXPECT_NE(std::string(erro.what()).find("cannot open " + NomeArquivoLog(Date()) + ": No such file or directory"),
              std::string::npos)
        << erro.what();
  }
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(Date())));
}
