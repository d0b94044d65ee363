// An emission's NF-e is checked against the official schema of its layout
// once signed and before anything goes to SEFAZ: a document SEFAZ would
// refuse for its form is answered with 9018, naming the request's record
// and field and the rule broken, and nothing is sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CertificadosTeste.h"
#include "EstradaEnvioTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uValidacaoSchema.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/xml/uXmlExterno.h"
#include "server/tipos/envio/uSchemaEmissao.h"

using namespace tezmo::test;

namespace {

// `xml` with the first `de` replaced by `para`.
std::string Troca(std::string xml, const std::string& de, const std::string& para) {
  const std::size_t onde = xml.find(de);
  // A missing `de` fails the test without ending it, since an ASSERT cannot stand in a function
  // that returns a value. The text then comes back unchanged, and the message names what was
  // looked for.
  EXPECT_NE(onde, std::string::npos) << de;
  return onde == std::string::npos ? xml : xml.replace(onde, de.size(), para);
}

// `xml` without the element `<nome ...>...</nome>` that begins at its first `<nome`.
std::string SemElemento(std::string xml, const std::string& nome) {
  // The name is matched as a prefix, so `<det` would also stop at a longer name that begins the
  // same way. The element must be present: with no match, erase gets a position past the end and
  // throws.
  const std::size_t inicio = xml.find("<" + nome);
  const std::string fim = "</" + nome + ">";
  // The closing tag is sought from the opening one on, so an earlier element of the same name
  // cannot be taken for it. In `<a><b>1</b></a>` with `b`, inicio is 3 and the closing tag is at
  // 7, so 7 + 4 - 3 = 8 characters go, exactly `<b>1</b>`.
  return xml.erase(inicio, xml.find(fim, inicio) + fim.size() - inicio);
}

// Gives each test a company certificate issued by a test authority, so that a document can be
// altered first and signed afterwards, as the emission does before its check.
class SchemaEmissao : public ::testing::Test {
 protected:
  SchemaEmissao() : autoridade_(pasta_.Caminho()) {
    const CertificadoTeste emitido = autoridade_.EmiteEmpresa("EMPRESA DE TESTE LTDA", kCnpjEmpresa);
    certificado_ = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
  }
  // Signs the text as it stands, so a test's alteration has to be made before this call. A signing
  // that fails is caught by ValorDoSucesso and not by the schema check under test.
  std::string Assina(const std::string& nfe) {
    return SemDeclaracao(ValorDoSucesso(AssinaXmlNfe(certificado_, nfe, "infNFe")));
  }

