// Files written into and read from folders other accounts may write, on a
// real folder with real symlinks and files of another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "foundation/texto/uArquivoSeguro.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// A name ending in ".tmp" beside the target is the write's working file. The leftover planted
// before the second write must neither block it nor outlive it, so the end state is "segundo"
// alone.
TEST(ArquivoSeguro, WritesAreAtomicAndReplaceOnlyOurOwnFiles) {
  PastaTemporaria pasta;
  GravaArquivoSeguro(pasta / "a.txt", "primeiro");
  GravaArquivo(pasta / "a.txt.tmp", "sobra de uma gravação interrompida");
  GravaArquivoSeguro(pasta / "a.txt", "segundo");
  EXPECT_EQ(LeArquivo(pasta / "a.txt"), "segundo");
  EXPECT_FALSE(fs::exists(pasta / "a.txt.tmp"));

  AlvoDeLink alvo;
  // A symlink is planted first at the final name and then at the temporary one, and either must
  // stop the write before it follows the link.
  for (const std::string& nome : {std::string("b.txt"), std::string("b.txt.tmp")}) {
    alvo.Planta(pasta / nome);
    EXPECT_THROW(GravaArquivoSeguro(pasta / "b.txt", "dados"), EArquivoSeguro) << nome;
    EXPECT_TRUE(alvo.Intacto()) << nome;
    EXPECT_TRUE(fs::is_symlink(pasta / nome)) << nome;
    // remove drops the link and not its target. Without it the link at b.txt would also refuse the
    // second round, and the b.txt.tmp case would prove nothing.
    fs::remove(pasta / nome);
  }
  // Neither a name that climbs out with ".." nor a folder that does not exist may be written to;
  // the missing folder is not made.
  EXPECT_THROW(TPastaSegura(pasta.Caminho()).Cria("../fora", "x"), EArquivoSeguro);
  EXPECT_THROW(GravaArquivoSeguro(pasta / "nao-existe/c.txt", "x"), EArquivoSeguro);
}

TEST(ArquivoSeguro, AFileOfAnotherUserUnderTheNameIsLeftAndTheWriteRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  PastaTemporaria pasta;
  for (const std::string& nome : {std::string("d.txt"), std::string("d.txt.tmp")}) {
    GravaArquivo(pasta / nome, "de outro");
    ASSERT_EQ(chown((pasta / nome).c_str(), 65534, 65534), 0);
    // The exception is caught by hand because its text matters too: another refusal, such as a
    // failed open, would also be an EArquivoSeguro.
    try {
      GravaArquivoSeguro(pasta / "d.txt", "nosso");
      ADD_FAILURE() << nome << ": written";
    } catch (const EArquivoSeguro& e) {
      EXPECT_NE(std::string(e.what()).find("não é um arquivo comum do usuário deste programa"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(LeArquivo(pasta / nome), "de outro");
    // The foreign file goes before the next round, so that d.txt.tmp is then the only obstacle.
    fs::remove(pasta / nome);
  }
}

TEST(ArquivoSeguro, ReadingRefusesSymlinksAndFilesOverTheLimit) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "doc.xml", std::string(5000, 'x'));
  const TArquivoLido aberto = AbreArquivoSeguro(pasta / "doc.xml");
  // The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999. Both calls share one open
  // file, so the second must still notice the size after the first has read it all.
  EXPECT_EQ(LeArquivoAberto(aberto, "doc.xml", 5000), std::string(5000, 'x'));
  EXPECT_THROW(LeArquivoAberto(aberto, "doc.xml", 4999), EArquivoSeguro);

  fs::create_symlink(pasta / "doc.xml", pasta / "link.xml");
  // The link leads to the very file opened above, so the refusal can only come from its being a
  // link.
  EXPECT_THROW(AbreArquivoSeguro(pasta / "link.xml"), EArquivoSeguro);
  EXPECT_THROW(AbreArquivoSeguro(pasta.Caminho()), EArquivoSeguro);
  EXPECT_THROW(AbreArquivoSeguro(pasta / "nao-existe.xml"), EArquivoSeguro);
}

}  // namespace
