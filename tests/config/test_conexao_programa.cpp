// The configuration program itself on the connection file: --conexao writes
// it without a window (and without a display), keeping what it does not
// set and protecting every password; without a screen and without the file
// the program says how to write it and ends instead of waiting on a dialog
// nobody sees. It makes the key file of the passwords for every database
// kind, for the user that runs the service.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "ConfigTeste.h"
#include "NovoBancoTeste.h"
#include "config/uConexaoLinhaComando.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uTipoBanco.h"

using namespace tezmo::test;

namespace {

namespace fs = std::filesystem;

class ConexaoPrograma : public ::testing::Test {
 protected:
  InstalacaoConfig instalacao;
  std::string arquivo = instalacao / "TezmoNFeConexao.dat";
  std::string saida;

  void SetUp() override {
    const fs::path programa =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/config/TezmoNFeConfig";
    fs::copy_file(programa, instalacao / "TezmoNFeConfig");
  }

  // The program in the installation's folder, with no display at all (the
  // writer needs none), the environment `ambiente` before it, under the
  // file-mode mask `umask`; bounded in time, so a program that waits fails
  // the test instead of hanging it.
  int Roda(const std::string& argumentos, const std::string& ambiente = "", const std::string& umask = "022") {
    return Executa("cd '" + std::string(instalacao / "") + "' && umask " + umask +
                       " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                       ambiente + " timeout 120 ./TezmoNFeConfig " + argumentos,
                   &saida);
  }
};

}  // namespace

TEST_F(ConexaoPrograma, WithoutAScreenAndWithoutTheFileItSaysHowToWriteItAndEnds) {
  EXPECT_EQ(Roda("", "QT_QPA_PLATFORM=offscreen"), 3) << saida;
  EXPECT_NE(saida.find("Arquivo de conexão não encontrado: [" + arquivo + "]"), std::string::npos) << saida;
  EXPECT_NE(saida.find("TezmoNFeConfig --conexao --tipo SQLITE --banco"), std::string::npos) << saida;
  EXPECT_EQ(Roda("--conexao", "QT_QPA_PLATFORM=offscreen"), 3) << "the dialog alone needs a screen";
  EXPECT_NE(saida.find("--erp-tipo"), std::string::npos) << saida;
  EXPECT_FALSE(ArquivoExiste(arquivo));
}

// Written for SQLite, the file opens the program's own database: the same
// program then starts on it.
TEST_F(ConexaoPrograma, SqliteFileWrittenWithoutADisplayIsTheOneTheProgramStartsOn) {
  ASSERT_EQ(Roda("--conexao --tipo sqlite --banco '" + instalacao.banco + "' --pasta-schema /opt/tezmo/schemas"), 0)
      << saida;
  EXPECT_NE(saida.find("Arquivo de conexão gravado: " + arquivo), std::string::npos) << saida;
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().Tipo(), tbSQLite);
  EXPECT_EQ(config.BancoSrv().DataBase(), instalacao.banco);
  EXPECT_EQ(config.BancoTezmo().DataBase(), instalacao.banco);
  EXPECT_EQ(config.BancoSrv().Usuario(), "");
  EXPECT_EQ(config.PastaSchema(), "/opt/tezmo/schemas");
  EXPECT_EQ(Roda("--screenshot parametros parametros.png", "QT_QPA_PLATFORM=offscreen"), 0) << saida;
  EXPECT_TRUE(ArquivoExiste(instalacao / "parametros.png"));
}

// The passwords come from the environment and are stored protected; the
// integration database can be another one.
TEST_F(ConexaoPrograma, PasswordsFromTheEnvironmentAreStoredProtected) {
  ASSERT_EQ(Roda("--conexao --tipo SQLSERVER --host srv --banco TEZMO --usuario tz"
                 " --erp-tipo ORACLE --erp-banco ERPPROD --erp-usuario erp --arquivo-ca /opt/tezmo/ca.pem",
                 "TEZMO_NFE_SENHA_BANCO='s3nha tz' TEZMO_NFE_SENHA_ERP=s3nha-erp"),
            0)
      << saida;
  const std::string texto = LeArquivo(arquivo);
  EXPECT_EQ(texto.find("s3nha"), std::string::npos) << texto;
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().Tipo(), tbSqlServer);
  EXPECT_EQ(config.BancoSrv().Senha(), "s3nha tz");
  EXPECT_EQ(config.BancoTezmo().Tipo(), tbOracle);
  EXPECT_EQ(config.BancoTezmo().DataBase(), "ERPPROD");
  EXPECT_EQ(config.BancoTezmo().Senha(), "s3nha-erp");
  EXPECT_EQ(config.PathCa(), "/opt/tezmo/ca.pem");
}

