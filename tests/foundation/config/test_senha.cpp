#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "ContextoTeste.h"
#include "SenhaSemLugarTeste.h"
#include "TestSupport.h"
#include "foundation/config/uSenhaProtegida.h"

using namespace tezmo::test;

namespace {

// A scratch program folder with no key-file variable set, so the key file
// is looked for beside the program.
class SenhaProtegida : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(kVariavelArquivoChave); }
  void TearDown() override { unsetenv(kVariavelArquivoChave); }
  PastaProgramaTemporaria pasta;
};

// The place most cases store their value at.
TLugarSenha Lugar() { return LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "1"); }

mode_t Modo(const std::string& arquivo) {
  struct stat info {};
  if (stat(arquivo.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace

TEST_F(SenhaProtegida, RoundTripMakesAnOwnerOnlyKeyFileBesideTheProgram) {
  const std::string chave = pasta / "TezmoNFe.chave";
  EXPECT_EQ(ArquivoChaveSenha(), chave);
  ASSERT_FALSE(ArquivoExiste(chave));

  const std::string senha = "s3nh@;}çé";
  const std::string protegida = ProtegeSenha(senha, Lugar());
  EXPECT_EQ(Modo(chave), 0600u);
  EXPECT_TRUE(EhSenhaProtegida(protegida));
  EXPECT_EQ(protegida.rfind("enc:v2:", 0), 0u);
  EXPECT_EQ(protegida.find(senha), std::string::npos);
  EXPECT_EQ(RevelaSenha(protegida, Lugar()), senha);

  // A fresh nonce each time; the key file is made once and then reused.
  const std::string conteudoChave = LeArquivo(chave);
  const std::string outra = ProtegeSenha(senha, Lugar());
  EXPECT_NE(outra, protegida);
  EXPECT_EQ(RevelaSenha(outra, Lugar()), senha);
  EXPECT_EQ(LeArquivo(chave), conteudoChave);
}

TEST_F(SenhaProtegida, PlainAndEmptyValuesReadAsTheyStand) {
  EXPECT_EQ(RevelaSenha("plain password", Lugar()), "plain password");
  EXPECT_EQ(RevelaSenha("", Lugar()), "");
  EXPECT_EQ(RevelaSenha("ENC:not the marker", Lugar()), "ENC:not the marker");
  EXPECT_EQ(ProtegeSenha("", Lugar()), "");
  EXPECT_FALSE(ArquivoExiste(pasta / "TezmoNFe.chave"));  // reading never makes a key
}

TEST_F(SenhaProtegida, EnvironmentVariableNamesTheSharedKeyFile) {
  PastaTemporaria compartilhada;
  const std::string chave = compartilhada / "chave-da-instalacao";
  setenv(kVariavelArquivoChave, chave.c_str(), 1);
  EXPECT_EQ(ArquivoChaveSenha(), chave);
  const std::string protegida = ProtegeSenha("segredo", Lugar());
  EXPECT_EQ(Modo(chave), 0600u);
  EXPECT_FALSE(ArquivoExiste(pasta / "TezmoNFe.chave"));

  // Another host of the installation with a copy of the key file reads it.
  PastaProgramaTemporaria outroHost;
  GravaArquivo(outroHost / "TezmoNFe.chave", LeArquivo(chave));
  chmod((outroHost / "TezmoNFe.chave").c_str(), 0600);
  unsetenv(kVariavelArquivoChave);
  EXPECT_EQ(RevelaSenha(protegida, Lugar()), "segredo");
}

TEST_F(SenhaProtegida, AMarkedValueThatDoesNotDecryptIsAnError) {
  const std::string protegida = ProtegeSenha("segredo", Lugar());
  std::string adulterada = protegida;
  const size_t meio = 4 + (adulterada.size() - 4) / 2;
  adulterada[meio] = adulterada[meio] == 'A' ? 'B' : 'A';

  const struct { const char* caso; std::string valor; } casos[] = {
      {"changed byte", adulterada},
      {"cut short", protegida.substr(0, protegida.size() - 4)},
      {"too short for nonce and tag", "enc:AAAA"},
      {"not Base64", "enc:%%%%"},
      {"empty after the marker", "enc:"},
      {"bound marker, too short", "enc:v2:AAAA"},
  };
  for (const auto& c : casos) {
    try {
      RevelaSenha(c.valor, Lugar());
      ADD_FAILURE() << c.caso << ": no error";
    } catch (const ESenhaProtegida& e) {
      EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << c.caso;
    }
  }

  // Another installation's key, and no key at all.
  PastaProgramaTemporaria outraInstalacao;
  ProtegeSenha("makes this installation's own key", Lugar());
  EXPECT_THROW(RevelaSenha(protegida, Lugar()), ESenhaProtegida);
  PastaProgramaTemporaria semChave;
  try {
    RevelaSenha(protegida, Lugar());
    ADD_FAILURE() << "no error without a key file";
  } catch (const ESenhaProtegida& e) {
    EXPECT_NE(std::string(e.what()).find(semChave / "TezmoNFe.chave"), std::string::npos) << e.what();
  }
}

TEST_F(SenhaProtegida, ADamagedKeyFileIsAnErrorAndIsNeverReplaced) {
  GravaArquivo(pasta / "TezmoNFe.chave", "not a key\n");
  chmod((pasta / "TezmoNFe.chave").c_str(), 0600);
  EXPECT_THROW(ProtegeSenha("segredo", Lugar()), ESenhaProtegida);
  EXPECT_EQ(LeArquivo(pasta / "TezmoNFe.chave"), "not a key\n");
}

TEST_F(SenhaProtegida, ProgramsMakingTheKeyAtOnceShareOneKey) {
  std::vector<std::string> protegidas(8);
  std::vector<std::thread> programas;
  for (size_t i = 0; i < protegidas.size(); ++i)
    programas.emplace_back([&protegidas, i] { protegidas[i] = ProtegeSenha("senha " + std::to_string(i), Lugar()); });
  for (auto& p : programas) p.join();
  for (size_t i = 0; i < protegidas.size(); ++i) EXPECT_EQ(RevelaSenha(protegidas[i], Lugar()), "senha " + std::to_string(i));
  EXPECT_EQ(Modo(pasta / "TezmoNFe.chave"), 0600u);
}

// A key file others may read, reached through a symlink, or of another
// user protects nothing: no password is read or protected with it, and the
// error says how to fix it.
TEST_F(SenhaProtegida, AKeyFileOthersMayReachIsRefusedWithTheFix) {
  const std::string chave = pasta / "TezmoNFe.chave";
  const std::string protegida = ProtegeSenha("segredo", Lugar());
  const std::string conteudo = LeArquivo(chave);
  const auto Recusa = [&](const std::string& caso, const std::string& trecho) {
    for (const auto& uso : {std::function<void()>([&] { RevelaSenha(protegida, Lugar()); }),
                            std::function<void()>([&] { ProtegeSenha("outra", Lugar()); })}) {
      try {
        uso();
        ADD_FAILURE() << caso << ": the key was used";
      } catch (const ESenhaProtegida& e) {
        EXPECT_NE(std::string(e.what()).find(trecho), std::string::npos) << caso << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << caso;
      }
    }
  };

  for (const mode_t modo : {0644, 0640, 0604, 0660, 0700 | 0004}) {
    chmod(chave.c_str(), modo);
    Recusa("mode " + std::to_string(modo), "chmod 600 " + chave);
  }
  chmod(chave.c_str(), 0600);
  EXPECT_EQ(RevelaSenha(protegida, Lugar()), "segredo");

  PastaTemporaria outra;
  const std::string verdadeira = outra / "chave";
  GravaArquivo(verdadeira, conteudo);
  chmod(verdadeira.c_str(), 0600);
  std::filesystem::remove(chave);
  std::filesystem::create_symlink(verdadeira, chave);
  Recusa("symlink", "link simbólico");
  EXPECT_TRUE(std::filesystem::is_symlink(chave)) << "the link is never replaced by a new key";
  EXPECT_EQ(LeArquivo(verdadeira), conteudo);

  if (geteuid() != 0) return;  // the last case needs root to give the file away
  std::filesystem::remove(chave);
  GravaArquivo(chave, conteudo);
  chmod(chave.c_str(), 0600);
  ASSERT_EQ(chown(chave.c_str(), 65534, 65534), 0);
  Recusa("owner nobody", "pertence a outro usuário");
}

// The set-up makes the key once and never again; run as root it gives the
// key to the service's user and goes on protecting with it, while another
// run as root takes no key of another user.
TEST_F(SenhaProtegida, TheSetUpMakesTheKeyOnceAndGivesItToTheServiceUserForItsOwnRunOnly) {
  const std::string chave = pasta / "TezmoNFe.chave";
  EXPECT_TRUE(PreparaChaveSenha());
  EXPECT_EQ(Modo(chave), 0600u);
  const std::string conteudo = LeArquivo(chave);
  EXPECT_FALSE(PreparaChaveSenha());
  EXPECT_EQ(LeArquivo(chave), conteudo);
  if (geteuid() != 0) return;  // giving the file away needs root

  // Named by the variable: a run of its own has a program folder of its own.
  setenv(kVariavelArquivoChave, chave.c_str(), 1);
  std::string protegida;
  {
    ContextoTeste execucao;
    EXPECT_FALSE(PreparaChaveSenha(TUsuarioChave{65534, 65534}));
    struct stat info {};
    ASSERT_EQ(stat(chave.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    protegida = ProtegeSenha("segredo", Lugar());
    EXPECT_EQ(RevelaSenha(protegida, Lugar()), "segredo");
  }
  EXPECT_EQ(LeArquivo(chave), conteudo);
  try {
    RevelaSenha(protegida, Lugar());
    ADD_FAILURE() << "another run took the service user's key";
  } catch (const ESenhaProtegida& e) {
    EXPECT_NE(std::string(e.what()).find("pertence a outro usuário"), std::string::npos) << e.what();
  }
}

// A value opens only at the place it was protected for: another column,
// company (any part of its key), section or file refuses it with an error
// that names the place asked for and never holds the password.
TEST_F(SenhaProtegida, AValueOpensOnlyAtItsOwnPlace) {
  const std::string protegida = ProtegeSenha("segredo", Lugar());
  EXPECT_EQ(RevelaSenha(protegida, Lugar()), "segredo");
  const struct {
    const char* caso;
    TLugarSenha lugar;
  } outros[] = {
      {"the e-mail column", LugarSenhaEmpresa(kColunaSenhaEmail, "11222333000181", "1", "1")},
      {"another CNPJ", LugarSenhaEmpresa(kColunaSenhaCertificado, "99888777000166", "1", "1")},
      {"another server", LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "2", "1")},
      {"another instance", LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "01")},
      {"the key's texts split elsewhere", {"QZEV_EMPRESAS", "11222333000181@1@", "1PASSWD_CERTIFICADO"}},
      {"a section of the connection file", LugarSenhaConexao("BANCO_SVR")},
  };
  for (const auto& outro : outros) {
    try {
      RevelaSenha(protegida, outro.lugar);
      ADD_FAILURE() << outro.caso << ": opened at another place";
    } catch (const ESenhaProtegida& e) {
      const std::string mensagem = e.what();
      EXPECT_NE(mensagem.find(outro.lugar.Descricao()), std::string::npos) << outro.caso << ": " << mensagem;
      EXPECT_NE(mensagem.find("recusada"), std::string::npos) << mensagem;
      EXPECT_EQ(mensagem.find("segredo"), std::string::npos) << outro.caso;
    }
  }
  const std::string daConexao = ProtegeSenha("db", LugarSenhaConexao("BANCO_TEZMO"));
  EXPECT_EQ(RevelaSenha(daConexao, LugarSenhaConexao("BANCO_TEZMO")), "db");
  EXPECT_THROW(RevelaSenha(daConexao, LugarSenhaConexao("BANCO_SVR")), ESenhaProtegida);
}

// A value written before values were bound is still read wherever it is,
// and SenhaNoLugar gives the value to store: bound to the place it is
// saved at, from an older or plain value or from the row's key before it
// changed; a value bound to neither place is refused.
TEST_F(SenhaProtegida, SenhaNoLugarBindsOlderValuesAndFollowsAChangedKey) {
  ProtegeSenha("makes the key", Lugar());
  const std::string semLugar = SenhaSemLugar("antiga", ArquivoChaveSenha());
  EXPECT_TRUE(EhSenhaProtegida(semLugar));
  EXPECT_TRUE(EhSenhaSemLugar(semLugar));
  EXPECT_EQ(RevelaSenha(semLugar, Lugar()), "antiga");
  EXPECT_EQ(RevelaSenha(semLugar, LugarSenhaConexao("BANCO_SVR")), "antiga");

  const TLugarSenha novo = LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "FILIAL");
  const std::string vinculada = SenhaNoLugar(semLugar, Lugar(), Lugar());
  EXPECT_FALSE(EhSenhaSemLugar(vinculada));
  EXPECT_EQ(RevelaSenha(vinculada, Lugar()), "antiga");
  EXPECT_THROW(RevelaSenha(vinculada, novo), ESenhaProtegida);

  EXPECT_EQ(SenhaNoLugar(vinculada, novo, Lugar()), vinculada) << "already bound there: kept as it is";
  const std::string movida = SenhaNoLugar(vinculada, Lugar(), novo);
  EXPECT_EQ(RevelaSenha(movida, novo), "antiga");
  EXPECT_THROW(RevelaSenha(movida, Lugar()), ESenhaProtegida);
  EXPECT_EQ(RevelaSenha(SenhaNoLugar("em claro", Lugar(), novo), novo), "em claro");

  const TLugarSenha outraEmpresa = LugarSenhaEmpresa(kColunaSenhaCertificado, "99888777000166", "1", "1");
  EXPECT_THROW(SenhaNoLugar(ProtegeSenha("alheia", outraEmpresa), Lugar(), novo), ESenhaProtegida);
}
