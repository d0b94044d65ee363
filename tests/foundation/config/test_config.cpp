/*
 * Checks what a TConfigNFe holds after its constructor and after LeConexao, which reads
 * TezmoNFeConexao.dat from the program folder. The reading tests set up a temporary program
 * folder, write the file there, call LeConexao and compare the two TBanco objects and the getters
 * with what the text should give. The program folder is shared by the whole process, so it has to
 * be set before a TConfigNFe is built or the file is read. StringToTipoBanco and FormataEmissor
 * are checked on their own, as plain functions of their arguments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "SenhaSemLugarTeste.h"
#include "TestSupport.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uPastaPrograma.h"

using namespace tezmo::test;

TEST(ConfigNFe, CreationValuesAndTheLogAndWorkFolders) {
  PastaTemporaria raiz;
  const std::string programa = raiz / "opt/tezmo";  // parents are made too
  DefinePastaPrograma(programa);
  {
    // LeConexao is not called on this object, so the folders and values checked below are the
    // constructor's own work.
    const TConfigNFe config;
    EXPECT_TRUE(std::filesystem::is_directory(programa + "/Log"));
    EXPECT_TRUE(std::filesystem::is_directory(programa + "/Work"));
    EXPECT_EQ(config.IntervaloVerificacao(), 5);
    EXPECT_EQ(config.QuantidadeTimeOut(), 10);
    EXPECT_FALSE(config.UsaParadaBackup());
    EXPECT_EQ(config.HoraIniBackup(), 0.0);
    EXPECT_EQ(config.HoraFimBackup(), 0.0);
    EXPECT_EQ(config.TipoIntegracao(), "D");
    EXPECT_EQ(config.UrlZandor(), "");
    EXPECT_EQ(config.UrlAtualizacao(), "");
    EXPECT_EQ(config.PathAtualizacao(), "");
    EXPECT_EQ(config.PastaSchema(), "");
  }
  // A program folder that cannot hold the folders is not an error here.
  GravaArquivo(raiz / "file", "");
  // A regular file as program folder makes creating Log or Work beneath it fail for whoever runs
  // the test; a folder without write permission would not stop root.
  DefinePastaPrograma(raiz / "file");
  EXPECT_NO_THROW(TConfigNFe());
  // The setting outlives raiz, so it is moved to a folder that still exists for whatever runs next
  // in this process.
  DefinePastaPrograma(std::filesystem::temp_directory_path().string());
}

TEST(ConfigNFe, StringToTipoBancoNamesOnlyTheFourUpperCaseWords) {
  const struct { const char* texto; TTipoBanco tipo; } casos[] = {
      {"ORACLE", tbOracle}, {"SQLSERVER", tbSqlServer}, {"SQLITE", tbSQLite},
      {"INFORMIX", tbInformix}, {"informix", tbOutro}, {"Informix", tbOutro},
      {"OUTRO", tbOutro}, {"", tbOutro}, {"SQL SERVER", tbOutro}, {"ORACLE ", tbOutro},
  };
  // The match is exact: another case, a blank inside or one at the end gives tbOutro, with no
  // exception to tell a mistyped word from OUTRO.
  for (const auto& c : casos) EXPECT_EQ(StringToTipoBanco(c.texto), c.tipo) << c.texto;
}

TEST(ConfigNFe, FormataEmissorJoinsTheKeyAsItComes) {
  // Both separators are there even when the parts are empty.
  EXPECT_EQ(FormataEmissor("", "", ""), "@@");
  EXPECT_EQ(FormataEmissor("01234567000189", "1", "2"), "01234567000189@1@2");
  // "1" and "01" stay different keys, as no part is read as a number; callers have to use one
  // spelling throughout.
  EXPECT_NE(FormataEmissor("01234567000189", "1", "2"), FormataEmissor("01234567000189", "01", "2"));
  EXPECT_EQ(FormataEmissor(" 123 ", "a b", ""), " 123 @a b@");
}

namespace {

// The strings are filled by position in the table of cases (host, database, user, password), so a
// swapped pair compiles and shows only as a failed comparison.
struct TBancoEsperado {
  TTipoBanco tipo;
  std::string host, dataBase, usuario, senha;
};

// Uses EXPECT and not ASSERT, so one run reports every field that differs; onde names the case and
// the section.
void ConfereBanco(TBanco& banco, const TBancoEsperado& esperado, const std::string& onde) {
  EXPECT_EQ(banco.Tipo(), esperado.tipo) << onde;
  EXPECT_EQ(banco.Host(), esperado.host) << onde;
  EXPECT_EQ(banco.DataBase(), esperado.dataBase) << onde;
  EXPECT_EQ(banco.Usuario(), esperado.usuario) << onde;
  EXPECT_EQ(banco.Senha(), esperado.senha) << onde;
  EXPECT_FALSE(banco.Conectado()) << onde;  // reading opens nothing
}

}  // namespace

TEST(ConfigNFe, LeConexaoReadsTheConnectionFile) {
  PastaProgramaTemporaria pasta;
  // Cleared before the first ProtegeSenha, so a value inherited from the shell cannot influence
  // the protected texts made here or how LeConexao reads them.
  unsetenv(kVariavelArquivoChave);
  // The place is part of the protection: this text decrypts under BANCO_SVR and fails under
  // BANCO_TEZMO, which the case of the moved password relies on.
  const std::string protegida = ProtegeSenha("p@ss;w}rd", LugarSenhaConexao("BANCO_SVR"));
  const std::string semLugar = SenhaSemLugar("antes-do-lugar", ArquivoChaveSenha());
  std::string adulterada = protegida;
  // The replacement differs from whatever stands there: 'y' for an 'x', 'x' for anything else.
  // Index 10 is past the first seven characters, so the start of the value is left intact and it
  // still counts as protected.
  adulterada[10] = adulterada[10] == 'x' ? 'y' : 'x';

  const std::string completo =
      "[CONFIG]\r\nPATH_UPDATE=/srv/update/\r\nPATH_SCHEMA=/srv/schemas\r\nPATH_CA=/srv/icp-brasil.pem\r\n"
      "[BANCO_TEZMO]\r\nTipo=ORACLE\r\nHost=erp-host\r\nDataBase=ERPPROD\r\n"
      "Usuario=erp\r\nSenha=plain-erp\r\n"
      "[BANCO_SVR]\r\nTipo=SQLITE\r\nHost=ignored\r\nDataBase=/srv/config.db\r\n"
      "Usuario=u\r\nSenha=" + protegida + "\r\n";

  // What a section that is absent has to give, also when an earlier read had filled it.
  const TBancoEsperado vazio{tbOutro, "", "", "", ""};
  const struct {
    const char* caso;
    // Each entry is the file's content at one LeConexao on the same object, and the expected
    // values are those after the last. Two entries show that nothing of the first read survives:
    // PATH_UPDATE goes from /srv/update/ back to empty when the second text lacks it.
    std::vector<std::optional<std::string>> leituras;  // nullopt: no file
    TBancoEsperado tezmo, srv;
    std::string pathUpdate, pastaSchema, pathCa;
    // Concerns the last read only; the earlier ones must not throw.
    bool erroSenha;
  } casos[] = {
      {"missing file", {std::nullopt}, vazio, vazio, "", "", "", false},
      {"protected and plain passwords, sections differ",
       {completo},
       {tbOracle, "erp-host", "ERPPROD", "erp", "plain-erp"},
       {tbSQLite, "ignored", "/srv/config.db", "u", "p@ss;w}rd"},
       "/srv/update/", "/srv/schemas", "/srv/icp-brasil.pem", false},
      {"lower-case kind and names in any case",
       {"[banco_tezmo]\nTIPO=informix\nhost = h \n[Banco_Svr]\ntipo=INFORMIX\nDATABASE=db\n"},
       {tbOutro, "h", "", "", ""},
       {tbInformix, "", "db", "", ""},
       "", "", "", false},
      {"keys lost between two reads",
       {completo, "[BANCO_SVR]\r\nTipo=SQLSERVER\r\n[CONFIG]\r\nPATH_SCHEMA=/x\r\n"},
       vazio,
       {tbSqlServer, "", "", "", ""},
       "", "/x", "", false},
      {"file gone on the second read", {completo, std::nullopt}, vazio, vazio, "", "", "", false},
      {"Windows-1252 as the connection dialog writes it, UTF-8 as edited by hand",
       {"[CONFIG]\r\nPATH_UPDATE=/srv/atualiza\xE7\xE3o/\r\n[BANCO_SVR]\r\nTipo=SQLITE\r\nUsuario=jo\xE3o\r\n"
        "[BANCO_TEZMO]\r\nTipo=SQLITE\r\nUsuario=jo\xC3\xA3o\r\n"},
       {tbSQLite, "", "", "joão", ""},
       {tbSQLite, "", "", "joão", ""},
       "/srv/atualização/", "", "", false},
      {"a password protected for BANCO_SVR moved to BANCO_TEZMO",
       {"[BANCO_TEZMO]\nTipo=SQLITE\nSenha=" + protegida + "\n[BANCO_SVR]\nTipo=SQLITE\nSenha=" + protegida + "\n"},
       {tbSQLite, "", "", "", ""},
       {tbSQLite, "", "", "", "p@ss;w}rd"},
       "", "", "", true},
      {"an unbound password written before values were bound",
       {"[BANCO_TEZMO]\nTipo=SQLITE\nSenha=" + semLugar + "\n"},
       {tbSQLite, "", "", "", "antes-do-lugar"},
       vazio,
       "", "", "", false},
      {"marked password that does not decrypt",
       {completo, "[BANCO_TEZMO]\nTipo=SQLITE\nSenha=" + adulterada + "\n[BANCO_SVR]\nTipo=SQLITE\nSenha=plain\n"},
       {tbSQLite, "", "", "", ""},
       {tbSQLite, "", "", "", "plain"},
       "", "", "", true},
  };

  const std::string arquivo = pasta / "TezmoNFeConexao.dat";
  for (const auto& c : casos) {
    TConfigNFe config;
    for (size_t i = 0; i < c.leituras.size(); ++i) {
      // Removing first makes nullopt mean no file at all, and keeps the previous case's file out
      // of this one.
      std::filesystem::remove(arquivo);
      if (c.leituras[i]) GravaArquivo(arquivo, *c.leituras[i]);
      const bool ultima = i + 1 == c.leituras.size();
      if (ultima && c.erroSenha) {
        // Caught by hand because the text matters: it has to name the section but must not repeat
        // the protected value. substr(7) leaves the first seven characters out of that comparison.
        try {
          config.LeConexao();
          ADD_FAILURE() << c.caso << ": no error";
        } catch (const ESenhaProtegida& e) {
          const std::string mensagem = e.what();
          EXPECT_NE(mensagem.find("BANCO_TEZMO"), std::string::npos) << mensagem;
          EXPECT_EQ(mensagem.find(adulterada.substr(7)), std::string::npos) << mensagem;
          EXPECT_EQ(mensagem.find(protegida.substr(7)), std::string::npos) << mensagem;
        }
      } else {
        EXPECT_NO_THROW(config.LeConexao()) << c.caso;
      }
    }
    // Runs after a throwing read too. The expected rows then have an empty BANCO_TEZMO password
    // and a filled BANCO_SVR, so both sections must be assigned by the time LeConexao throws.
    ConfereBanco(config.BancoTezmo(), c.tezmo, std::string(c.caso) + " / BANCO_TEZMO");
    ConfereBanco(config.BancoSrv(), c.srv, std::string(c.caso) + " / BANCO_SVR");
    EXPECT_EQ(config.PathAtualizacao(), c.pathUpdate) << c.caso;
    EXPECT_EQ(config.PastaSchema(), c.pastaSchema) << c.caso;
    EXPECT_EQ(config.PathCa(), c.pathCa) << c.caso;
    // Only the server loads the parameter row: reading the file leaves them.
    EXPECT_EQ(config.IntervaloVerificacao(), 5) << c.caso;
    EXPECT_EQ(config.TipoIntegracao(), "D") << c.caso;
  }
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(Date())));  // nothing of this goes to the log
}

TEST(ConfigNFe, DiasLogIsAWholeNumberOfDaysOrNone) {
  PastaProgramaTemporaria pasta;
  for (const auto& [valor, dias] : std::vector<std::pair<std::string, int>>{
           {"30", 30}, {" 7 ", 7}, {"", 0}, {"-3", 0}, {"trinta", 0}, {"1e3", 0}, {"99999999999", 0}}) {
    GravaArquivo(pasta / "TezmoNFeConexao.dat", "[CONFIG]\r\nDIAS_LOG=" + valor + "\r\n");
    TConfigNFe config;
    // A value other than 0 beforehand shows that a bad or empty entry really sets 0; were it
    // merely skipped, 12 would remain. 99999999999 does not fit a 32-bit int and also has to end
    // as 0.
    config.SetDiasLog(12);
    config.LeConexao();
    EXPECT_EQ(config.DiasLog(), dias) << valor;
  }
}

// A relative path of the file is the program folder's, never the current
// folder's; a database name of a server kind is no path and stays as it is.
TEST(ConfigNFe, RelativePathsOfTheConnectionFileAreInTheProgramFolder) {
  PastaProgramaTemporaria pasta;
  GravaArquivo(pasta / "TezmoNFeConexao.dat",
               "[CONFIG]\r\nPATH_UPDATE=atualiza/\r\nPATH_SCHEMA=./schemas\r\nPATH_CA=../ca/icp.pem\r\n"
               "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=var/config.db\r\n"
               "[BANCO_TEZMO]\r\nTipo=ORACLE\r\nDataBase=ERPPROD\r\n");
  TConfigNFe config;
  config.LeConexao();
  const std::string programa = PastaPrograma();
  // PastaPrograma() ends in a separator, so plain joining gives the full path.
  EXPECT_EQ(config.BancoSrv().DataBase(), programa + "var/config.db");
  EXPECT_EQ(config.BancoTezmo().DataBase(), "ERPPROD");
  EXPECT_EQ(config.PathAtualizacao(), programa + "atualiza/");
  // The leading "./" is dropped, while the final slash of atualiza/ above is kept.
  EXPECT_EQ(config.PastaSchema(), programa + "schemas");
  EXPECT_EQ(config.PathCa(), std::filesystem::path(programa + "../ca/icp.pem").lexically_normal().string());

  GravaArquivo(pasta / "TezmoNFeConexao.dat", "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=/srv/config.db\r\n");
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().DataBase(), "/srv/config.db");
  // A missing entry stays empty; joined to the program folder it would turn into the folder
  // itself.
  EXPECT_EQ(config.PathCa(), "");
}

// Whether the database is a file is its kind's row's to say: a kind added
// whose database is a file is read as SQLite's is, a server kind's name as
// a name.
TEST(ConfigNFe, TheDatabaseOfAKindWhoseRowSaysFileIsAPathOfTheProgramFolder) {
  PastaProgramaTemporaria pasta;
  AdicionaTipoBanco({.tipo = TTipoBanco{6}, .palavra = "ARQUIVO", .backend = "ODBC", .bancoEmArquivo = true,
                     .pastaSchema = "arquivo"});
  // bancoEmArquivo is left out here and has to default to false. Both rows name the same backend,
  // so that cannot be what decides how DataBase is read.
  AdicionaTipoBanco({.tipo = TTipoBanco{7}, .palavra = "SERVIDOR", .backend = "ODBC", .pastaSchema = "servidor"});
  GravaArquivo(pasta / "TezmoNFeConexao.dat",
               "[BANCO_SVR]\r\nTipo=ARQUIVO\r\nDataBase=var/config.db\r\n"
               "[BANCO_TEZMO]\r\nTipo=SERVIDOR\r\nDataBase=var/erp\r\n");
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().DataBase(), PastaPrograma() + "var/config.db");
  EXPECT_EQ(config.BancoTezmo().DataBase(), "var/erp");
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the full path, not whether it contains it.
  EXPECT_EQ(FaltaBancoConfiguracao(config.BancoSrv()).rfind("o arquivo " + PastaPrograma() + "var/config.db", 0), 0u)
      << FaltaBancoConfiguracao(config.BancoSrv());
}
