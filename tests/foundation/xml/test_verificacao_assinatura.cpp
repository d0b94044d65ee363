// The verification of an element's XML-DSig signature against xmlsec1, the
// independent verifier: on the real documents of other issuers (as they
// stand and without the blanks between their tags), on signatures of each
// form it takes, made by xmlsec1 itself, and on our own signer's signature
// altered in one place.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uBase64.h"
#include "foundation/xml/uVerificacaoAssinatura.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

// The folder stands beside the source tree, not inside it.
const std::string kPastaReais = PastaFontes() + "/../shared/realdocs";

// Replaces the first `de` of `texto` with `para`; the test fails when there is none.
std::string Troca(std::string texto, const std::string& de, const std::string& para) {
  const std::size_t onde = texto.find(de);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
  // the text goes back unchanged. The test on the next line is needed because replace throws when
  // given npos.
  EXPECT_NE(onde, std::string::npos) << de;
  if (onde != std::string::npos) texto.replace(onde, de.size(), para);
  return texto;
}

// Searches depth first in document order: each element is tested before its children, and its
// children before its next sibling. The name is compared without its prefix or namespace. Returns
// null when the list is empty or holds no match.
const xmlNode* PrimeiroInfNFe(const xmlNode* no) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(no->name, BAD_CAST "infNFe")) return no;
    if (const xmlNode* achado = PrimeiroInfNFe(no->children)) return achado;
  }
  return nullptr;
}

// Our verdict on the first infNFe of the text and the first Signature beside it.
TVerificacaoAssinatura Verifica(const std::string& texto) {
  // This object owns the tree, and the node pointers below only point into it, so it must live
  // until the verification has returned.
  TXmlExterno lido = LeXmlExterno(texto, TRigorXml::Leitura);
  if (!lido.documento) {
    // The returned Forma is only a filler: the recorded failure fails the test even in a case that
    // expects Forma.
    ADD_FAILURE() << lido.mensagem;
    return {TFalhaAssinatura::Forma, "", "", "", {}};
  }
  const xmlNode* infNFe = PrimeiroInfNFe(xmlDocGetRootElement(lido.documento.get()));
  if (!infNFe) {
    ADD_FAILURE() << "sem infNFe";
    return {TFalhaAssinatura::Forma, "", "", "", {}};
  }
  // Only the siblings after infNFe are searched, passing over texts and other elements. With no
  // Signature among them the pointer ends null and is handed on as it is; the verifier answers
  // that with "assinatura ausente", which a case further down relies on.
  const xmlNode* assinatura = infNFe->next;
  while (assinatura && !(assinatura->type == XML_ELEMENT_NODE && xmlStrEqual(assinatura->name, BAD_CAST "Signature")))
    assinatura = assinatura->next;
  return VerificaAssinaturaXml(lido.documento.get(), infNFe, assinatura);
}

// A new fixture object is built for each test, so the tests do not share the files they write in
// the folder.
class VerificacaoAssinatura : public ::testing::Test {
 protected:
  PastaTemporaria pasta;

  // xmlsec1's verdict, with the certificate of the signature and no trust
  // asked of it, as ours.
  bool Xmlsec1Verifica(const std::string& texto) {
    // The same file is overwritten at each call, so a verdict belongs to the text just given.
    const std::string arquivo = pasta / "verificar.xml";
    GravaArquivo(arquivo, texto);
    std::string saida;
    // Without a DTD nothing tells xmlsec1 that Id is an identifier, so the option names it;
    // otherwise the reference "#NFe..." could not be resolved. Only exit status 0 counts as
    // verified: a document with no signature or one it cannot process gives false, like a wrong
    // signature.
    return Executa("xmlsec1 --verify --insecure --enabled-key-data x509 --id-attr:Id "
                   "http://www.portalfiscal.inf.br/nfe:infNFe '" + arquivo + "' 2>&1",
                   &saida) == 0;
  }

