/*
 * Signs NF-e documents with AssinaXmlNfe and has outside programs judge the result: xmlsec1 checks
 * the signature and xmllint checks the schema. The fixture sets up a temporary folder, a test
 * authority and a company certificate issued by it, which the tests then sign with. Successful
 * cases look at the signature's place, form and digested content; refused ones compare the error
 * text. Several tests also compare the signed text with the input, since signing must leave the
 * rest of the document as it was apart from a few fixed changes such as dropped CR LF pairs.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uBase64.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

const std::string kNsNfe = "http://www.portalfiscal.inf.br/nfe";
const std::string kNsDsig = "http://www.w3.org/2000/09/xmldsig#";

// The name is relative to tests/fixtures under the source folder, so the tests do not depend on
// the directory they are started from.
std::string Fixture(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/" + nome);
}

// Moves on by one character after a match, so overlapping matches count as well: "aa" is found
// twice in "aaa". For the tags searched here, which cannot overlap themselves, this is the plain
// number of occurrences.
size_t Conta(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

// The members depend on one another in the order they are declared: the authority writes into the
// folder, the company certificate is issued by the authority, and the loaded certificate comes
// from that one. C++ initialises them in this order, so they must not be rearranged. GoogleTest
// builds a new fixture for each test, so no files or keys pass from one test to the next.
class AssinaXml : public ::testing::Test {
 protected:
  PastaTemporaria pasta;
  AutoridadeTeste ac{pasta.Caminho()};
  CertificadoTeste emitido = ac.EmiteEmpresa("COMERCIO DE PECAS SAO JOAO LTDA", "12345678000195");
  std::shared_ptr<TCertificado> certificado = Carrega(emitido);

  // Static because it needs nothing from the fixture: it runs while the members are still being
  // initialised, and a test can also load a second certificate with it.
  static std::shared_ptr<TCertificado> Carrega(const CertificadoTeste& c) {
    auto certificado = ValorDoSucesso(Certificado(c.pfx, c.senha));
    return certificado;
  }

  // The independent check: xmlsec1 with the test CA as the only trust. When
  // `digerido` is given, it receives what xmlsec1 digested for the reference.
  ::testing::AssertionResult Verifica(const std::string& assinado, const std::string& elemento,
                                      std::string* digerido = nullptr) {
    // The name is fixed, so each call overwrites the document of the call before. That is enough
    // because a document is checked before the next one is written.
    const std::string arquivo = pasta / "assinado.xml";
    GravaArquivo(arquivo, assinado);
    std::string saida;
    // Without a DTD xmlsec1 does not know which attributes are IDs, so --id-attr names the element
    // whose Id the Reference may point to. The element is written as namespace:name, or as the
    // bare name when the document has no namespace. With 2>&1 the reports of both streams reach
    // `saida`, where the result and the digested data are looked for.
    const int codigo = Executa("xmlsec1 --verify --store-references --trusted-pem '" + ac.ArquivoCertificado() +
                                   "' --id-attr:Id '" + elemento + "' '" + arquivo + "' 2>&1",
                               &saida);
    if (digerido) {
      // The line break that ends the first marker and the one that opens the second belong to the
      // markers, so what is cut out between them is exactly the digested bytes. If either marker
      // is missing, the caller gets an empty text.
      const std::string inicio = "== PreDigest data - start buffer:\n", fim = "\n== PreDigest data - end buffer";
      const size_t de = saida.find(inicio), ate = saida.find(fim);
      *digerido = de == std::string::npos || ate == std::string::npos
                      ? std::string()
                      : saida.substr(de + inicio.size(), ate - de - inicio.size());
    }
    // Asks for the exit code and for the word OK in the output, so a run that ends well without
    // reporting a verified signature does not count.
    if (codigo == 0 && saida.find("OK") != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 said: " << saida;
  }

  ::testing::AssertionResult ValidaSchema(const std::string& documento, const std::string& schema) {
    const std::string arquivo = pasta / "documento.xml";
    GravaArquivo(arquivo, documento);
    std::string saida;
    // With --nonet xmllint fetches nothing from the network, so whatever the schema includes has
    // to be in the local schema folder.
    const int codigo = Executa("xmllint --noout --nonet --schema '" + PastaSchemas() + "/" + schema +
                                   "' '" + arquivo + "'",
                               &saida);
    if (codigo == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint said: " << saida;
  }
};

TEST_F(AssinaXml, NfeEventAndVoidingVerifyAndStillValidate) {
  struct Caso {
    const char* fixture;
    // The name of the element to sign. The same name is later given to xmlsec1 as the one whose Id
    // is referenced.
    const char* tipo;
    const char* schema;
  };
  const Caso casos[] = {
      {"nfe-4.00-sem-assinatura.xml", "infNFe", "nfe_v4.00.xsd"},
      {"evento-cancelamento-sem-assinatura.xml", "infEvento", "envEventoCancNFe_v1.00.xsd"},
      {"inutilizacao-sem-assinatura.xml", "infInut", "inutNFe_v4.00.xsd"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.fixture);
    // ValorDoSucesso takes the signed text out of the result, and both checks below read that same
    // text: one for the cryptography, the other for the place and shape of the signature in the
    // whole document.
    const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, Fixture(caso.fixture), caso.tipo));
    EXPECT_TRUE(Verifica(assinado, kNsNfe + ":" + caso.tipo));
    EXPECT_TRUE(ValidaSchema(assinado, caso.schema));
  }
}

TEST_F(AssinaXml, SignatureHasTheFormSefazExpects) {
  const std::string nfe = Fixture("nfe-4.00-sem-assinatura.xml");
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, nfe, "infNFe"));

  // As text: right after </infNFe>, one line, unprefixed, nothing but the
  // signature changed, accents kept as UTF-8.
  const size_t inicio = assinado.find("</infNFe><Signature xmlns=\"" + kNsDsig + "\"><SignedInfo>");
  ASSERT_NE(inicio, std::string::npos);
  const size_t fim = assinado.find("</Signature>");
  // "</infNFe>" has 9 characters and "</Signature>" has 12, so the piece runs from the "<" of the
  // Signature start tag to the ">" of its end tag.
  const std::string assinatura = assinado.substr(inicio + 9, fim + 12 - inicio - 9);
  EXPECT_EQ(assinatura.find_first_of("\r\n\t "), assinatura.find(' '));  // only in attributes
  for (const char* valor : {"<DigestValue>", "<SignatureValue>", "<X509Certificate>"}) {
    SCOPED_TRACE(valor);
    const size_t de = assinatura.find(valor);
    ASSERT_NE(de, std::string::npos);
    // The search for the closing "<" begins one character after the tag's own "<", which would
    // otherwise be found again and give a wrong length.
    const std::string conteudo =
        assinatura.substr(de + strlen(valor), assinatura.find('<', de + 1) - de - strlen(valor));
    // Rules out empty or token values. The shortest of the three is the digest: 20 bytes of SHA-1
    // make 28 characters of Base64.
    EXPECT_GT(conteudo.size(), 20u);
    EXPECT_EQ(conteudo.find_first_of("\r\n\t "), std::string::npos);
  }
  // Everything up to and including </infNFe> must equal the input byte for byte, so signing may
  // not reformat the document on the way.
  EXPECT_EQ(assinado.substr(0, inicio + 9), nfe.substr(0, nfe.find("</infNFe>") + 9));
  // The fixture's own line break before </NFe> stays (only CR LF pairs go).
  EXPECT_EQ(assinado.substr(fim + 12), "\n</NFe>");
  EXPECT_NE(assinado.find("<xNome>Comércio de Peças São João Ltda</xNome>"), std::string::npos);

  // As a tree: the element order and algorithms, and the company's certificate alone.
  xmlDocPtr doc = xmlReadMemory(assinado.data(), static_cast<int>(assinado.size()), nullptr,
                                "UTF-8", XML_PARSE_NONET);
  ASSERT_TRUE(doc);
  std::vector<std::string> caminho;
  std::string certificadoEscrito, uri;
  std::vector<std::string> algoritmos;
  // A lambda cannot call itself by name, so it gets itself as the first argument. It visits a
  // node, then its children, then its next sibling, which puts the paths in document order. The
  // path of the parent is passed down, so each entry shows the nesting as well as the name.
  auto percorre = [&](auto& self, xmlNodePtr no, const std::string& pai) -> void {
    for (; no; no = no->next) {
      if (no->type != XML_ELEMENT_NODE) continue;
      const std::string nome = pai + "/" + reinterpret_cast<const char*>(no->name);
      EXPECT_STREQ(reinterpret_cast<const char*>(no->ns->href), kNsDsig.c_str());
      caminho.push_back(nome);
      // xmlGetProp returns null when the attribute is absent and otherwise a copy that the caller
      // owns, so the text is taken over into a std::string and the copy is released with xmlFree.
      if (xmlChar* a = xmlGetProp(no, BAD_CAST "Algorithm")) {
        algoritmos.push_back(reinterpret_cast<char*>(a));
        xmlFree(a);
      }
      if (xmlChar* u = xmlGetProp(no, BAD_CAST "URI")) {
        uri = reinterpret_cast<char*>(u);
        xmlFree(u);
      }
      if (nome.ends_with("X509Certificate")) {
        xmlChar* c = xmlNodeGetContent(no);
        certificadoEscrito = reinterpret_cast<char*>(c);
        xmlFree(c);
      }
      self(self, no->children, nome);
    }
  };
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  // The element variants of the child and sibling functions skip text nodes, so line breaks
  // between the tags do not matter here.
  xmlNodePtr infNFe = xmlFirstElementChild(raiz);
  xmlNodePtr signature = xmlNextElementSibling(infNFe);
  ASSERT_TRUE(signature);
  EXPECT_STREQ(reinterpret_cast<const char*>(signature->name), "Signature");
  // Also keeps the walk below inside the signature: it follows next siblings from its starting
  // node, and another element after Signature would be added to the paths.
  EXPECT_EQ(xmlNextElementSibling(signature), nullptr);
  percorre(percorre, signature, "");
  // The tree can go now because paths, algorithms, URI and certificate were copied into strings;
  // `signature` and the other node pointers are invalid from here on.
  xmlFreeDoc(doc);

  // Transform is listed twice because the Reference has two of them. A single X509Certificate
  // shows that no certificate of the issuing authority is sent along.
  const std::vector<std::string> esperado = {
      "/Signature",
      "/Signature/SignedInfo",
      "/Signature/SignedInfo/CanonicalizationMethod",
      "/Signature/SignedInfo/SignatureMethod",
      "/Signature/SignedInfo/Reference",
      "/Signature/SignedInfo/Reference/Transforms",
      "/Signature/SignedInfo/Reference/Transforms/Transform",
      "/Signature/SignedInfo/Reference/Transforms/Transform",
      "/Signature/SignedInfo/Reference/DigestMethod",
      "/Signature/SignedInfo/Reference/DigestValue",
      "/Signature/SignatureValue",
      "/Signature/KeyInfo",
      "/Signature/KeyInfo/X509Data",
      "/Signature/KeyInfo/X509Data/X509Certificate",
  };
  EXPECT_EQ(caminho, esperado);
  // In document order: canonicalisation, signature method, the two transforms and the digest
  // method. The enveloped-signature transform stands before the canonicalisation of the reference,
  // and the check keeps that order.
  EXPECT_EQ(algoritmos, (std::vector<std::string>{
                            "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                            "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                            "http://www.w3.org/2000/09/xmldsig#enveloped-signature",
                            "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                            "http://www.w3.org/2000/09/xmldsig#sha1",
                        }));
  EXPECT_EQ(uri, "#NFe35241212345678000195550010000012341102030408");
  // Compares with the Base64 of the loaded certificate's DER bytes, so the certificate in KeyInfo
  // is the one whose key was meant to sign.
  EXPECT_EQ(certificadoEscrito, EncodeBase64(certificado->CertificadoDer()));
}

TEST_F(AssinaXml, SmallestNfeGetsItsSignatureBetweenTheTwoEndTags) {
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(
      certificado, "<NFe><infNFe Id='NFe1' versao='4.00'><ide/></infNFe></NFe>", "infNFe"));
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with".
  // The input has its attributes in single quotes and the output in double ones.
  EXPECT_EQ(assinado.rfind("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide/></infNFe><Signature ", 0), 0u)
      << assinado;
  EXPECT_NE(assinado.find("<Reference URI=\"#NFe1\">"), std::string::npos);
  // "</Signature></NFe>" has 18 characters, 12 and 6, so nothing may stand between the two end
  // tags or after them.
  EXPECT_EQ(assinado.substr(assinado.size() - 18), "</Signature></NFe>");
  EXPECT_TRUE(Verifica(assinado, "infNFe"));
}

TEST_F(AssinaXml, SignedNfeStillVerifiesInsideTheAuthorisationMessage) {
  const std::string nfe = ValorDoSucesso(AssinaXmlNfe(certificado, Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe"));
  // The wrapper declares only the namespace that the NF-e already has. The canonical form of
  // infNFe takes in the namespaces of its ancestors, so a wrapper with further declarations would
  // change the digest and the signature would no longer verify.
  const std::string lote = "<enviNFe xmlns=\"" + kNsNfe + "\" versao=\"4.00\"><idLote>1</idLote>"
                           "<indSinc>1</indSinc>" + nfe + "</enviNFe>";
  EXPECT_TRUE(ValidaSchema(lote, "enviNFe_v4.00.xsd"));
  EXPECT_TRUE(Verifica(lote, kNsNfe + ":infNFe"));
}

TEST_F(AssinaXml, FailuresGiveAnEmptyResultAndTheirText) {
  // A document that can be signed, used for the certificate cases so that only the certificate can
  // be the cause of the failure.
  const std::string nfe = "<NFe><infNFe Id='NFe1' versao='4.00'><ide/></infNFe></NFe>";
  // A PKCS#12 file the openssl command `comando` writes to `arquivo` with the password "x".
  const auto geraPfx = [&](const std::string& comando, const std::string& arquivo) {
    // The output options are added at the end of `comando`, so its last program must be the
    // `openssl pkcs12 -export` that is to receive them.
    EXPECT_EQ(Executa(comando + " -passout pass:x -out '" + arquivo + "'"), 0);
    auto c = ValorDoSucesso(Certificado(LeArquivo(arquivo), "x"));
    return c;
  };
  // Made with -nokeys, so the file loads as a certificate and the missing key is only noticed on
  // signing.
  const auto semChave = geraPfx("openssl pkcs12 -export -nokeys -in '" + emitido.arquivoCertificado + "'",
                                pasta / "semchave.pfx");
  const std::string chave = pasta / "ec.key", cert = pasta / "ec.crt";
  // Two commands joined by &&: the first writes an elliptic-curve key with its own certificate,
  // and the second packs them only if the first succeeded. The loaded certificate has a private
  // key, but not one for an RSA signature.
  const auto chaveEc = geraPfx("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                               "-subj '/CN=EMPRESA EC' -keyout '" + chave + "' -out '" + cert +
                               "' 2>/dev/null && openssl pkcs12 -export -inkey '" + chave + "' -in '" +
                               cert + "'",
                               pasta / "ec.pfx");
  struct Caso {
    const char* nome;
    std::shared_ptr<TCertificado> certificado;
    std::string xml, tipo, erro;  // the error's start
  };
  // Where the expected text ends early, as in "document not well-formed", only the fixed beginning
  // is pinned and the rest is left to the parser.
  const Caso casos[] = {
      {"no such element", certificado, "<NFe><ide/></NFe>", "infNFe", "Erro ao assinar XML: XML inválido"},
      {"other case only", certificado, "<NFe><INFNFE Id='NFe1'></INFNFE></NFe>", "infNFe",
       "Erro ao assinar XML: XML inválido"},
      {"empty text", certificado, "", "infNFe", "Erro ao assinar XML: XML inválido"},
      {"no Id", certificado, "<NFe><infNFe versao='4.00'><ide/></infNFe></NFe>", "infNFe",
       "Erro ao assinar XML: o elemento infNFe não tem o atributo Id"},
      {"Id that is no name", certificado, "<NFe><infNFe Id='xpointer(/)'><ide/></infNFe></NFe>",
       "infNFe", "Erro ao assinar XML: Id inválido: xpointer(/)"},
      {"Id with a character reference", certificado,
       "<NFe><infNFe Id='NFe&amp;1'><ide/></infNFe></NFe>", "infNFe",
       "Erro ao assinar XML: Id inválido: NFe&1"},
      {"element not well-formed", certificado, "<NFe><infNFe Id='NFe1'><ide></infNFe></NFe>",
       "infNFe", "Erro ao assinar XML: Premature end of data in tag NFe"},
      {"document not well-formed", certificado, "<NFe><infNFe Id='NFe1'/></infNFe><x></NFe>",
       "infNFe", "Erro ao assinar XML: "},
      {"no certificate", nullptr, nfe, "infNFe", "falha ao carregar certificado: "},
      {"certificate without key", semChave, nfe, "infNFe",
       "falha ao carregar certificado: o certificado não tem chave privada"},
      {"key the signature method cannot use", chaveEc, nfe, "infNFe",
       "falha ao carregar certificado: a chave do certificado não é RSA"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string erro = TextoDaFalha(AssinaXmlNfe(caso.certificado, caso.xml, caso.tipo));
    EXPECT_EQ(erro.rfind(caso.erro, 0), 0u) << erro;
    // Requires more than the bare prefix, so a failure whose cause was left empty does not pass
    // where only the prefix is compared.
    EXPECT_GT(erro.size(), std::string("Erro ao assinar XML: ").size()) << erro;
  }
}

TEST_F(AssinaXml, CrLfPairsGoBlanksBeforeTheSignatureStay) {
  // Holds both kinds of line end within xJust: a CR LF pair after "no" and a lone LF after
  // "sistema". Further pairs stand between the tags and after the XML declaration.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<inutNFe xmlns=\"" + kNsNfe + "\" versao=\"4.00\">\r\n"
      "<infInut Id=\"ID35241234567800019555001000001300000001310\">"
      "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano>"
      "<CNPJ>12345678000195</CNPJ><mod>55</mod><serie>1</serie><nNFIni>1300</nNFIni>"
      "<nNFFin>1310</nNFFin><xJust>Falha  no\r\nsistema\nde faturamento</xJust></infInut>\r\n</inutNFe>";
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, xml, "infInut"));
  EXPECT_EQ(assinado.find('\r'), std::string::npos);
  EXPECT_EQ(assinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><inutNFe ", 0), 0u) << assinado;
  // The pair is removed without a blank in its place, so "no" and "sistema" run together, while
  // the lone LF and the two blanks after "Falha" stay.
  EXPECT_NE(assinado.find("<xJust>Falha  nosistema\nde faturamento</xJust>"), std::string::npos);
  // Verifying the output shows that the digest was made over the text without the pairs, the same
  // text that is returned.
  EXPECT_TRUE(Verifica(assinado, kNsNfe + ":infInut"));
}

// The canonical form covers the signed element with what it inherits (the
// namespaces and xml: attributes of its ancestors) and leaves out comments;
// the independent verifier agrees.
TEST_F(AssinaXml, InheritedNamespacesCommentsAndCdataVerify) {
  // Collects what canonicalisation treats in its own way: a namespace and xml:lang inherited from
  // the root, an unused namespace, escaped characters in an attribute, a CR written as a
  // reference, CDATA, a comment and a processing instruction. A signer that digested the element's
  // plain source text would fail here.
  const std::string xml =
      "<?xml version=\"1.0\"?>\r\n<a:lote xmlns:a='urn:a' xmlns='" + kNsNfe + "' xml:lang='pt'>"
      "<!-- antes --><NFe><infNFe Id='NFe9' b='&amp;&lt;' xmlns:z='urn:z'>\r\n"
      "<x z:y='1'>t&#13;<![CDATA[ <q> ]]></x><!-- dentro --><?pi x?></infNFe></NFe>\n</a:lote>";
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, xml, "infNFe"));
  // The comment is left out of the digest but not out of the document.
  EXPECT_NE(assinado.find("<!-- dentro -->"), std::string::npos);
  EXPECT_TRUE(Verifica(assinado, kNsNfe + ":infNFe"));
}

TEST_F(AssinaXml, ExternalEntitiesAreNeverRead) {
  // The file really exists with a known content, so an entity that was expanded would show up in
  // the result.
  GravaArquivo(pasta / "segredo.txt", "conteudo-secreto");
  const std::string xml = "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file://" + (pasta / "segredo.txt") +
                          "\">]><NFe><infNFe Id='NFe1'><ide>&x;</ide></infNFe></NFe>";
  // Keeps the whole result instead of unwrapping it, because the content must appear neither in
  // the signed text nor in the error message.
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(certificado, xml, "infNFe");
  EXPECT_EQ(assinatura.valor.find("conteudo-secreto"), std::string::npos);
  EXPECT_EQ(assinatura.xMotivo.find("conteudo-secreto"), std::string::npos);
}

// Every element of the name is signed, each by a Signature of its own that
// names its own Id and digests that element; a batch whose elements cannot
// all be signed is refused, never returned with an empty Signature.
TEST_F(AssinaXml, EveryElementOfTheNameIsSignedOrTheCallRefused) {
  struct Caso {
    const char* nome;
    std::string xml, tipo;
    // The expected Ids in document order; the signature at position i must refer to ids[i].
    std::vector<std::string> ids;
  };
  const Caso casos[] = {
      {"two NF-e in one batch",
       "<enviNFe xmlns='" + kNsNfe + "' versao='4.00'><idLote>1</idLote><indSinc>0</indSinc>"
       "<NFe><infNFe Id='NFe1' versao='4.00'><ide><nNF>1</nNF></ide></infNFe></NFe>\n"
       "<NFe><infNFe Id='NFe2' versao='4.00'><ide><nNF>2</nNF></ide></infNFe></NFe></enviNFe>",
       "infNFe", {"NFe1", "NFe2"}},
      {"two events in one batch",
       "<envEvento xmlns='" + kNsNfe + "' versao='1.00'><idLote>1</idLote>"
       "<evento versao='1.00'><infEvento Id='ID1'><a>1</a></infEvento></evento>"
       "<evento versao='1.00'><infEvento Id='ID2'><a>2</a></infEvento></evento></envEvento>",
       "infEvento", {"ID1", "ID2"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, caso.xml, caso.tipo));
    EXPECT_EQ(Conta(assinado, "<Signature "), caso.ids.size());
    EXPECT_EQ(Conta(assinado, "<SignatureValue></SignatureValue>") + Conta(assinado, "<SignatureValue/>"), 0u);
    // xmlsec1 checks the first Signature it finds: each is checked with the
    // others taken out, which leaves its own element as it was digested.
    const std::vector<std::string> assinaturas = [&] {
      std::vector<std::string> partes;
      // Each piece runs from a Signature start tag to the first end tag after it, including the 12
      // characters of that end tag. The signatures are not nested, so the first end tag is the
      // right one.
      for (size_t p = assinado.find("<Signature "); p != std::string::npos; p = assinado.find("<Signature ", p + 1))
        partes.push_back(assinado.substr(p, assinado.find("</Signature>", p) + 12 - p));
      return partes;
    }();
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(assinaturas.size(), caso.ids.size());
    for (size_t i = 0; i < caso.ids.size(); ++i) {
      SCOPED_TRACE(caso.ids[i]);
      EXPECT_NE(assinaturas[i].find("<Reference URI=\"#" + caso.ids[i] + "\">"), std::string::npos);
      // Works on a copy and removes the other signatures by their full text. Each names a
      // different Id, so the search cannot hit the one under test.
      std::string so = assinado;
      for (size_t j = 0; j < assinaturas.size(); ++j)
        if (j != i) so.erase(so.find(assinaturas[j]), assinaturas[j].size());
      std::string digerido;
      EXPECT_TRUE(Verifica(so, kNsNfe + ":" + caso.tipo, &digerido));
      // In canonical form the inherited xmlns comes first and the attributes follow, Id before
      // versao. Finding this Id at the start proves that xmlsec1 digested this element and not its
      // neighbour in the batch.
      EXPECT_EQ(digerido.rfind("<" + caso.tipo + " xmlns=\"" + kNsNfe + "\" Id=\"" + caso.ids[i] + "\"", 0), 0u)
          << digerido;
    }
  }

  // One of them without Id (the one SEFAZ put in its answer of a processed
  // event, say): nothing is signed.
  EXPECT_EQ(TextoDaFalha(AssinaXmlNfe(certificado,
                                      "<procEventoNFe><evento><infEvento Id='ID1'/></evento>"
                                      "<retEvento><infEvento><cStat>135</cStat></infEvento></retEvento>"
                                      "</procEventoNFe>",
                                      "infEvento")),
            "Erro ao assinar XML: o elemento infEvento não tem o atributo Id");
}

TEST_F(AssinaXml, LegacyEncryptedCertificateSignsToo) {
  // Issued by the fixture's own authority, so Verifica trusts it as well; what differs is the
  // cipher protecting the PKCS#12 file.
  const auto legado = Carrega(ac.EmiteEmpresa("EMPRESA LEGADA LTDA", "98765432000198", CifraPfx::Legado));
  const std::string assinado =
      ValorDoSucesso(AssinaXmlNfe(legado, Fixture("evento-cancelamento-sem-assinatura.xml"), "infEvento"));
  EXPECT_TRUE(Verifica(assinado, kNsNfe + ":infEvento"));
}

}  // namespace

// Stands after the end of the unnamed namespace, whose names remain visible in this source file,
// so it uses the same fixture class. The document contains @URI@ and @uri@ as ordinary text: they
// must stay, while the Reference still receives #NFe1.
TEST_F(AssinaXml, TextOfTheDocumentThatReadsLikeThePlaceholderStaysAsWritten) {
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(
      certificado,
      "<NFe><infNFe Id='NFe1' versao='4.00'><infAdic><infCpl>Ref. @URI@ e @uri@</infCpl></infAdic>"
      "</infNFe></NFe>",
      "infNFe"));
  EXPECT_NE(assinado.find("<infCpl>Ref. @URI@ e @uri@</infCpl>"), std::string::npos) << assinado;
  EXPECT_NE(assinado.find("<Reference URI=\"#NFe1\">"), std::string::npos);
  EXPECT_TRUE(Verifica(assinado, "infNFe"));
}


// The Reference names the element being signed, and a verifier finds it by
// its Id: when any other element carries the same value where a verifier
// may look for IDs, the signature could cover that element instead, and
// signing is refused. A DTD, which could declare more IDs (or default
// attributes a verifier adds), is refused with the whole DOCTYPE.
TEST_F(AssinaXml, AnIdThatAnotherElementCarriesTooIsRefused) {
  // The clean document: it is placed in a batch with a clashing idLote among the cases, and in the
  // same batch without the clash at the end.
  const std::string nfe = "<NFe xmlns='" + kNsNfe + "'><infNFe Id='NFe1' versao='4.00'><ide/>"
                          "<total><vNF>10.00</vNF></total></infNFe></NFe>";
  struct Caso {
    const char* nome;
    std::string xml, erro;
  };
  // The clash counts before, around, inside and after the signed element, and under the spellings
  // Id, id, ID and xml:id. The message names the other element that carries the value. A DOCTYPE
  // is refused even when it is empty and declares nothing.
  const Caso casos[] = {
      {"the parent", "<NFe xmlns='" + kNsNfe + "' Id='NFe1'><infNFe Id='NFe1' versao='4.00'><ide/></infNFe></NFe>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento NFe"},
      {"the batch number before the NF-e",
       "<enviNFe xmlns='" + kNsNfe + "' versao='4.00'><idLote Id='NFe1'>1</idLote>" + nfe + "</enviNFe>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento idLote"},
      {"a second infNFe", "<NFe xmlns='" + kNsNfe + "'><infNFe Id='NFe1'><ide/></infNFe><infNFe Id='NFe1'/></NFe>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento infNFe"},
      {"an element inside, as xml:id",
       "<NFe xmlns='" + kNsNfe + "'><infNFe Id='NFe1'><ide xml:id='NFe1'/></infNFe></NFe>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento ide"},
      {"an element after, as id",
       "<lote><NFe xmlns='" + kNsNfe + "'><infNFe Id='NFe1'><ide/></infNFe></NFe><x id='NFe1'/></lote>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento x"},
      {"an element after, as ID",
       "<lote><NFe xmlns='" + kNsNfe + "'><infNFe Id='NFe1'><ide/></infNFe></NFe><x ID='NFe1'/></lote>",
       "Erro ao assinar XML: o Id NFe1 se repete no elemento x"},
      {"an ID declared by a DTD",
       "<!DOCTYPE NFe [<!ATTLIST ide c ID #IMPLIED>]><NFe xmlns='" + kNsNfe +
           "'><infNFe Id='NFe1'><ide c='NFe1'/><total><vNF>10.00</vNF></total></infNFe></NFe>",
       "Erro ao assinar XML: XML com declaração DOCTYPE não é aceito"},
      {"a default attribute of a DTD",
       "<!DOCTYPE NFe [<!ATTLIST ide tpAmb CDATA '1'>]><NFe><infNFe Id='NFe1'><ide/></infNFe></NFe>",
       "Erro ao assinar XML: XML com declaração DOCTYPE não é aceito"},
      {"an empty DOCTYPE", "<!DOCTYPE NFe><NFe><infNFe Id='NFe1'><ide/></infNFe></NFe>",
       "Erro ao assinar XML: XML com declaração DOCTYPE não é aceito"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string erro = TextoDaFalha(AssinaXmlNfe(certificado, caso.xml, "infNFe"));
    EXPECT_EQ(erro, caso.erro);
  }

  // The same documents without the clash sign, and the digest is the
  // element's own: what xmlsec1 digested is infNFe, whole.
  std::string digerido;
  const std::string lote = ValorDoSucesso(AssinaXmlNfe(
      certificado, "<enviNFe xmlns='" + kNsNfe + "' versao='4.00'><idLote>1</idLote>" + nfe + "</enviNFe>",
      "infNFe"));
  EXPECT_TRUE(Verifica(lote, kNsNfe + ":infNFe", &digerido));
  // The canonical form differs from the source: the inherited namespace is written on infNFe,
  // quotes become double, and <ide/> becomes <ide></ide>.
  EXPECT_EQ(digerido, "<infNFe xmlns=\"" + kNsNfe + "\" Id=\"NFe1\" versao=\"4.00\"><ide></ide>"
                      "<total><vNF>10.00</vNF></total></infNFe>");
}

// A document holds exactly one Signature per signed element, the one written
// now, where the schema puts it; one already there is replaced, never filled
// or kept, and one inside the element is refused.
TEST_F(AssinaXml, ASignatureAlreadyPresentIsReplaced) {
  // Signed once from the clean fixture, this is the reference for all cases. An RSA signature of
  // this kind has no random part, so later results can be compared with it byte for byte.
  const std::string nfe = Fixture("nfe-4.00-sem-assinatura.xml");
  const std::string uma = ValorDoSucesso(AssinaXmlNfe(certificado, nfe, "infNFe"));
  const std::string assinatura = uma.substr(uma.find("<Signature "), uma.find("</Signature>") + 12 - uma.find("<Signature "));
  const std::string vazia = "<Signature xmlns=\"" + kNsDsig + "\"/>";
  // A Signature with a foreign reference and no algorithms. If the signer filled in an existing
  // element instead of writing its own, the result would differ from the reference.
  const std::string estranha = "<Signature xmlns=\"" + kNsDsig + "\"><SignedInfo><Reference URI=\"#x\">"
                               "<DigestValue/></Reference></SignedInfo><SignatureValue/><KeyInfo/></Signature>";
  // The 9 characters of "</infNFe>" are added, so inserting here puts text directly after the
  // signed element; `inicioInf` is the place directly before it.
  const size_t fimInf = nfe.find("</infNFe>") + 9;
  const size_t inicioInf = nfe.find("<infNFe");
  struct Caso {
    const char* nome;
    std::string xml;
  };
  const Caso casos[] = {
      {"signed again", uma},
      {"an empty one after", nfe.substr(0, fimInf) + vazia + nfe.substr(fimInf)},
      {"a stale one after", nfe.substr(0, fimInf) + assinatura + vazia + nfe.substr(fimInf)},
      {"one before, without CanonicalizationMethod", nfe.substr(0, inicioInf) + estranha + nfe.substr(inicioInf)},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, caso.xml, "infNFe"));
    EXPECT_EQ(Conta(assinado, "<Signature "), 1u);
    // The same key signs the same document to the same bytes.
    EXPECT_EQ(assinado, uma);
    EXPECT_TRUE(ValidaSchema(assinado, "nfe_v4.00.xsd"));
  }

  // A Signature inside the element would be part of what is digested, so it is not silently
  // removed but leads to a refusal.
  EXPECT_EQ(TextoDaFalha(AssinaXmlNfe(certificado, "<NFe><infNFe Id='NFe1'><ide/>" + estranha + "</infNFe></NFe>",
                                      "infNFe")),
            "Erro ao assinar XML: o elemento infNFe já contém um elemento Signature");
}

// An NFC-e carries its supplementary data (the QR code) between infNFe and
// the signature: the signature goes after it, as the schema wants.
TEST_F(AssinaXml, NfceSignatureGoesAfterTheSupplementaryData) {
  const std::string nfce = LeArquivo(PastaFontes() + "/../shared/realdocs/nfce_com_qrcode.xml");
  // Cuts out the NFe element alone, with the 6 characters of its end tag, so that nothing around
  // it in the stored file reaches the signer.
  const std::string cortada = nfce.substr(nfce.find("<NFe"), nfce.find("</NFe>") + 6 - nfce.find("<NFe"));
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, cortada, "infNFe"));
  EXPECT_EQ(Conta(assinado, "<Signature "), 1u);
  // The signature must follow the supplementary data directly, although the Reference still names
  // infNFe, which ends before it.
  EXPECT_NE(assinado.find("</infNFeSupl><Signature xmlns=\"" + kNsDsig + "\">"), std::string::npos);
  // Only the document's own line breaks stand between the signature and the end of NFe.
  const std::string resto = assinado.substr(assinado.find("</Signature>") + 12);
  // The first character that is not a line break must be the "<" of </NFe>; a blank or any other
  // text in between would make the positions differ.
  EXPECT_EQ(resto.find_first_not_of("\n"), resto.find("</NFe>")) << resto;
  EXPECT_TRUE(Verifica(assinado, kNsNfe + ":infNFe"));
  EXPECT_TRUE(ValidaSchema(assinado, "nfe_v4.00.xsd"));
}

// The clean-up after signing works on the document, not on its text: what a
// comment, CDATA section or processing instruction says is never taken for
// the signature, and the blanks of what follows the signature stay inside
// comments and text.
TEST_F(AssinaXml, TextThatReadsLikeTheSignatureIsLeftAlone) {
  // An opening SignatureValue and a closing Signature that do not belong together: a search
  // through the text would take them for parts of the real signature.
  const std::string marcas = "<SignatureValue> x </Signature>";
  const std::string xml = "<NFe xmlns='" + kNsNfe + "'><!-- " + marcas + " --><?pi " + marcas +
                          "?><infNFe Id=\"NFe1\" versao=\"4.00\"><x><![CDATA[" + marcas +
                          "]]></x></infNFe><!-- a>  <b --></NFe>";
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, xml, "infNFe"));
  EXPECT_NE(assinado.find("<infNFe Id=\"NFe1\" versao=\"4.00\">"), std::string::npos) << assinado;
  EXPECT_NE(assinado.find("<!-- " + marcas + " -->"), std::string::npos);
  EXPECT_NE(assinado.find("<![CDATA[" + marcas + "]]>"), std::string::npos);
  // The two blanks between "a>" and "<b" look like space between tags but belong to a comment, so
  // they must both remain.
  EXPECT_NE(assinado.find("</Signature><!-- a>  <b --></NFe>"), std::string::npos) << assinado;
  EXPECT_TRUE(Verifica(assinado, kNsNfe + ":infNFe"));
}

// A document to sign is read as it declares itself or refused: UTF-8 only,
// and no namespace error is mended by the parser behind the signer's back.
TEST_F(AssinaXml, EncodingAndNamespaceErrorsAreRefused) {
  struct Caso {
    const char* nome;
    std::string xml, erro;
  };
  // In the second case the string literal is split after \xE7 because the "a" that follows is a
  // hexadecimal digit and would otherwise be read as part of the escape.
  const Caso casos[] = {
      {"Latin-1 declared over UTF-8",
       "<?xml version='1.0' encoding='ISO-8859-1'?><NFe><infNFe Id='NFe1'><x>Peças</x></infNFe></NFe>",
       "Erro ao assinar XML: o XML a assinar deve estar em UTF-8 (codificação declarada: ISO-8859-1)"},
      {"bytes that are not UTF-8", "<NFe><infNFe Id='NFe1'><x>Pe\xE7" "as</x></infNFe></NFe>",
       "Erro ao assinar XML: Input is not proper UTF-8, indicate encoding !"},
      {"undeclared prefix", "<NFe><infNFe Id='NFe1'><p:x/></infNFe></NFe>",
       "Erro ao assinar XML: namespace inválido no XML: Namespace prefix p on x is not defined"},
      {"one attribute under two prefixes",
       "<NFe xmlns:p='urn:u' xmlns:q='urn:u'><infNFe Id='NFe1'><x p:b='1' q:b='2'/></infNFe></NFe>",
       "Erro ao assinar XML: namespace inválido no XML: Namespaced Attribute b in 'urn:u' redefined"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string erro = TextoDaFalha(AssinaXmlNfe(certificado, caso.xml, "infNFe"));
    // Compares only the beginning, since the parser may add details after its message.
    EXPECT_EQ(erro.substr(0, caso.erro.size()), caso.erro);
  }
  // UTF-8 declared in any letter case signs.
  const std::string assinado = ValorDoSucesso(AssinaXmlNfe(
      certificado, "<?xml version='1.0' encoding='utf-8'?><NFe><infNFe Id='NFe1'><x>Peças</x></infNFe></NFe>",
      "infNFe"));
  // The document has no namespace, so the plain element name is enough for xmlsec1.
  EXPECT_TRUE(Verifica(assinado, "infNFe"));
}
