// Schema validation of NF-e documents with the official schemas and tiny
// schemas of our own, and the XML view's HTML.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "MonitorTeste.h"
#include "monitor/NFeUtil.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// Opens the message when validation could not be carried out, and the stage's text follows its
// last dash. A document that merely breaks the schema gets the first line alone, followed by the
// fault.
const std::string kFalha = "Erro de validação do XML:\r\n - Verifique os arquivos msxml6.dll e msxml6r.dll\r\n - ";

// The signed NFe element of a real authorised document.
std::string NfeReal() {
  const std::string proc = LeArquivo(PastaFontes() + "/../shared/realdocs/nfe.xml");
  // The element is cut out byte for byte from the document around it; the 6 added to the end is
  // the length of "</NFe>", which keeps the closing tag.
  const auto inicio = proc.find("<NFe ");
  const auto fim = proc.find("</NFe>") + 6;
  return proc.substr(inicio, fim - inicio);
}

// The validated documents are copied into Work under the temporary program folder, and `relogio`
// fixes the time in their names, so tests can count the copies and predict how the names begin.
class ValidacaoTeste : public ::testing::Test {
 protected:
  PastaProgramaTemporaria pasta;
  ClockFixo relogio;

  // Work must exist as a folder, since the iterator throws otherwise. The order of the names is
  // unspecified.
  std::vector<std::string> CopiasEmWork() {
    std::vector<std::string> nomes;
    for (const auto& item : fs::directory_iterator(pasta / "Work")) nomes.push_back(item.path().filename().string());
    return nomes;
  }

  // A tiny schema in the NF-e namespace: <teste><xNome> of at most 5.
  std::string SchemaPequeno(const std::string& extra = "") {
    // Every call overwrites this same file and returns its path. `extra` goes in ahead of the
    // element because XML Schema wants imports before declarations.
    const std::string arquivo = pasta / "schemas/teste_v1.00.xsd";
    fs::create_directories(pasta / "schemas");
    GravaArquivo(arquivo,
                 "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                 "targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" elementFormDefault=\"qualified\">" +
                     extra +
                     "<xs:element name=\"teste\"><xs:complexType><xs:sequence><xs:element name=\"xNome\">"
                     "<xs:simpleType><xs:restriction base=\"xs:string\"><xs:maxLength value=\"5\"/>"
                     "</xs:restriction></xs:simpleType></xs:element></xs:sequence></xs:complexType></xs:element>"
                     "</xs:schema>");
    return arquivo;
  }
};

}  // namespace

// The first case also loses its outer blanks and line break, and matches "MAXLENGTH" despite the
// capitals. The second shows the namespace removed in capitals too, with the rest of the sentence
// untouched.
TEST(TraduzMensagemValidacao, StripsTheNamespaceAndTranslatesThePhrasesInAnyCase) {
  EXPECT_EQ(TraduzMensagemValidacao("  The element '{http://www.portalfiscal.inf.br/nfe}xNome' with value 'ABCDEF' "
                                    "violates MAXLENGTH constraint of '5'.\r\n"),
            "Falha no campo 'xNome' com valor 'ABCDEF' Viola o tamanho máximo de '5'.");
  EXPECT_EQ(TraduzMensagemValidacao("O campo {HTTP://WWW.PORTALFISCAL.INF.BR/NFE}cUF é obrigatório"),
            "O campo cUF é obrigatório");
  EXPECT_EQ(TraduzMensagemValidacao(""), "");
}

TEST_F(ValidacaoTeste, AValidNFeGivesNothingAndLeavesACopyNamedFromTheClock) {
  EXPECT_EQ(ValidaNfe(TEZMO_SCHEMA_DIR, "nfe_v4.00.xsd", NfeReal(), relogio), "");
  const auto copias = CopiasEmWork();
  ASSERT_EQ(copias.size(), 1u);
  // The fixed clock gives the first fourteen digits; the last three may differ from run to run,
  // from 000 to 699.
  EXPECT_TRUE(std::regex_match(copias[0], std::regex("20241210101530[0-6][0-9][0-9]\\.xml"))) << copias[0];
  EXPECT_NE(LeArquivo(pasta / ("Work/" + copias[0])).find("<infNFe"), std::string::npos);
}

TEST_F(ValidacaoTeste, AFieldTooLongIsReportedInPortugueseWithoutTheNamespace) {
  std::string xml = NfeReal();
  // The 7 is the length of "<xNome>", so `nome` is where the value of the first name in the
  // document starts.
  const auto nome = xml.find("<xNome>") + 7;
  // One character over the limit of 60. The signature no longer matches the changed text, but a
  // schema check does not look at that.
  xml.replace(nome, xml.find("</xNome>", nome) - nome, std::string(61, 'A'));
  const std::string mensagem = ValidaNfe(TEZMO_SCHEMA_DIR, "nfe_v4.00.xsd", xml, relogio);
  // rfind with position 0 can match only at the start, so this reads as "begins with".
  EXPECT_EQ(mensagem.rfind("Erro de validação do XML:\r\nFalha no campo 'xNome'", 0), 0u) << mensagem;
  EXPECT_NE(mensagem.find("Viola o tamanho máximo de '60'"), std::string::npos) << mensagem;
  EXPECT_EQ(mensagem.find("{http"), std::string::npos);
  EXPECT_EQ(CopiasEmWork().size(), 1u) << "an invalid document is kept too";
}