  // The text without its blanks between tags, as xmllint writes it.
  std::string SemBrancos(const std::string& arquivo) {
    std::string saida;
    // Error output is discarded so that only the document reaches the returned text. The blanks
    // matter because canonicalization keeps the text between tags, and so they enter the digest.
    EXPECT_EQ(Executa("xmllint --noblanks '" + arquivo + "' 2>/dev/null", &saida), 0) << arquivo;
    return saida;
  }
};

// Each signed document is judged twice by both verifiers, and the two must agree each time,
// whether the answer is yes or no. The names that verify are then compared with a fixed list, so
// that agreeing on a wrong answer for a known document does not pass.
TEST_F(VerificacaoAssinatura, RealDocumentsVerifyExactlyWhenXmlsec1SaysSoAsTheyStandAndWithoutBlanks) {
  std::set<std::string> validos;
  int assinados = 0;
  for (const auto& entrada : std::filesystem::directory_iterator(kPastaReais)) {
    if (entrada.path().extension() != ".xml") continue;
    const std::string texto = LeArquivo(entrada.path());
    // A plain text search picks the candidates. It finds only signatures written without a
    // namespace prefix.
    if (texto.find("infNFe") == std::string::npos || texto.find("<Signature") == std::string::npos) continue;
    ++assinados;
    const std::string nome = entrada.path().filename();
    for (const bool semBrancos : {false, true}) {
      SCOPED_TRACE(nome + (semBrancos ? " without blanks" : " as it stands"));
      const std::string forma = semBrancos ? SemBrancos(entrada.path()) : texto;
      const TVerificacaoAssinatura nossa = Verifica(forma);
      EXPECT_EQ(nossa.Valida(), Xmlsec1Verifica(forma)) << nossa.motivo;
      // A document that verifies with its blanks enters under a longer name, such as "NFCeHom2.xml
      // as it stands". The expected set has no such name, so it also states that none verifies in
      // that form.
      if (nossa.Valida()) validos.insert(nome + (semBrancos ? "" : " as it stands"));
    }
  }
  // Guards against an almost empty folder, where the loop would have compared next to nothing.
  EXPECT_GT(assinados, 20);
  // The genuine ones were signed without blanks and indented afterwards;
  // the others had values changed after signing.
  EXPECT_EQ(validos, (std::set<std::string>{"2017protocoled.xml", "NFCeHom2.xml", "NFCeProd2.xml",
                                            "cancelada_55_new.xml", "nfce_com_qrcode.xml",
                                            "nfe_layout4_com_prot.xml"}));
}

