// The self-update check over real files and modification times, with a
// launcher that records the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "monitor/uTezmoAtualiza.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

class AtualizaTeste : public ::testing::Test {
 protected:
  PastaProgramaTemporaria pasta;
  std::string programa = pasta / "TezmoNFeMonitorDFe";
  std::string atualizador = pasta / "UlqaUpd";
  std::string novas = pasta / "atualizacao/";
  std::string candidato = novas + "TezmoNFeMonitorDFe";
  PrompterRoteiro prompter;
  LancadorFalso lancador;

  void SetUp() override {
    fs::create_directories(novas);
    for (const std::string& arquivo : {programa, atualizador, candidato}) {
      GravaArquivo(arquivo, "binário");
      fs::permissions(arquivo, fs::perms(0755));
    }
    DefineHora(programa, 0);
    DefineHora(candidato, 0);
  }

  // Modification time: a fixed moment plus `segundos`.
  void DefineHora(const std::string& arquivo, int segundos) {
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(arquivo, base + std::chrono::seconds(segundos));
  }

  bool Atualiza() { return TAtualizacao(prompter, lancador).Atualiza(novas, programa); }
};

}  // namespace

TEST_F(AtualizaTeste, ACandidateWithTheSameTimeChangesNothing) {
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(AtualizaTeste, ACandidateOneSecondNewerStartsTheUpdaterWithTheTwoPaths) {
  DefineHora(candidato, 1);
  EXPECT_TRUE(Atualiza());
  ASSERT_EQ(lancador.chamadas.size(), 1u);
  EXPECT_EQ(lancador.chamadas[0].first, atualizador);
  EXPECT_EQ(lancador.chamadas[0].second, (std::vector<std::string>{candidato, programa}));
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_NE(TextoLog().find("Iniciada a atualização do Monitor: [" + atualizador + "]"), std::string::npos);
}

TEST_F(AtualizaTeste, AnOlderOrMissingCandidateChangesNothingSilently) {
  DefineHora(candidato, -5);
  EXPECT_FALSE(Atualiza());
  fs::remove(candidato);
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(AtualizaTeste, MissingFolderOrUpdaterAndAFailedStartAreShown) {
  const std::string semAtualizador =
      "Não foi possível realizar a atualização do Monitor.\r\nArquivo UlqaUpd não encontrado.";
  DefineHora(candidato, 1);
  lancador.inicia = false;
  EXPECT_FALSE(Atualiza());
  EXPECT_FALSE(TAtualizacao(prompter, lancador).Atualiza(pasta / "nao-existe/", programa));
  fs::remove(atualizador);
  EXPECT_FALSE(Atualiza());
  EXPECT_EQ(prompter.avisos,
            (std::vector<Aviso>{{"informa", semAtualizador},
                                {"informa",
                                 "Não foi possível localizar o diretório configurado para verificar se há nova "
                                 "versão do Monitor.\r\nConfigure-o para poder utilizar o sistema."},
                                {"informa", semAtualizador}}));
  EXPECT_EQ(lancador.chamadas.size(), 1u) << "only the failed start reached the launcher";
}

TEST_F(AtualizaTeste, FilesOthersMayWriteOrThatAreNotRegularAreRefused) {
  DefineHora(candidato, 1);
  for (const std::string& arquivo : {candidato, atualizador}) {
    fs::permissions(arquivo, fs::perms(0775));
    EXPECT_FALSE(Atualiza()) << arquivo;
    fs::permissions(arquivo, fs::perms(0757));
    EXPECT_FALSE(Atualiza()) << arquivo;
    fs::permissions(arquivo, fs::perms(0755));
  }
  fs::remove(atualizador);
  fs::create_directory(atualizador);
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  ASSERT_EQ(prompter.avisos.size(), 5u);
  EXPECT_NE(prompter.avisos[0].texto.find("só o seu dono pode alterar"), std::string::npos);
  EXPECT_EQ(Ocorrencias(TextoLog(), "Atualização do Monitor recusada"), 5);
}