// "Ana" fits the limit of 5 and "Joaquim", with 7 letters, does not. The facet note in brackets
// stays in the message as it came.
TEST_F(ValidacaoTeste, TheOwnSchemaInTheNFeNamespace) {
  const std::string xsd = SchemaPequeno();
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  EXPECT_EQ(ValidaArquivo("<teste " + ns + "><xNome>Ana</xNome></teste>", xsd, relogio), "");
  const std::string mensagem = ValidaArquivo("<teste " + ns + "><xNome>Joaquim</xNome></teste>", xsd, relogio);
  EXPECT_EQ(mensagem.rfind("Erro de validação do XML:\r\nFalha no campo 'xNome': [facet 'maxLength']", 0), 0u)
      << mensagem;
}

// Three stages fail in turn: finding the schema, reading the document and saving the copy.
TEST_F(ValidacaoTeste, FailuresNameTheirStage) {
  const std::string ausente = pasta / "schemas/nfe_v9.99.xsd";
  const std::string semSchema = ValidaNfe(pasta / "schemas", "nfe_v9.99.xsd", NfeReal(), relogio);
  // The message and the stage's text are joined as they stand.
  EXPECT_EQ(semSchema, kFalha + "Arquivo do schema inexistente- Path do Schema: [" + ausente + "] não encontrado.");

  // The schema exists here, so the unclosed infNFe is what fails. The middle of the message is
  // left unchecked; its start and its end are compared.
  const std::string malFormado = ValidaNfe(TEZMO_SCHEMA_DIR, "nfe_v4.00.xsd", "<NFe><infNFe></NFe>", relogio);
  EXPECT_EQ(malFormado.rfind(kFalha, 0), 0u) << malFormado;
  EXPECT_TRUE(malFormado.ends_with("- Ao validar o XML.")) << malFormado;
  // Neither failure above leaves a copy, unlike a readable document that breaks the schema.
  EXPECT_TRUE(CopiasEmWork().empty());

  // A plain file in the place of the folder makes the saving fail. This case has to come last,
  // because CopiasEmWork can no longer list Work afterwards.
  fs::remove_all(pasta / "Work");
  GravaArquivo(pasta / "Work", "a file where the folder should be");
  const std::string semCopia = ValidaArquivo(
      "<teste xmlns=\"http://www.portalfiscal.inf.br/nfe\"><xNome>Ana</xNome></teste>", SchemaPequeno(), relogio);
  EXPECT_EQ(semCopia.rfind(kFalha, 0), 0u) << semCopia;
  // The expected path stops before the three digits that vary.
  EXPECT_NE(semCopia.find("- Ao salvar o arquivo temporário: [" + pasta.Caminho() + "/Work/20241210101530"),
            std::string::npos)
      << semCopia;
}

TEST_F(ValidacaoTeste, SchemasAreReadFromTheirOwnFolderOnly) {
  fs::create_directories(pasta / "outra");
  // This file really exists, so the relative import below fails because it leaves the schema's
  // folder, not because its target is absent.
  GravaArquivo(pasta / "outra/fora.xsd",
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:fora\"/>");
  for (const std::string importacao :
       {"<xs:import namespace=\"urn:fora\" schemaLocation=\"http://127.0.0.1:9/fora.xsd\"/>",
        "<xs:import namespace=\"urn:fora\" schemaLocation=\"../outra/fora.xsd\"/>"}) {
    const std::string xsd = SchemaPequeno(importacao);
    const std::string mensagem = ValidaArquivo("<teste/>", xsd, relogio);
    // The message names the importing schema, not the file it tried to import.
    EXPECT_TRUE(mensagem.ends_with("- Path do Schema: [" + xsd + "] não encontrado.")) << mensagem;
  }
}

// A document with a DOCTYPE is refused before its declarations are read:
// no entity is expanded or read, and nothing of it is kept.
TEST_F(ValidacaoTeste, ADocumentWithADoctypeIsRefused) {
  // The entity points to a file that exists, so an expansion would have a text to bring in.
  GravaArquivo(pasta / "segredo.txt", "SEGREDO-DO-SERVIDOR");
  const std::string xml = "<!DOCTYPE teste [<!ENTITY s SYSTEM \"file://" + pasta.Caminho() +
                          "/segredo.txt\">]><teste xmlns=\"http://www.portalfiscal.inf.br/nfe\"><xNome>&s;</xNome></teste>";
  const std::string mensagem = ValidaArquivo(xml, SchemaPequeno(), relogio);
  // The whole message is compared, which also rules out the file's text appearing anywhere in it.
  EXPECT_EQ(mensagem, "Erro de validação do XML:\r\n - Verifique os arquivos msxml6.dll e msxml6r.dll\r\n"
                      " - XML com declaração DOCTYPE não é aceito- Ao validar o XML.");
  EXPECT_TRUE(CopiasEmWork().empty());
}