// Signatures xmlsec1 makes from a template, in each form the verifier takes:
// our verdict and xmlsec1's, before and after one value of infNFe changes.
TEST_F(VerificacaoAssinatura, EachFormTheSignatureNamesIsVerifiedAsXmlsec1SignsIt) {
  AutoridadeTeste ac(pasta.Caminho());
  const CertificadoTeste emitido = ac.EmiteEmpresa("FORNECEDOR DE TESTE LTDA", "11222333000181");
  const std::string c14n10 = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  const std::string c14n11 = "http://www.w3.org/2006/12/xml-c14n11";
  const std::string exclusiva = "http://www.w3.org/2001/10/xml-exc-c14n#";
  const std::string rsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
  const std::string rsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
  const std::string sha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
  const std::string sha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
  // Builds the whole element rather than just the address, because the exclusive form may carry an
  // InclusiveNamespaces child.
  const auto metodo = [](const std::string& algoritmo, const std::string& dentro = "") {
    return "<CanonicalizationMethod Algorithm=\"" + algoritmo + "\">" + dentro + "</CanonicalizationMethod>";
  };
  struct Caso {
    const char* nome;
    std::string canonizacao;  // the CanonicalizationMethod element
    // Three algorithm addresses: of SignatureMethod, of the second Transform and of DigestMethod.
    // The field metodo is not the function of that name above, which builds the
    // CanonicalizationMethod.
    std::string metodo, transformacao, resumo;
    std::string dentroDoSignedInfo;  // after SignatureMethod
  };
  const Caso casos[] = {
      {"SEFAZ's form", metodo(c14n10), rsaSha1, c14n10, sha1, ""},
      {"SHA-256", metodo(c14n10), rsaSha256, c14n10, sha256, ""},
      {"Canonical XML 1.1", metodo(c14n11), rsaSha256, c14n11, sha1, ""},
      // The ancestor's unused prefix y is written by the inclusive forms only.
      {"exclusive", metodo(exclusiva), rsaSha256, exclusiva, sha256, ""},
      {"exclusive keeping y",
       metodo(exclusiva, "<InclusiveNamespaces xmlns=\"http://www.w3.org/2001/10/xml-exc-c14n#\" "
                         "PrefixList=\"y #default\"/>"),
       rsaSha1, exclusiva, sha1, ""},
      // A comment of SignedInfo counts with comments; the reference's never does.
      {"with comments", metodo(c14n10 + "#WithComments"), rsaSha1, c14n10 + "#WithComments", sha1,
       "<!-- conferido -->"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The empty DigestValue, SignatureValue and X509Data are the places xmlsec1 fills when
    // signing. The prefix y on the root, x on emit and the comment in ide are there because the
    // canonical forms treat them differently: a verifier that got one wrong would compute another
    // digest.
    const std::string modelo =
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:y=\"urn:y\" versao=\"4.00\"><NFe>"
        "<infNFe Id=\"NFe35240111222333000181550010000000011000000019\" versao=\"4.00\"><ide><!-- nota -->"
        "<cUF>35</cUF></ide><emit xmlns:x=\"urn:x\"><x:fone>1133334444</x:fone></emit></infNFe>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>" + caso.canonizacao +
        "<SignatureMethod Algorithm=\"" + caso.metodo + "\"/>" + caso.dentroDoSignedInfo +
        "<Reference URI=\"#NFe35240111222333000181550010000000011000000019\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<Transform Algorithm=\"" + caso.transformacao + "\"/></Transforms>"
        "<DigestMethod Algorithm=\"" + caso.resumo + "\"/><DigestValue/></Reference></SignedInfo>"
        "<SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature></NFe></nfeProc>";
    GravaArquivo(pasta / "modelo.xml", modelo);
    std::string saida;
    // The key is given together with its certificate, separated by a comma, so that the
    // certificate can be written into X509Data, where both verifiers look for it.
    ASSERT_EQ(Executa("xmlsec1 --sign --privkey-pem '" + emitido.arquivoChave + "," + emitido.arquivoCertificado +
                          "' --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe --output '" +
                          (pasta / "assinado.xml") + "' '" + (pasta / "modelo.xml") + "' 2>&1",
                      &saida),
              0)
        << saida;
    const std::string assinado = LeArquivo(pasta / "assinado.xml");
    const TVerificacaoAssinatura nossa = Verifica(assinado);
    EXPECT_TRUE(nossa.Valida()) << nossa.motivo << "\n" << assinado;
    EXPECT_TRUE(Xmlsec1Verifica(assinado));

    // Only infNFe changes and SignedInfo stays as signed, so the signature value still holds and
    // the digest is the one check that can fail.
    const std::string alterado = Troca(assinado, "<cUF>35</cUF>", "<cUF>36</cUF>");
    EXPECT_EQ(Verifica(alterado).falha, TFalhaAssinatura::Resumo);
    EXPECT_FALSE(Xmlsec1Verifica(alterado));
  }
}

// The members are built in the order they are declared, after the base's folder: the authority
// needs the folder, the certificate needs the authority and the signed text needs the certificate.
// Reordering them would use one before it exists.
class AssinaturaPropria : public VerificacaoAssinatura {
 protected:
  AutoridadeTeste ac{pasta.Caminho()};
  CertificadoTeste emitido = ac.EmiteEmpresa("COMERCIO DE PECAS SAO JOAO LTDA", "12345678000195");
  std::string assinado = Assina(emitido);

  // Static because it uses nothing of the fixture: it serves the initializer above and also signs
  // for a second company within a test.
  static std::string Assina(const CertificadoTeste& c) {
    const auto certificado = ValorDoSucesso(Certificado(c.pfx, c.senha));
    return ValorDoSucesso(
        AssinaXmlNfe(certificado, LeArquivo(PastaFontes() + "/tests/fixtures/nfe-4.00-sem-assinatura.xml"), "infNFe"));
  }

  // Returns what lies between the first `inicio` and the next `fim` after it, without the marks.
  // Both must occur in the text.
  static std::string Entre(const std::string& texto, const std::string& inicio, const std::string& fim) {
    const std::size_t de = texto.find(inicio) + inicio.size();
    return texto.substr(de, texto.find(fim, de) - de);
  }
};

TEST_F(AssinaturaPropria, OneChangeAnywhereFailsTheCheckThatCoversIt) {
  // The unaltered text must pass both verifiers first; otherwise the refusals below would prove
  // nothing about the changes.
  ASSERT_TRUE(Verifica(assinado).Valida()) << Verifica(assinado).motivo;
  ASSERT_TRUE(Xmlsec1Verifica(assinado));

  const std::string valor = Entre(assinado, "<SignatureValue>", "</SignatureValue>");
  const std::string resumo = Entre(assinado, "<DigestValue>", "</DigestValue>");
  const std::string certificado = Entre(assinado, "<X509Certificate>", "</X509Certificate>");
  // A certificate from the same authority for another key, so the case that swaps it in differs
  // from the original by its holder and key, not by its issuer.
  const std::string outro = Entre(Assina(ac.EmiteEmpresa("OUTRA EMPRESA LTDA", "99888777000166")),
                                  "<X509Certificate>", "</X509Certificate>");
  struct Caso {
    const char* nome;
    std::string de, para;
    TFalhaAssinatura falha;
    // Looked for inside the message, so a case may give only its beginning.
    const char* motivo;
  };
  // Some changes break more than one check, and the expected failure tells which is reported. A
  // new digest also alters SignedInfo, yet Resumo is expected, not Valor; a changed URI likewise
  // gives Referencia. The signature value has its eighth character replaced by A, or by B if it
  // was A already, so it always differs. The reference gains a 9 after "#NFe", which turns
  // NFe3524... into NFe93524...
  const Caso casos[] = {
      {"a value of infNFe", "<vNF>", "<vNF>1", TFalhaAssinatura::Resumo,
       "o resumo do infNFe não confere com o DigestValue da assinatura"},
      {"the digest", resumo, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=", TFalhaAssinatura::Resumo, "o resumo do infNFe"},
      {"the signature value", valor.substr(0, 8), valor.substr(0, 7) + (valor[7] == 'A' ? "B" : "A"),
       TFalhaAssinatura::Valor, "o valor da assinatura (SignatureValue) não confere"},
      {"the method, not signed again", "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
       "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", TFalhaAssinatura::Valor,
       "o valor da assinatura"},
      {"another company's certificate", certificado, outro, TFalhaAssinatura::Valor, "o valor da assinatura"},
      {"no certificate", "<X509Data><X509Certificate>" + certificado + "</X509Certificate></X509Data>", "",
       TFalhaAssinatura::Certificado, "a assinatura não traz o certificado"},
      {"a reference to another Id", "URI=\"#NFe", "URI=\"#NFe9", TFalhaAssinatura::Referencia,
       "a referência da assinatura [#NFe935241212345678000195550010000012341102030408] não é o Id do infNFe"},
      {"a transform it does not take",
       "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>",
       "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><XPath>1</XPath></Transform>",
       TFalhaAssinatura::Forma, "transformação não aceita: [http://www.w3.org/TR/1999/REC-xpath-19991116]"},
      {"a digest method it does not take", "xmldsig#sha1", "xmldsig-more#md5", TFalhaAssinatura::Forma,
       "método de resumo não aceito"},
      {"a second reference", "</Reference>", "</Reference><Reference URI=\"\"><DigestMethod "
       "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>",
       TFalhaAssinatura::Forma, "a assinatura tem mais de uma referência"},
      {"no signature", assinado.substr(assinado.find("<Signature"), assinado.find("</Signature>") + 12 -
                                                                       assinado.find("<Signature")),
       "", TFalhaAssinatura::Forma, "assinatura ausente"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Every case starts again from the intact signed text, so the changes never add up.
    const std::string alterado = Troca(assinado, caso.de, caso.para);
    const TVerificacaoAssinatura nossa = Verifica(alterado);
    EXPECT_EQ(nossa.falha, caso.falha) << nossa.motivo;
    EXPECT_NE(nossa.motivo.find(caso.motivo), std::string::npos) << nossa.motivo;
    EXPECT_FALSE(Xmlsec1Verifica(alterado));
  }
}

// The digest covers the element the caller reads: a forged infNFe with the
// signed one's Id, put where the reader looks first, is not covered by the
// genuine one standing further on.
// The certificate whose key verified is the signer's, wherever KeyInfo holds
// it; the others are given apart, as candidates for its chain.
TEST_F(AssinaturaPropria, TheSignersCertificateIsTheOneWhoseKeyVerifiedAndTheOthersComeApart) {
  const std::string certificado = Entre(assinado, "<X509Certificate>", "</X509Certificate>");
  const std::string outro = Entre(Assina(ac.EmiteEmpresa("OUTRA EMPRESA LTDA", "99888777000166")),
                                  "<X509Certificate>", "</X509Certificate>");
  std::string comOutro = assinado;
  // The 17 characters of the opening tag are replaced by the other company's complete element and
  // a new opening tag, which leaves the signer's certificate in second place. KeyInfo is outside
  // both SignedInfo and infNFe, so the signature still verifies.
  comOutro.replace(comOutro.find("<X509Certificate>"), 17,
                   "<X509Certificate>" + outro + "</X509Certificate><X509Certificate>");
  const TVerificacaoAssinatura verificacao = Verifica(comOutro);
  ASSERT_TRUE(verificacao.Valida()) << verificacao.motivo;
  EXPECT_EQ(verificacao.certificado, DecodeBase64(certificado));
  // Exactly one entry is expected: the signer's own certificate must not be repeated among the
  // others.
  EXPECT_EQ(verificacao.outrosCertificados, std::vector<std::string>{DecodeBase64(outro)});
}

TEST_F(AssinaturaPropria, AForgedElementWithTheSignedOnesIdIsNotCovered) {
  // The 9 is the length of the closing tag, which belongs to the copy.
  const std::size_t inicio = assinado.find("<infNFe"), fim = assinado.find("</infNFe>") + 9;
  std::string forjado = assinado.substr(inicio, fim - inicio);
  forjado = Troca(forjado, "<vNF>", "<vNF>9");
  // The first NFe joins the forged infNFe to the genuine Signature; the second holds the signed
  // text from its infNFe to the end. Both elements carry the same Id.
  const std::string documento = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe>" + forjado +
                                assinado.substr(assinado.find("<Signature"), assinado.find("</Signature>") + 12 -
                                                                                 assinado.find("<Signature")) +
                                "</NFe><NFe>" + assinado.substr(assinado.find("<infNFe")) + "</nfeProc>";
  // Verifica hands over the first infNFe, the forged one. A verifier that looked the Id up in the
  // whole document could digest the genuine element instead and accept; the digest failure shows
  // that the element handed over is the one digested.
  EXPECT_EQ(Verifica(documento).falha, TFalhaAssinatura::Resumo);
}

}  // namespace
