#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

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
  const std::string protegida = ProtegeSenha(senha);
  EXPECT_EQ(Modo(chave), 0600u);
  EXPECT_TRUE(EhSenhaProtegida(protegida));
  EXPECT_EQ(protegida.rfind("enc:", 0), 0u);
  EXPECT_EQ(protegida.find(senha), std::string::npos);
  EXPECT_EQ(RevelaSenha(protegida), senha);

  // A fresh nonce each time; the key file is made once and then reused.
  const std::string conteudoChave = LeArquivo(chave);
  const std::string outra = ProtegeSenha(senha);
  EXPECT_NE(outra, protegida);
  EXPECT_EQ(RevelaSenha(outra), senha);
  EXPECT_EQ(LeArquivo(chave), conteudoChave);
}

TEST_F(SenhaProtegida, PlainAndEmptyValuesReadAsTheyStand) {
  EXPECT_EQ(RevelaSenha("plain password"), "plain password");
  EXPECT_EQ(RevelaSenha(""), "");
  EXPECT_EQ(RevelaSenha("ENC:not the marker"), "ENC:not the marker");
  EXPECT_EQ(ProtegeSenha(""), "");
  EXPECT_FALSE(ArquivoExiste(pasta / "TezmoNFe.chave"));  // reading never makes a key
}

TEST_F(SenhaProtegida, EnvironmentVariableNamesTheSharedKeyFile) {
  PastaTemporaria compartilhada;
  const std::string chave = compartilhada / "chave-da-instalacao";
  setenv(kVariavelArquivoChave, chave.c_str(), 1);
  EXPECT_EQ(ArquivoChaveSenha(), chave);
  const std::string protegida = ProtegeSenha("segredo");
  EXPECT_EQ(Modo(chave), 0600u);
  EXPECT_FALSE(ArquivoExiste(pasta / "TezmoNFe.chave"));

  // Another host of the installation with a copy of the key file reads it.
  PastaProgramaTemporaria outroHost;
  GravaArquivo(outroHost / "TezmoNFe.chave", LeArquivo(chave));
  chmod((outroHost / "TezmoNFe.chave").c_str(), 0600);
  unsetenv(kVariavelArquivoChave);
  EXPECT_EQ(RevelaSenha(protegida), "segredo");
}

TEST_F(SenhaProtegida, AMarkedValueThatDoesNotDecryptIsAnError) {
  const std::string protegida = ProtegeSenha("segredo");
  std::string adulterada = protegida;
  const size_t meio = 4 + (adulterada.size() - 4) / 2;
  adulterada[meio] = adulterada[meio] == 'A' ? 'B' : 'A';

  const struct { const char* caso; std::string valor; } casos[] = {
      {"changed byte", adulterada},
      {"cut short", protegida.substr(0, protegida.size() - 4)},
      {"too short for nonce and tag", "enc:AAAA"},
      {"not Base64", "enc:%%%%"},
      {"empty after the marker", "enc:"},
  };
  for (const auto& c : casos) {
    try {
      RevelaSenha(c.valor);
      ADD_FAILURE() << c.caso << ": no error";
    } catch (const ESenhaProtegida& e) {
      EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << c.caso;
    }
  }

  // Another installation's key, and no key at all.
  PastaProgramaTemporaria outraInstalacao;
  ProtegeSenha("makes this installation's own key");
  EXPECT_THROW(RevelaSenha(protegida), ESenhaProtegida);
  PastaProgramaTemporaria semChave;
  try {
    RevelaSenha(protegida);
    ADD_FAILURE() << "no error without a key file";
  } catch (const ESenhaProtegida& e) {
    EXPECT_NE(std::string(e.what()).find(semChave / "TezmoNFe.chave"), std::string::npos) << e.what();
  }
}

TEST_F(SenhaProtegida, ADamagedKeyFileIsAnErrorAndIsNeverReplaced) {
  GravaArquivo(pasta / "TezmoNFe.chave", "not a key\n");
  chmod((pasta / "TezmoNFe.chave").c_str(), 0600);
  EXPECT_THROW(ProtegeSenha("segredo"), ESenhaProtegida);
  EXPECT_EQ(LeArquivo(pasta / "TezmoNFe.chave"), "not a key\n");
}

TEST_F(SenhaProtegida, ProgramsMakingTheKeyAtOnceShareOneKey) {
  std::vector<std::string> protegidas(8);
  std::vector<std::thread> programas;
  for (size_t i = 0; i < protegidas.size(); ++i)
    programas.emplace_back([&protegidas, i] { protegidas[i] = ProtegeSenha("senha " + std::to_string(i)); });
  for (auto& p : programas) p.join();
  for (size_t i = 0; i < protegidas.size(); ++i) EXPECT_EQ(RevelaSenha(protegidas[i]), "senha " + std::to_string(i));
  EXPECT_EQ(Modo(pasta / "TezmoNFe.chave"), 0600u);
}

// A key file others may read, reached through a symlink, or of another
// user protects nothing: no password is read or protected with it, and the
// error says how to fix it.
TEST_F(SenhaProtegida, AKeyFileOthersMayReachIsRefusedWithTheFix) {
  const std::string chave = pasta / "TezmoNFe.chave";
  const std::string protegida = ProtegeSenha("segredo");
  const std::string conteudo = LeArquivo(chave);
  const auto Recusa = [&](const std::string& caso, const std::string& trecho) {
    for (const auto& uso : {std::function<void()>([&] { RevelaSenha(protegida); }),
                            std::function<void()>([&] { ProtegeSenha("outra"); })}) {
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
  EXPECT_EQ(RevelaSenha(protegida), "segredo");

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
