// The self-update check over real files and modification times, with a
// launcher that records the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"
#include "monitor/uTezmoAtualiza.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// Builds a small installation on disk and runs the update check against it. Each test starts with
// a program, an updater beside it and a candidate in a subfolder, equal in content, mode and time.
// A test then changes a time, a permission, an owner or a path, calls Atualiza, and reads the
// outcome from the return value, the calls recorded by the launcher, the notices held by the
// prompter and, in places, the log. Since equal times mean no update, a test of any other refusal
// must first make the candidate newer.
class AtualizaTeste : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it in their initialisers, and members
  // initialise in declaration order.
  PastaProgramaTemporaria pasta;
  std::string programa = pasta / "TezmoNFeMonitorDFe";
  std::string atualizador = pasta / "UlqaUpd";
  std::string novas = pasta / "atualizacao/";
  std::string candidato = novas + "TezmoNFeMonitorDFe";
  PrompterRoteiro prompter;
  LancadorFalso lancador;

  void SetUp() override {
    // Must precede the writes, since the candidate lies inside this folder.
    fs::create_directories(novas);
    for (const std::string& arquivo : {programa, atualizador, candidato}) {
      GravaArquivo(arquivo, "binário");
      // Set explicitly so that the umask cannot leave a group or other write bit, which is itself
      // a ground for refusal.
      fs::permissions(arquivo, fs::perms(0755));
    }
    DefineHora(programa, 0);
    DefineHora(candidato, 0);
  }

  // Modification time: a fixed moment plus `segundos`.
  void DefineHora(const std::string& arquivo, int segundos) {
    // Static, so every call measures from the same instant: offsets 0 and 1 lie exactly one second
    // apart however long the calls take. With a fresh clock reading per call, two files given
    // offset 0 would differ.
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(arquivo, base + std::chrono::seconds(segundos));
  }

  // A new TAtualizacao serves each call, while the prompter and the launcher stay, so their
  // records accumulate across the calls of one test.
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
  // Fatal, because the lines below index into the recorded call.
  ASSERT_EQ(lancador.chamadas.size(), 1u);
  EXPECT_EQ(lancador.chamadas[0].first, atualizador);
  ASSERT_EQ(lancador.chamadas[0].second.size(), 2u);
  EXPECT_EQ(lancador.chamadas[0].second[1], programa);
  // The updater gets a private copy of the candidate, beside the program.
  const std::string copia = lancador.chamadas[0].second[0];
  EXPECT_EQ(fs::path(copia).filename(), "TezmoNFeMonitorDFe");
  // Two steps up, as the copy sits in a folder of its own inside the program's folder.
  EXPECT_EQ(fs::path(copia).parent_path().parent_path(), fs::path(programa).parent_path());
  // Mode 0700: no other account can enter the folder to replace the copy.
  EXPECT_EQ(fs::status(fs::path(copia).parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(LeArquivo(copia), "binário");
  EXPECT_TRUE(prompter.avisos.empty());
  EXPECT_NE(TextoLog().find("Iniciada a atualização do Monitor: [" + atualizador + "]"), std::string::npos);
}

TEST_F(AtualizaTeste, AnOlderOrMissingCandidateChangesNothingSilently) {
  DefineHora(candidato, -5);
  EXPECT_FALSE(Atualiza());
  // From here the candidate is absent rather than old, and this too must pass without a notice.
  fs::remove(candidato);
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(AtualizaTeste, MissingFolderOrUpdaterAndAFailedStartAreShown) {
  const std::string semAtualizador =
      "Não foi possível realizar a atualização do Monitor.\r\nArquivo UlqaUpd não encontrado.";
  DefineHora(candidato, 1);
  // The launcher still records the call but reports failure, which gives the operator the same
  // text as a missing updater. That is why the first and third notices expected below are equal.
  lancador.inicia = false;
  EXPECT_FALSE(Atualiza());
  EXPECT_FALSE(TAtualizacao(prompter, lancador).Atualiza(pasta / "nao-existe/", programa));
  // Removed last, since the failed start above needs the updater in place to get as far as the
  // launcher.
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
  // 0775 adds write for the group and 0757 for others, so each bit is tried alone on each file.
  for (const std::string& arquivo : {candidato, atualizador}) {
    fs::permissions(arquivo, fs::perms(0775));
    EXPECT_FALSE(Atualiza()) << arquivo;
    fs::permissions(arquivo, fs::perms(0757));
    EXPECT_FALSE(Atualiza()) << arquivo;
    // Puts the mode back so that the next file is the only one at fault.
    fs::permissions(arquivo, fs::perms(0755));
  }
  fs::remove(atualizador);
  // The name exists again, but as a directory, so a bare existence check would accept it.
  fs::create_directory(atualizador);
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  // Two files times two modes, plus the directory: 4 + 1 = 5 refusals.
  ASSERT_EQ(prompter.avisos.size(), 5u);
  EXPECT_NE(prompter.avisos[0].texto.find("só o seu dono pode alterar"), std::string::npos);
  EXPECT_EQ(Ocorrencias(TextoLog(), "Atualização do Monitor recusada"), 5);
}

// Without a trailing "/" the folder still names the folder, not a prefix.
TEST_F(AtualizaTeste, AnUpdateFolderWithoutTheTrailingSlashIsTheSameFolder) {
  DefineHora(candidato, 1);
  // Plain concatenation of folder and program name would hit this neighbour, which is also newer
  // than the program. Its different content reveals which file was taken.
  GravaArquivo(pasta / "atualizacaoTezmoNFeMonitorDFe", "vizinho");
  EXPECT_TRUE(TAtualizacao(prompter, lancador).Atualiza(pasta / "atualizacao", programa));
  ASSERT_EQ(lancador.chamadas.size(), 1u);
  EXPECT_EQ(LeArquivo(lancador.chamadas[0].second.at(0)), "binário");
}

// What the updater gets is the copy of the bytes that were checked: a file
// changed in the update folder afterwards never reaches it.
TEST_F(AtualizaTeste, ACandidateSwappedAfterTheCheckNeverReachesTheUpdater) {
  DefineHora(candidato, 1);
  // The swap waits for the launch, when the path to hand over is already settled.
  lancador.aoIniciar = [&] {
    fs::remove(candidato);
    GravaArquivo(candidato, "trocado");
  };
  EXPECT_TRUE(Atualiza());
  ASSERT_EQ(lancador.chamadas.size(), 1u);
  EXPECT_NE(lancador.chamadas[0].second.at(0), candidato);
  EXPECT_EQ(LeArquivo(lancador.chamadas[0].second.at(0)), "binário");
}

// A candidate reached through a symlink, or in a folder others may write
// (the update folder itself or any folder above it), is never handed over:
// the monitor starts without updating and says why.
TEST_F(AtualizaTeste, ACandidateOthersCouldHavePlacedIsIgnoredWithTheReason) {
  const std::string acima = pasta / "compartilhada";
  const std::string funda = acima + "/atualizacao/";
  fs::create_directories(funda);
  GravaArquivo(funda + "TezmoNFeMonitorDFe", "binário");
  DefineHora(funda + "TezmoNFeMonitorDFe", 1);
  DefineHora(candidato, 1);
  // Each row spoils one thing, names the text its notice must contain and then undoes the change.
  // In the third row the update folder itself is untouched and the notice must name the open
  // folder above it.
  const struct {
    const char* caso;
    std::string pastaAtualizacao;
    std::function<void()> prepara, desfaz;
    std::string motivo;
  } casos[] = {
      {"world-writable update folder", novas, [&] { fs::permissions(novas, fs::perms(0777)); },
       [&] { fs::permissions(novas, fs::perms(0755)); }, "pode ser alterada por outros usuários"},
      {"group-writable update folder", novas, [&] { fs::permissions(novas, fs::perms(0775)); },
       [&] { fs::permissions(novas, fs::perms(0755)); }, "pode ser alterada por outros usuários"},
      {"world-writable folder above", funda, [&] { fs::permissions(acima, fs::perms(0777)); },
       [&] { fs::permissions(acima, fs::perms(0755)); }, "[" + fs::canonical(acima).string() + "] pode ser alterada"},
      {"symlink", novas,
       [&] {
         // Renaming keeps the modification time, so the link still leads to a newer file and only
         // the link can cause the refusal.
         fs::rename(candidato, pasta / "verdadeiro");
         fs::create_symlink(pasta / "verdadeiro", candidato);
       },
       [&] { fs::remove(candidato); fs::rename(pasta / "verdadeiro", candidato); }, "link simbólico"},
  };
  for (const auto& c : casos) {
    // Cleared so that the count below covers this case alone.
    prompter.avisos.clear();
    c.prepara();
    EXPECT_FALSE(TAtualizacao(prompter, lancador).Atualiza(c.pastaAtualizacao, programa)) << c.caso;
    // Undone before the fatal check, and because later rows use the same folders.
    c.desfaz();
    ASSERT_EQ(prompter.avisos.size(), 1u) << c.caso;
    EXPECT_EQ(prompter.avisos[0].texto.rfind("Atualização ignorada: ", 0), 0u) << c.caso;
    EXPECT_NE(prompter.avisos[0].texto.find(c.motivo), std::string::npos) << c.caso << ": " << prompter.avisos[0].texto;
  }
  EXPECT_TRUE(lancador.chamadas.empty());
  // Run with everything restored, this shows that the refusals came from the spoiled conditions
  // and not from the folder layout.
  EXPECT_TRUE(TAtualizacao(prompter, lancador).Atualiza(funda, programa)) << "the same folders, ours again";
}

// A newer program file another account owns is never run, whatever its mode.
TEST_F(AtualizaTeste, ACandidateOfAnotherUserIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  DefineHora(candidato, 1);
  ASSERT_EQ(chown(candidato.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Atualiza());
  // Ownership returns to root so that the second refusal can only come from the folder.
  ASSERT_EQ(chown(candidato.c_str(), 0, 0), 0);
  ASSERT_EQ(chown(novas.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Atualiza());
  EXPECT_TRUE(lancador.chamadas.empty());
  ASSERT_EQ(prompter.avisos.size(), 2u);
  EXPECT_NE(prompter.avisos[0].texto.find("Atualização ignorada: o arquivo [" + candidato + "] pertence a outro usuário"),
            std::string::npos)
      << prompter.avisos[0].texto;
  EXPECT_NE(prompter.avisos[1].texto.find("pertence a outro usuário"), std::string::npos) << prompter.avisos[1].texto;
}