  // Declared before autoridade_ because members are built in this order and the authority's
  // constructor is given this folder's path. It is also destroyed after it.
  PastaTemporaria pasta_;
  AutoridadeTeste autoridade_;
  std::shared_ptr<TCertificado> certificado_;
};

TEST_F(SchemaEmissao, EachProblemIsNamedByTheRecordAndFieldOfTheRequestThatFillsIt) {
  struct Caso {
    const char* nome;
    std::string nfe;
    // The start of what follows the schema's name in the reason, not the whole of it; a case may
    // stop in the middle of a value, as `valor [1,` does, and leave the fixture's own digits out.
    std::string esperado;  // "" when valid
  };
  const std::string nfe = Nfe400();
  // Each case breaks one thing in the same valid document. The long name is 60 X's put before the
  // fixture's 58 characters, hence 118. The two removed fields differ in what follows them:
  // without pICMS the schema stumbles on vICMS, yet the answer must name pICMS, while indTot
  // closes its group, so nothing unexpected follows and it is simply absent.
  const std::vector<Caso> casos = {
      {"the fixture", nfe, ""},
      {"an item's quantity", Troca(nfe, "<qCom>10.0000</qCom>", "<qCom>ABC</qCom>"),
       "Registro 3000 (item 1), campo qCom: valor [ABC] fora do formato"},
      {"no item at all", SemElemento(nfe, "det"), "Registro 3000 ausente"},
      {"the issuer's CNPJ", Troca(nfe, "<CNPJ>12345678000195</CNPJ>", "<CNPJ>123</CNPJ>"),
       "Registro 2200, campo CNPJ_CPF: valor [123] fora do formato"},
      {"the addressee's name too long", Troca(nfe, "<xNome>NF-E EMITIDA", "<xNome>" + std::string(60, 'X') + "NF-E EMITIDA"),
       "Registro 2300, campo xNome: valor com 118 caracteres, acima do máximo de 60"},
      {"an item tax's mandatory field", SemElemento(nfe, "pICMS"),
       "Registro 3100 (item 1), campo pICMS: campo vICMS não esperado neste lugar (esperado: pICMS)"},
      {"a mandatory field at the end of its group", SemElemento(nfe, "indTot"),
       "Registro 3000 (item 1), campo indTot: campo obrigatório ausente"},
      {"the total", Troca(nfe, "<vNF>", "<vNF>1,"), "Registro 4000, campo vNF: valor [1,"},
      {"the key's form", Troca(nfe, "Id=\"NFe3524", "Id=\"NF3524"), "Registro 2000, campo Id: valor [NF3524"},
  };
  for (const Caso& caso : casos) {
    const TResultadoOperacao resultado = ConfereSchemaNfe(PastaSchemas(), "4.00", Assina(caso.nfe));
    if (caso.esperado.empty()) {
      EXPECT_TRUE(resultado.sucesso) << caso.nome << ": " << resultado.xMotivo;
      // A valid document leaves the reason empty; a success with a reason is the case where no
      // schema could be used, tested further down.
      EXPECT_EQ(resultado.xMotivo, "") << caso.nome;
      continue;
    }
    EXPECT_FALSE(resultado.sucesso) << caso.nome;
    EXPECT_EQ(resultado.cStat, TCodigoStatus(TCodigoPexo::cpSchemaInvalido)) << caso.nome;
    // rfind with position 0 can match only at the start, so this asks whether the reason begins
    // with the fixed text, the schema file's name and the expected record and field.
    EXPECT_EQ(resultado.xMotivo.rfind(std::string(kTextoSchemaInvalido) + "nfe_v4.00.xsd] - " + caso.esperado, 0), 0u)
        << caso.nome << ": " << resultado.xMotivo;
    // The reason is read by whoever made the request, so neither the validator's English wording
    // nor the XML namespace may show through in it.
    EXPECT_EQ(resultado.xMotivo.find("Element"), std::string::npos) << resultado.xMotivo;
    EXPECT_EQ(resultado.xMotivo.find("portalfiscal"), std::string::npos) << resultado.xMotivo;
  }
}

TEST_F(SchemaEmissao, ALayout310NfeIsCheckedAgainstItsOwnSchema) {
  const std::string nfe = Nfe310();
  const TResultadoOperacao valida = ConfereSchemaNfe(PastaSchemas(), "3.10", Assina(nfe));
  EXPECT_TRUE(valida.sucesso) << valida.xMotivo;
  const std::size_t qCom = nfe.find("<qCom>");
  std::string invalida = nfe;
  // Replaces the quantity whatever the fixture holds: 6 is the length of `<qCom>`, and the count
  // is the distance from there to the closing tag. For `<qCom>12</qCom>` at 0 the closing tag is
  // at 8, and 8 - 0 - 6 = 2 characters are replaced.
  invalida.replace(qCom + 6, nfe.find("</qCom>", qCom) - qCom - 6, "1.2.3");
  const TResultadoOperacao resultado = ConfereSchemaNfe(PastaSchemas(), "3.10", Assina(invalida));
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_NE(resultado.xMotivo.find("nfe_v3.10.xsd] - Registro 3000 (item 1), campo qCom: valor [1.2.3]"),
            std::string::npos)
      << resultado.xMotivo;
}

TEST_F(SchemaEmissao, WithoutASchemaToCheckAgainstTheNfeGoesAsBeforeAndTheLogSaysSo) {
  const std::string invalida = Assina(Troca(Nfe400(), "<qCom>10.0000</qCom>", "<qCom>ABC</qCom>"));
  // No folder configured, and a folder that exists but has no schema for the layout, must behave
  // alike.
  for (const std::string& pasta : {std::string(), pasta_.Caminho()}) {
    const TResultadoOperacao resultado = ConfereSchemaNfe(pasta, "4.00", invalida);
    // The same quantity ABC is refused when the schema is there, so this success shows that the
    // check was skipped and not passed.
    EXPECT_TRUE(resultado.sucesso) << pasta;
    EXPECT_EQ(resultado.xMotivo.rfind("NF-e enviada sem validação de schema: ", 0), 0u) << resultado.xMotivo;
  }
}

TEST(ValidacaoSchema, ASchemaReachesNoFileOutsideItsFolder) {
  PastaTemporaria pasta;
  // This outer schema is well formed and declares `a`, the root validated below. Were the include
  // followed, `<a/>` would be valid, so the refusal can only come from the include not being
  // reached.
  GravaArquivo(pasta.Caminho() + "/fora.xsd",
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>");
  std::filesystem::create_directory(pasta.Caminho() + "/schemas");
  GravaArquivo(pasta.Caminho() + "/schemas/principal.xsd",
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"../fora.xsd\"/>"
               "</xs:schema>");
  TXmlExterno lido = LeXmlExterno("<a/>", TRigorXml::Leitura);
  // The validation gets a bare pointer to the document, which `lido` owns and must keep alive
  // through the call.
  const TValidacaoSchema validacao = ValidaPorSchema(pasta.Caminho() + "/schemas/principal.xsd", lido.documento.get());
  EXPECT_FALSE(validacao.Valido());
}

// The road: the work row of an NF-e whose item quantity is no number ends
// with one line of 9018 in the tick that took it, and SEFAZ hears nothing
// of it (not even the consultation of its key).
TEST(SchemaEmissaoEstrada, AnNfeThatFailsTheSchemaIsAnsweredAndNothingIsSent) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  const auto sequencia = estrada.InsereEnvio(Troca(Nfe400(), "<qCom>10.0000</qCom>", "<qCom>ABC</qCom>"), 0);

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9018");
  const auto linhas = estrada.Linhas();
  // An ASSERT, since the lines below index into the list and would read past its end if no answer
  // had been written; the field count is guarded for the same reason.
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  ASSERT_GT(campos.size(), 8u) << linhas[0];
  EXPECT_EQ(campos[7], "9018") << linhas[0];
  EXPECT_NE(campos[8].find("Registro 3000 (item 1), campo qCom: valor [ABC]"), std::string::npos) << linhas[0];
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
  // The refused document must not be recorded as one that was sent.
  EXPECT_EQ(estrada.Coluna(sequencia, "XML_ENVIADO"), "");
}

}  // namespace
