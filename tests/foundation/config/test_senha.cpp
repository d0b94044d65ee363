#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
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