// An older file: what no option names stays, and its plain password is
// written back protected.
TEST_F(ConexaoPrograma, AnOlderFileKeepsWhatNoOptionNamesAndItsPasswordIsProtected) {
  GravaArquivo(arquivo,
               "[CONFIG]\r\nPATH_UPDATE=/srv/upd/\r\nPATH_CA=/srv/ca.pem\r\nDIAS_LOG=30\r\n\r\n"
               "[BANCO_TEZMO]\r\nTipo=INFORMIX\r\nHost=srv\r\nDataBase=TEZMO\r\nUsuario=tz\r\nSenha=velha\r\n\r\n"
               "[BANCO_SVR]\r\nTipo=INFORMIX\r\nHost=srv\r\nDataBase=TEZMO\r\nUsuario=tz\r\nSenha=velha\r\n");
  ASSERT_EQ(Roda("--conexao --pasta-schema /srv/schemas"), 0) << saida;
  const std::string texto = LeArquivo(arquivo);
  EXPECT_EQ(texto.find("velha"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Senha=enc:"), std::string::npos) << texto;
  TConfigNFe config;
  config.LeConexao();
  for (TBanco* banco : {&config.BancoSrv(), &config.BancoTezmo()}) {
    EXPECT_EQ(banco->Tipo(), tbInformix);
    EXPECT_EQ(banco->Host(), "srv");
    EXPECT_EQ(banco->Senha(), "velha");
  }
  EXPECT_EQ(config.PathAtualizacao(), "/srv/upd/");
  EXPECT_EQ(config.PathCa(), "/srv/ca.pem");
  EXPECT_EQ(config.PastaSchema(), "/srv/schemas");
  EXPECT_EQ(config.DiasLog(), 30);

  ASSERT_EQ(Roda("--conexao --dias-log 90"), 0) << saida;
  TConfigNFe depois;
  depois.LeConexao();
  EXPECT_EQ(depois.DiasLog(), 90);
  EXPECT_EQ(depois.PastaSchema(), "/srv/schemas");
}

TEST_F(ConexaoPrograma, BadOptionsAreRefusedWithTheirReasonAndWriteNothing) {
  const struct {
    std::string argumentos, ambiente, mensagem;
  } casos[] = {
      {"--conexao --tipo POSTGRES --banco x", "", "Tipo de banco desconhecido: [POSTGRES]"},
      {"--conexao --tipo SQLITE --base x", "", "Opção desconhecida: [--base]"},
      {"--conexao --tipo SQLITE --banco", "", "Falta o valor da opção --banco"},
      {"--conexao --banco x.db", "", "Tipo de Banco não foi informado. (banco de configuração)"},
      {"--conexao --tipo SQLSERVER --host srv --banco TEZMO --usuario tz", "",
       "Senha do usuário do banco não foi informado. (banco de configuração) A senha vem da variável "
       "TEZMO_NFE_SENHA_BANCO."},
      {"--conexao --tipo SQLITE --banco x.db --erp-tipo SQLSERVER --erp-banco ERP", "TEZMO_NFE_SENHA_ERP=s",
       "Servidor do Banco de dados não foi informado. (banco de integração do ERP)"},
      // Days the server would read as none, or not at all.
      {"--conexao --tipo SQLITE --banco x.db --dias-log abc", "",
       "Valor inválido da opção --dias-log: [abc] (um número inteiro de dias, de 1 a 99999)"},
      {"--conexao --tipo SQLITE --banco x.db --dias-log -5", "", "Valor inválido da opção --dias-log: [-5]"},
      {"--conexao --tipo SQLITE --banco x.db --dias-log 0", "", "Valor inválido da opção --dias-log: [0]"},
      {"--conexao --tipo SQLITE --banco x.db --dias-log 123456", "", "Valor inválido da opção --dias-log: [123456]"},
      {"--conexao --tipo SQLITE --banco x.db --usuario-servico ninguem-tem-este-nome", "",
       "Usuário do serviço desconhecido: [ninguem-tem-este-nome]"},
      {"--conexao --tipo SQLITE --banco x.db --usuario-servico", "", "Falta o valor da opção --usuario-servico"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(Roda(caso.argumentos, caso.ambiente), 2) << caso.argumentos << "\n" << saida;
    EXPECT_NE(saida.find(caso.mensagem), std::string::npos) << saida;
    EXPECT_FALSE(ArquivoExiste(arquivo)) << caso.argumentos;
    EXPECT_FALSE(ArquivoExiste(instalacao / "TezmoNFe.chave")) << caso.argumentos;
  }
  EXPECT_EQ(Roda("--conexao --help"), 0);
  EXPECT_NE(saida.find("uso: TezmoNFeConfig --conexao"), std::string::npos) << saida;
}

// The service reads the connection file through its group (root:tezmo
// 0640): a rewrite keeps the file's mode, owner and group whatever the
// umask of the one who runs it, and a new file is 0640.
TEST_F(ConexaoPrograma, ARewriteKeepsTheFilesModeOwnerAndGroupAndANewFileIs0640) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the file to another group needs root";
  const struct group* grupo = getgrnam("users");
  ASSERT_NE(grupo, nullptr);
  const gid_t gidServico = grupo->gr_gid;
  const auto Dados = [this] {
    struct stat dados {};
    EXPECT_EQ(lstat(arquivo.c_str(), &dados), 0);
    return dados;
  };
  for (const char* umask : {"022", "077"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    fs::remove(arquivo);
    ASSERT_EQ(Roda("--conexao --tipo SQLITE --banco '" + instalacao.banco + "'", "", umask), 0) << saida;
    EXPECT_EQ(Dados().st_mode & 07777, 0640u);
    EXPECT_EQ(Dados().st_uid, geteuid());

    for (const mode_t modo : {mode_t{0640}, mode_t{0600}, mode_t{0644}}) {
      ASSERT_EQ(chown(arquivo.c_str(), 0, gidServico), 0);
      ASSERT_EQ(chmod(arquivo.c_str(), modo), 0);
      const std::string pasta = "/srv/schemas-" + std::to_string(modo);
      ASSERT_EQ(Roda("--conexao --pasta-schema " + pasta, "", umask), 0) << saida;
      const struct stat depois = Dados();
      EXPECT_EQ(depois.st_mode & 07777, modo);
      EXPECT_EQ(depois.st_uid, 0u);
      EXPECT_EQ(depois.st_gid, gidServico);
      EXPECT_NE(LeArquivo(arquivo).find("PATH_SCHEMA=" + pasta), std::string::npos) << "the file was rewritten";
    }
  }
  EXPECT_FALSE(ArquivoExiste(arquivo + ".novo"));
}

namespace {

struct stat DadosDe(const std::string& arquivo) {
  struct stat dados {};
  EXPECT_EQ(lstat(arquivo.c_str(), &dados), 0) << arquivo;
  return dados;
}

std::string UsuarioAtual() { return getpwuid(geteuid())->pw_name; }

}  // namespace

// Whatever the database, with or without a password to protect, the file
// is written with the installation's key beside it, owner-only, made once:
// a second run keeps the very key. Run as root, the key is the service
// user's, and the same run still protects the passwords with it.
TEST_F(ConexaoPrograma, TheKeyFileIsMadeForEveryDatabaseKindAndGivenToTheServiceUser) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the key to another user needs root";
  const struct passwd* servico = getpwnam("nobody");
  ASSERT_NE(servico, nullptr);
  const std::string chave = instalacao / "TezmoNFe.chave";
  const struct {
    std::string argumentos, ambiente, senha;
  } casos[] = {
      {"--tipo SQLITE --banco '" + instalacao.banco + "'", "", ""},
      {"--tipo SQLSERVER --host srv --banco TEZMO --usuario tz", "TEZMO_NFE_SENHA_BANCO=s3nha", "s3nha"},
      {"--tipo INFORMIX --host srv --banco TEZMO --usuario tz", "TEZMO_NFE_SENHA_BANCO=outra", "outra"},
      {"--tipo ORACLE --banco TEZMO --usuario tz", "TEZMO_NFE_SENHA_BANCO=mais-uma", "mais-uma"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.argumentos);
    fs::remove(chave);
    fs::remove(arquivo);
    ASSERT_EQ(Roda("--conexao " + caso.argumentos + " --usuario-servico nobody", caso.ambiente), 0) << saida;
    EXPECT_NE(saida.find("Chave das senhas criada: " + chave + " (do usuário nobody)"), std::string::npos) << saida;
    const struct stat feita = DadosDe(chave);
    EXPECT_TRUE(S_ISREG(feita.st_mode));
    EXPECT_EQ(feita.st_mode & 07777, 0600u);
    EXPECT_EQ(feita.st_uid, servico->pw_uid);
    EXPECT_EQ(feita.st_gid, servico->pw_gid);
    const std::string bytes = LeArquivo(chave);

    ASSERT_EQ(Roda("--conexao --dias-log 30 --usuario-servico nobody", caso.ambiente), 0) << saida;
    EXPECT_NE(saida.find("Chave das senhas mantida: " + chave), std::string::npos) << saida;
    EXPECT_EQ(LeArquivo(chave), bytes) << "an existing key is never replaced";
    EXPECT_EQ(DadosDe(chave).st_uid, servico->pw_uid);

    // The password was protected with that key: the service user's program reads it.
    PreparaChaveSenha(TUsuarioChave{servico->pw_uid, servico->pw_gid});
    TConfigNFe config;
    config.LeConexao();
    EXPECT_EQ(config.BancoSrv().Senha(), caso.senha);
  }

  // A key root made before (as older set-ups did) becomes the service's.
  fs::remove(chave);
  fs::remove(arquivo);
  ASSERT_EQ(Roda("--conexao --tipo SQLITE --banco '" + instalacao.banco + "' --usuario-servico root"), 0) << saida;
  EXPECT_EQ(DadosDe(chave).st_uid, 0u);
  const std::string deRoot = LeArquivo(chave);
  ASSERT_EQ(Roda("--conexao --dias-log 32 --usuario-servico nobody"), 0) << saida;
  EXPECT_EQ(DadosDe(chave).st_uid, servico->pw_uid);
  EXPECT_EQ(LeArquivo(chave), deRoot);
}

// A file written for a kind reached through ODBC opens the database through
// the driver manager with the password read back with the key (the SQLite
// driver stands for the SQL Server one).
TEST_F(ConexaoPrograma, AnOdbcKindWrittenWithItsPasswordIsTheOneTheProgramStartsOn) {
  RegistraDriversOdbc();
  ASSERT_EQ(Roda("--conexao --tipo SQLSERVER --host local --banco '" + instalacao.banco +
                     "' --usuario tz --usuario-servico " + UsuarioAtual(),
                 "TEZMO_NFE_SENHA_BANCO=s3nha"),
            0)
      << saida;
  const std::string chave = instalacao / "TezmoNFe.chave";
  EXPECT_EQ(DadosDe(chave).st_mode & 07777, 0600u);
  EXPECT_EQ(DadosDe(chave).st_uid, geteuid());
  EXPECT_EQ(LeArquivo(arquivo).find("s3nha"), std::string::npos);
  EXPECT_EQ(Roda("--screenshot parametros parametros.png", "QT_QPA_PLATFORM=offscreen"), 0) << saida;
  EXPECT_TRUE(ArquivoExiste(instalacao / "parametros.png"));
}

// A key that can be neither made nor used is said with its reason, and the
// connection file is not written: the set-up is not done.
TEST_F(ConexaoPrograma, AKeyThatCannotBeMadeOrUsedIsSaidAndNothingIsWritten) {
  const std::string chave = instalacao / "TezmoNFe.chave";
  const std::string semPasta = instalacao / "sem-pasta/TezmoNFe.chave";
  const struct {
    const char* caso;
    std::string ambiente;
    std::function<void()> prepara;
    std::string motivo;
  } casos[] = {
      {"no folder for it", std::string(kVariavelArquivoChave) + "='" + semPasta + "'", [] {},
       "Não foi possível criar o arquivo de chave das senhas " + semPasta + ": No such file or directory"},
      {"readable by others", "", [&] {
         GravaArquivo(chave, "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE=\n");
         chmod(chave.c_str(), 0644);
       },
       "corrija com chmod 600 " + chave},
      {"no key in it", "", [&] {
         GravaArquivo(chave, "isto não é uma chave\n");
         chmod(chave.c_str(), 0600);
       },
       "não contém uma chave válida"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    caso.prepara();
    const std::string antes = ArquivoExiste(chave) ? LeArquivo(chave) : "";
    EXPECT_EQ(Roda("--conexao --tipo SQLITE --banco '" + instalacao.banco + "' --usuario-servico " + UsuarioAtual(),
                   caso.ambiente),
              1)
        << saida;
    EXPECT_NE(saida.find("Falha ao preparar a chave das senhas: "), std::string::npos) << saida;
    EXPECT_NE(saida.find(caso.motivo), std::string::npos) << saida;
    EXPECT_FALSE(ArquivoExiste(arquivo));
    EXPECT_EQ(ArquivoExiste(chave) ? LeArquivo(chave) : "", antes) << "a key there is never replaced";
  }
}

// A kind added to the table (tests/server/esteira/test_novo_tipo_banco.cpp
// serves one end to end) is one of --conexao's kinds as the built-in ones
// are: in the help's --tipo and --host lines, taken in any letter case,
// checked for the fields its row asks for, and among the words an unknown
// one is refused with.
TEST(ConexaoPorOpcoes, AKindAddedToTheTableIsAcceptedListedAndChecked) {
  PastaProgramaTemporaria pasta;
  AdicionaTipoBanco(NovoBanco());
  const std::string uso = UsoConexao();
  EXPECT_NE(uso.find("--tipo ORACLE|SQLSERVER|SQLITE|INFORMIX|NOVOBANCO\n"), std::string::npos) << uso;
  EXPECT_NE(uso.find("(SQL Server e Informix e Novo Banco)"), std::string::npos) << uso;

  const std::string arquivo = pasta / "TezmoNFeConexao.dat";
  const std::vector<std::string> opcoes = {"--tipo", "novobanco", "--banco", "nfe", "--usuario", "u",
                                           "--usuario-servico", UsuarioAtual()};
  std::ostringstream saida, erros;
  setenv(kVariavelSenhaBanco, "s3nha", 1);
  EXPECT_EQ(GravaConexaoPorOpcoes(opcoes, arquivo, saida, erros), 2);
  EXPECT_NE(erros.str().find("Servidor do Banco de dados não foi informado. (banco de configuração)"),
            std::string::npos)
      << erros.str();
  std::vector<std::string> comHost = opcoes;
  comHost.insert(comHost.end(), {"--host", "srv"});
  EXPECT_EQ(GravaConexaoPorOpcoes(comHost, arquivo, saida, erros), 0) << erros.str();
  unsetenv(kVariavelSenhaBanco);
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().Tipo(), kNovoBanco);
  EXPECT_EQ(config.BancoSrv().Host(), "srv");
  EXPECT_EQ(config.BancoSrv().Senha(), "s3nha");

  std::ostringstream recusa;
  EXPECT_EQ(GravaConexaoPorOpcoes({"--tipo", "POSTGRES"}, arquivo, saida, recusa), 2);
  EXPECT_NE(recusa.str().find("(ORACLE ou SQLSERVER ou SQLITE ou INFORMIX ou NOVOBANCO)"), std::string::npos)
      << recusa.str();
}
