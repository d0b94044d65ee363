// The file the ERP imports: its name from the key, Windows-1252, CR LF.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "NfeTeste.h"
#include "TestSupport.h"
#include "xml2txt/uArquivoEntrada.h"

namespace {

using namespace tezmo::test;
using xml2txt::GravaArquivoEntrada;
using xml2txt::NomeArquivoEntrada;
using xml2txt::TEntregaEntrada;
using xml2txt::TPassoEntrega;
namespace fs = std::filesystem;

// Hour, minute and second are all below ten, so the expected "090507" also proves the zero
// padding.
const TDateTime kQuando = EncodeDate(2024, 1, 15) + EncodeTime(9, 5, 7);

TEST(ArquivoEntrada, NomeDaChaveDataEHora) {
  EXPECT_EQ(NomeArquivoEntrada(kChaveTeste, kQuando), std::string(kChaveTeste) + "_20240115_090507_env.txt");
  EXPECT_EQ(NomeArquivoEntrada(kChaveTeste, kQuando, "_env.xml"), std::string(kChaveTeste) + "_20240115_090507_env.xml");
  // The bad keys are 44 characters ending in a letter, a relative path, nothing at all, and 45
  // digits. The key becomes part of a file name, so a path must be refused before it can lead out
  // of the folder.
  for (const char* chave : {"3524011234567800019555001000001234100001234X", "../3524011234567800019555001000001234100",
                            "", "352401123456780001955500100000123410000123456"})
    EXPECT_THROW(NomeArquivoEntrada(chave, kQuando), std::invalid_argument) << chave;
}

TEST(ArquivoEntrada, TextoEmWindows1252ComAproximacoes) {
  // Some literals are split after a hex escape because the next letter is itself a hex digit:
  // without the split, "\xB3" followed by "d" would be read as one longer escape.
  struct Caso {
    std::string utf8;
    std::string ansi;
  } casos[] = {
      {"Concei\xC3\xA7\xC3\xA3o", "Concei\xE7\xE3o"},            // held by the code page
      {"\xE2\x82\xAC 10", "\x80 10"},                            // euro sign
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "L\xF3" "dz"},            // Polish letters: Ł and ź to plain letters
      {"S\xC5\x9F" "e", "Sse"},                                  // s with cedilla
      {"Jose\xCC\x81", "Jose"},                                  // combining acute dropped
      {"a\xE2\x80\x90" "b", "a-b"},                              // hyphen
      {"\xE4\xB8\xAD!", "?!"},                                   // no plain letter
      {"\xF0\x9F\x98\x80 ok", "? ok"},                           // outside the BMP
      {"bad\xC3", "bad?"},                                       // cut sequence
      {"x\xFFy", "x?y"},                                         // not UTF-8
  };
  // A character that cannot be approximated costs one "?", however many bytes it had: the four
  // bytes of the emoji and the single stray 0xFF each give one.
  for (const Caso& caso : casos) EXPECT_EQ(xml2txt::TextoAnsiAproximado(caso.utf8), caso.ansi) << caso.utf8;
}

TEST(ArquivoEntrada, GravaLinhasComCrLfNaPasta) {
  PastaTemporaria pasta;
  const std::string arquivo =
      GravaArquivoEntrada(pasta.Caminho(), kChaveTeste, {"0000;4.00;ENVIO", "2300;;Jo\xC3\xA3o"}, kQuando);
  EXPECT_EQ(arquivo, pasta / (std::string(kChaveTeste) + "_20240115_090507_env.txt"));
  // Every line ends in CR LF, the last one too, and the two UTF-8 bytes C3 A3 of "ã" become the
  // single byte E3.
  EXPECT_EQ(LeArquivo(arquivo), "0000;4.00;ENVIO\r\n2300;;Jo\xE3o\r\n");
  const auto entradas = std::filesystem::directory_iterator(pasta.Caminho());
  // Exactly one entry means that the temporary name used during the write is gone.
  EXPECT_EQ(std::distance(std::filesystem::begin(entradas), std::filesystem::end(entradas)), 1);
}

