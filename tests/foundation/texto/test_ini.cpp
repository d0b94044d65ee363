/*
 * Checks reading and writing of INI files against real files in a temporary folder. Lookups ignore
 * case and fall back to a default, and the first section or key of a name wins. Writes go to disk
 * with each WriteString, with no separate save, and touch only the line concerned apart from
 * turning line ends into CR LF.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "foundation/texto/uIniFile.h"

using namespace tezmo::test;

TEST(IniFile, ReadsLikeWindowsDoes) {
  PastaTemporaria pasta;
  // One file gathers the awkward forms: a byte order mark, mixed line ends, a key outside any
  // section, a line without "=", and repeated keys and sections.
  GravaArquivo(pasta / "a.ini",
               "\xEF\xBB\xBF; written by hand\r\n"
               "orphan=before any section\r\n"
               "[Banco_Svr]\r\n"
               "  Tipo =  SQLITE \t\r\n"
               "DataBase=/var/db/config.db\n"
               "Senha=a=b;c\r\n"
               "no equals sign here\r\n"
               "Vazio=\r\n"
               "tipo=second key of the same name\r\n"
               "\r\n"
               "[ banco_svr ]\r\n"
               "Host=second section of the same name\r\n"
               "[CONFIG]\r\n"
               ";PATH_UPDATE=commented out\r\n"
               "PATH_SCHEMA=/opt/schemas");
  // The default "(none)" separates a key that is absent from one that is present but empty: Vazio
  // gives "", PATH_UPDATE gives the default.
  const TIniFile ini(pasta / "a.ini");
  const struct { const char *secao, *chave, *esperado; } casos[] = {
      {"BANCO_SVR", "TIPO", "SQLITE"},          // names in any case, blanks and tab trimmed
      {"banco_svr", "database", "/var/db/config.db"},  // LF line end
      {"BANCO_SVR", "Senha", "a=b;c"},         // split at the first "="
      {"BANCO_SVR", "Vazio", ""},
      {"BANCO_SVR", "Host", "(none)"},         // only the first section of a name counts
      {"CONFIG", "PATH_UPDATE", "(none)"},     // comment line
      {"CONFIG", "PATH_SCHEMA", "/opt/schemas"},  // last line without a line end
      {"", "orphan", "(none)"},
      {"BANCO_TEZMO", "Tipo", "(none)"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ini.ReadString(c.secao, c.chave, "(none)"), c.esperado) << c.secao << "/" << c.chave;
}

TEST(IniFile, MissingFileReadsEmpty) {
  PastaTemporaria pasta;
  // A missing file is no error when opened; every key simply reads as its default, which is empty
  // unless given.
  const TIniFile ini(pasta / "missing.ini");
  EXPECT_EQ(ini.ReadString("BANCO_SVR", "Tipo"), "");
  EXPECT_EQ(ini.ReadString("BANCO_SVR", "Tipo", "x"), "x");
}

TEST(IniFile, WritesInPlaceAndKeepsTheRestOfTheFile) {
  PastaTemporaria pasta;
  const std::string nome = pasta / "c.ini";
  GravaArquivo(nome,
               "; kept\n"
               "[CONFIG]\n"
               "PATH_UPDATE = /old/\n"
               "\n"
               "[BANCO_SVR]\n"
               "Tipo=ORACLE\n");
  // A new file under the common umask 022 would get 0644, so 0640 lets the check below notice a
  // write that replaces the file without carrying its mode over.
  chmod(nome.c_str(), 0640);
  TIniFile ini(nome);
  // The rewritten line takes the caller's spelling and loses the blanks around "=", so
  // "PATH_UPDATE = /old/" becomes "path_update=/new/".
  ini.WriteString("config", "path_update", "/new/");  // existing key, other case
  ini.WriteString("CONFIG", "PATH_SCHEMA", "/schemas");  // new key, before the blank line
  ini.WriteString("BANCO_TEZMO", "Tipo", "SQLITE");  // new section at the end
  EXPECT_EQ(LeArquivo(nome),
            "; kept\r\n"
            "[CONFIG]\r\n"
            "path_update=/new/\r\n"
            "PATH_SCHEMA=/schemas\r\n"
            "\r\n"
            "[BANCO_SVR]\r\n"
            "Tipo=ORACLE\r\n"
            "\r\n"
            "[BANCO_TEZMO]\r\n"
            "Tipo=SQLITE\r\n");
  struct stat info {};
  ASSERT_EQ(stat(nome.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // the file keeps its mode
  // A second object reads the file afresh, so the value is proved to be on disk and not just in
  // ini's memory.
  EXPECT_EQ(TIniFile(nome).ReadString("Config", "Path_Update"), "/new/");
}

TEST(IniFile, WritingMakesANewFileAndRefusesLineBreaks) {
  PastaTemporaria pasta;
  TIniFile ini(pasta / "novo.ini");
  ini.WriteString("BANCO_SVR", "Senha", "x");
  // The file is made by the first write, and a section that opens the file gets no blank line
  // before it.
  EXPECT_EQ(LeArquivo(pasta / "novo.ini"), "[BANCO_SVR]\r\nSenha=x\r\n");
  // Written as it stands, this value would end its line and start a section of its own, changing
  // what later keys belong to. It is refused before the file is touched, as the next check shows.
  EXPECT_THROW(ini.WriteString("BANCO_SVR", "Senha", "a\r\n[CONFIG]"), std::invalid_argument);
  EXPECT_EQ(LeArquivo(pasta / "novo.ini"), "[BANCO_SVR]\r\nSenha=x\r\n");

  TIniFile semPasta(pasta / "no/such/folder/x.ini");
  // Only the write fails: the constructor accepts a path whose folder does not exist, and the
  // folder is not created.
  EXPECT_THROW(semPasta.WriteString("A", "B", "C"), std::runtime_error);
}
