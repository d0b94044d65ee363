#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "foundation/texto/uBase64.h"
#include "foundation/xml/NFeUtil.h"

using namespace tezmo::test;

namespace {

std::string Fixture(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/" + nome);
}

// The gzip tool's output for `conteudo`, Base64-encoded by the base64 tool
// in lines of `colunas` characters (0: one line).
std::string GzipBase64(const std::string& conteudo, int colunas) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "doc", conteudo);
  std::string saida;
  EXPECT_EQ(Executa("gzip -c " + (pasta / "doc") + " | base64 -w " + std::to_string(colunas), &saida), 0);
  return saida;
}

std::string ErroDe(const std::string& entrada) {
  try {
    DecompressNfe(entrada);
  } catch (const std::runtime_error& erro) {
    return erro.what();
  }
  return "(no error)";
}

TEST(DecompressNfe, DistributionSummaryFromAReply) {
  EXPECT_EQ(DecompressNfe(Fixture("resNFe-docZip.b64")), Fixture("resNFe-docZip.xml"));
}

TEST(DecompressNfe, WrappedAndOneLineBase64GiveTheSameDocument) {
  const std::string nfe = Fixture("nfe-4.00-sem-assinatura.xml");
  const std::string quebrado = GzipBase64(nfe, 76);
  ASSERT_NE(quebrado.find('\n'), std::string::npos);
  EXPECT_EQ(DecompressNfe(quebrado), nfe);
  EXPECT_EQ(DecompressNfe(GzipBase64(nfe, 0)), nfe);
}

TEST(DecompressNfe, TextKeepsTheDocumentsOwnEncoding) {
  struct Caso {
    std::string bytes, esperado;
  };
  const Caso casos[] = {
      // Plain ASCII is unchanged.
      {"<a>Autorizado o uso</a>", "<a>Autorizado o uso</a>"},
      // UTF-8, declared or not, arrives intact.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><xNome>Comércio São João</xNome>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xNome>Comércio São João</xNome>"},
      {"<xNome>Ação</xNome>", "<xNome>Ação</xNome>"},
      // A UTF-8 byte-order mark is dropped.
      {"\xEF\xBB\xBF<a>é</a>", "<a>é</a>"},
      // A single-byte code page, declared or evident from bytes that are not
      // UTF-8, is read as Windows-1252.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>A\xE7\xE3o</x>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>Ação</x>"},
      {"<x>A\xE7\xE3o \x80</x>", "<x>Ação €</x>"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.esperado);
    EXPECT_EQ(DecompressNfe(GzipBase64(caso.bytes, 76)), caso.esperado);
  }
}

TEST(DecompressNfe, InputThatDoesNotInflateRaisesZlibsError) {
  const std::string valido = GzipBase64("<a>documento de teste com algum texto</a>", 0);
  EXPECT_EQ(ErroDe("isto não é base64 de um gzip"), "ZLib Error (-3)");
  EXPECT_EQ(ErroDe(EncodeBase64("<a>texto sem compressão</a>")), "ZLib Error (-3)");
  EXPECT_EQ(ErroDe(valido.substr(0, valido.size() / 2)), "ZLib Error (-5)");
  EXPECT_EQ(ErroDe(""), "ZLib Error (-5)");
  // A damaged checksum of the gzip trailer.
  std::string bytes = DecodeBase64(valido);
  bytes[bytes.size() - 6] ^= 0x55;
  EXPECT_EQ(ErroDe(EncodeBase64(bytes)), "ZLib Error (-3)");
}

}  // namespace

namespace {

TEST(DecompressNfe, CompressionBombIsRefusedNotInflated) {
  // 64 MB of zeros compress to some 64 KB: past the limit, an error.
  std::string saida;
  ASSERT_EQ(Executa("head -c 67108864 /dev/zero | gzip -c | base64 -w 0", &saida), 0);
  EXPECT_NE(ErroDe(saida).find("excede"), std::string::npos);
  EXPECT_THROW(DescomprimeDocumento(saida), std::runtime_error);
}

TEST(DecompressNfe, LimitIsTheLastByteThatStillInflates) {
  const std::string mil(1000, 'x');
  const std::string compactado = GzipBase64(mil, 0);
  EXPECT_EQ(DescomprimeDocumento(compactado, 1000), mil);
  EXPECT_THROW(DescomprimeDocumento(compactado, 999), std::runtime_error);
}

}  // namespace