TEST(ArquivoEntrada, ChaveRuimOuPastaInexistenteNaoGravaNada) {
  PastaTemporaria pasta;
  // The two failures have different types: a bad key is the caller's mistake and gives
  // invalid_argument, while a missing folder gives runtime_error.
  EXPECT_THROW(GravaArquivoEntrada(pasta.Caminho(), "../fora", {"0000;4.00;ENVIO"}, kQuando), std::invalid_argument);
  EXPECT_THROW(GravaArquivoEntrada(pasta / "nao-existe", kChaveTeste, {"0000;4.00;ENVIO"}, kQuando),
               std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(pasta.Caminho()));
}

// The folder's file names, in order.
std::vector<std::string> Nomes(const std::string& pasta) {
  std::vector<std::string> nomes;
  // The iteration order of a directory is unspecified, so the names are sorted before they are
  // compared with fixed lists.
  for (const fs::directory_entry& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The stem shared by the files of one delivery; tests add the ending, as in kNome + "_env.txt".
const std::string kNome = std::string(kChaveTeste) + "_20240115_090507";

TEST(EntregaEntrada, PreparedFilesAreOutOfTheErpsSightUntilPublished) {
  PastaTemporaria pasta;
  std::vector<std::pair<TPassoEntrega, std::string>> passos;
  // Only the file name is recorded, since the temporary folder's path differs from run to run.
  TEntregaEntrada entrega(pasta.Caminho(), kChaveTeste, kQuando, [&](TPassoEntrega passo, const std::string& a) {
    passos.emplace_back(passo, fs::path(a).filename());
  });
  const std::string xml(10000, 'x');  // three blocks
  entrega.Prepara("_env.xml", xml);
  entrega.Prepara("_env.txt", "0000;4.00;ENVIO\r\n");
  // The sorted listing puts the TXT first, whereas Publica below returns the paths in the order
  // they were prepared, XML first.
  EXPECT_EQ(Nomes(pasta.Caminho()),
            (std::vector<std::string>{kNome + "_env.txt.entrega.tmp", kNome + "_env.xml.entrega.tmp"}));
  EXPECT_EQ(entrega.Publica(), (std::vector<std::string>{pasta / (kNome + "_env.xml"), pasta / (kNome + "_env.txt")}));
  EXPECT_EQ(Nomes(pasta.Caminho()), (std::vector<std::string>{kNome + "_env.txt", kNome + "_env.xml"}));
  EXPECT_EQ(LeArquivo(pasta / (kNome + "_env.xml")), xml);
  EXPECT_EQ(LeArquivo(pasta / (kNome + "_env.txt")), "0000;4.00;ENVIO\r\n");
  // The XML copy is written block by block and published before the TXT.
  const std::vector<std::pair<TPassoEntrega, std::string>> esperados = {
      {TPassoEntrega::Gravando, kNome + "_env.xml.entrega.tmp"},
      {TPassoEntrega::Gravando, kNome + "_env.xml.entrega.tmp"},
      {TPassoEntrega::Preparado, kNome + "_env.xml.entrega.tmp"},
      {TPassoEntrega::Preparado, kNome + "_env.txt.entrega.tmp"},
      {TPassoEntrega::Publicado, kNome + "_env.xml"},
      {TPassoEntrega::Publicado, kNome + "_env.txt"}};
  // Of the three XML blocks, the first two are reported as Gravando and the end of the write as
  // Preparado. The short TXT has no intermediate step, so it appears only as Preparado. The exact
  // sequence also shows that nothing is published until both files are prepared.
  EXPECT_EQ(passos, esperados);

  // Given up before the register was marked: nothing stays.
  TEntregaEntrada desistida(pasta.Caminho(), kChaveTeste, kQuando + 1);
  // This delivery is prepared under another time, so its names differ from the published pair.
  // After Descarta the folder must again hold just those two files.
  desistida.Prepara("_env.xml", xml);
  desistida.Descarta();
  EXPECT_EQ(Nomes(pasta.Caminho()).size(), 2u);

  // The key is checked in the constructor, but a missing folder only shows up when Prepara tries
  // to write. Code that creates a delivery must therefore expect errors at both points.
  EXPECT_THROW(TEntregaEntrada(pasta.Caminho(), "../fora", kQuando), std::invalid_argument);
  TEntregaEntrada semPasta(pasta / "nao-existe", kChaveTeste, kQuando);
  EXPECT_THROW(semPasta.Prepara("_env.xml", xml), std::runtime_error);
}

TEST(EntregaEntrada, LeftoversOfPassesCutShortAreSettledByTheRegister) {
  PastaTemporaria pasta;
  const std::string entregue = "35240112345678000195550010000012341000000001";
  const std::string pendente = "35240112345678000195550010000012341000000002";
  const std::string alheia = "35240112345678000195550010000012341000000003";
  // Builds the path of a delivery file for any of the three keys, which differ only in their last
  // digit, so the sorted listing below follows the order of the keys.
  const auto arquivo = [&](const std::string& chave, const std::string& resto) {
    return pasta / (chave + "_20240115_090507_env" + resto);
  };
  GravaArquivo(arquivo(entregue, ".xml.entrega.tmp"), "<nfeProc/>\r\n");
  GravaArquivo(arquivo(entregue, ".txt.entrega.tmp"), "0000;4.00;ENVIO\r\n");
  GravaArquivo(arquivo(pendente, ".xml.entrega.tmp"), "<nfeP");  // cut during its write
  GravaArquivo(arquivo(alheia, ".txt.entrega.tmp"), "0000;4.00;ENVIO\r\n");
  // One-step writes cut short: an old one and one that may still be going on.
  GravaArquivo(arquivo(pendente, ".txt.tmp"), "0000;4.00;");
  // The file is backdated to 60 seconds past the limit for leftovers, so it counts as abandoned.
  // The fresh ".xml.tmp" written next keeps its current time and must survive, since its writer
  // may still be busy.
  fs::last_write_time(arquivo(pendente, ".txt.tmp"),
                      fs::file_time_type::clock::now() -
                          std::chrono::seconds(xml2txt::kSegundosSobraGravacao + 60));
  GravaArquivo(arquivo(alheia, ".xml.tmp"), "<nfe");
  // Not ours: left alone.
  GravaArquivo(pasta / "pedido.txt", "x");
  GravaArquivo(pasta / "outro.entrega.tmp", "x");

  // The register has three answers. True means delivered, so the prepared files are published;
  // false means not delivered, so they are removed; no value means the key is unknown, so they
  // stay as they are. The third key is left out of the map to get that last answer.
  std::map<std::string, std::optional<bool>> registro = {{entregue, true}, {pendente, false}};
  const int publicados = xml2txt::ConcluiEntregasInterrompidas(pasta.Caminho(), [&](const std::string& chave) {
    return registro.count(chave) ? registro[chave] : std::nullopt;
  });
  // Counts files, not deliveries: the XML and the TXT of the one delivered key.
  EXPECT_EQ(publicados, 2);
  EXPECT_EQ(Nomes(pasta.Caminho()),
            (std::vector<std::string>{entregue + "_20240115_090507_env.txt", entregue + "_20240115_090507_env.xml",
                                      alheia + "_20240115_090507_env.txt.entrega.tmp",
                                      alheia + "_20240115_090507_env.xml.tmp", "outro.entrega.tmp",
                                      "pedido.txt"}));
  EXPECT_EQ(LeArquivo(arquivo(entregue, ".txt")), "0000;4.00;ENVIO\r\n");

  // A missing folder or an empty path is simply nothing to settle and gives 0 rather than an
  // exception, even with no register supplied.
  EXPECT_EQ(xml2txt::ConcluiEntregasInterrompidas(pasta / "nao-existe", {}), 0);
  EXPECT_EQ(xml2txt::ConcluiEntregasInterrompidas("", {}), 0);
}

// The entry folder is shared with the ERP and the names are known from the
// key: a symlink planted under any name a delivery writes is never written
// through, and the write ends with an error that says so.
TEST(EntregaEntrada, APlantedSymlinkIsNeverWrittenThrough) {
  // Each case names the link to plant and the write that would run into it, covering temporary and
  // final names of both the one-step write and the prepared delivery.
  const struct {
    const char* caso;
    std::string link;  // name planted, after kNome
    std::function<void(const std::string& pasta)> grava;
  } casos[] = {
      {"one-step temporary name", "_env.txt.tmp",
       [](const std::string& pasta) { GravaArquivoEntrada(pasta, kChaveTeste, {"0000;4.00;ENVIO"}, kQuando); }},
      {"one-step final name", "_env.txt",
       [](const std::string& pasta) { GravaArquivoEntrada(pasta, kChaveTeste, {"0000;4.00;ENVIO"}, kQuando); }},
      {"prepared name", "_env.xml.entrega.tmp",
       [](const std::string& pasta) { TEntregaEntrada(pasta, kChaveTeste, kQuando).Prepara("_env.xml", "<x/>"); }},
      {"published name", "_env.xml",
       [](const std::string& pasta) {
         TEntregaEntrada entrega(pasta, kChaveTeste, kQuando);
         entrega.Prepara("_env.xml", "<x/>");
         entrega.Publica();
       }},
  };
  for (const auto& c : casos) {
    PastaTemporaria pasta;
    AlvoDeLink alvo;
    alvo.Planta(pasta / (kNome + c.link));
    try {
      c.grava(pasta.Caminho());
      // Reached only when the write did not throw; the failure is recorded and the checks below
      // still run for this case.
      ADD_FAILURE() << c.caso << ": written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("não é um arquivo comum do usuário deste programa"), std::string::npos)
          << c.caso << ": " << e.what();
    }
    EXPECT_TRUE(alvo.Intacto()) << c.caso;
    EXPECT_TRUE(fs::is_symlink(pasta / (kNome + c.link))) << c.caso << ": the planted name stays as it is";
    // No one-step temporary file may be left after the refusal. The case that plants its link
    // under that very name is exempt, because there the name is expected to exist.
    EXPECT_FALSE(fs::exists(pasta / (kNome + "_env.txt.tmp")) && c.link != "_env.txt.tmp") << c.caso;
  }
}

// Delivered files are read by the ERP through the folder's group, whatever
// the umask; a leftover of ours under a name being written is replaced.
TEST(EntregaEntrada, FilesGetMode0640AndOurLeftoversAreReplaced) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / (kNome + "_env.xml.entrega.tmp"), "what a kill left");
  GravaArquivo(pasta / (kNome + "_env.txt.tmp"), "what a kill left");
  const fs::perms esperado = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  // A mask of 0077 would strip the group's read bit and 0000 would strip nothing, so getting 0640
  // under both shows that the mode does not depend on the umask. The second pass also writes over
  // the files published by the first.
  for (const mode_t mascara : {0077, 0000}) {
    const mode_t anterior = umask(mascara);
    TEntregaEntrada entrega(pasta.Caminho(), kChaveTeste, kQuando);
    entrega.Prepara("_env.xml", "<x/>");
    const std::vector<std::string> publicados = entrega.Publica();
    const std::string txt = GravaArquivoEntrada(pasta.Caminho(), kChaveTeste, {"0000;4.00;ENVIO"}, kQuando);
    // The umask belongs to the whole process, so it is put back before the checks and before other
    // tests create files.
    umask(anterior);
    for (const std::string& arquivo : {publicados.at(0), txt})
      EXPECT_EQ(fs::status(arquivo).permissions(), esperado) << arquivo << " umask " << mascara;
  }
  EXPECT_EQ(LeArquivo(pasta / (kNome + "_env.xml")), "<x/>");
  EXPECT_EQ(Nomes(pasta.Caminho()), (std::vector<std::string>{kNome + "_env.txt", kNome + "_env.xml"}));
}

// What another account put under a prepared name of a delivered key is
// neither published for the ERP nor removed.
TEST(EntregaEntrada, SettlingLeavesWhatIsNotOurs) {
  PastaTemporaria pasta;
  AlvoDeLink alvo;
  alvo.Planta(pasta / (kNome + "_env.txt.entrega.tmp"));
  // Reading the time through the link would show a file one hour old. The backdating makes sure
  // that a link is not treated as an old leftover because of its target's age.
  fs::last_write_time(alvo.Arquivo(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  alvo.Planta(pasta / (kNome + "_env.txt.tmp"));
  // The register answers "delivered" for any key, so the 0 can only come from what the files are,
  // not from the key's state.
  EXPECT_EQ(xml2txt::ConcluiEntregasInterrompidas(pasta.Caminho(), [](const std::string&) { return true; }), 0);
  EXPECT_EQ(Nomes(pasta.Caminho()),
            (std::vector<std::string>{kNome + "_env.txt.entrega.tmp", kNome + "_env.txt.tmp"}));
  EXPECT_TRUE(alvo.Intacto());
}

}  // namespace
