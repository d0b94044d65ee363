// Whether a certificate may sign documents, by its basic constraints, key
// usage and extended key usage: the signers of the real NF-e of other
// issuers may; certificates made at test time with each kind of use are
// refused with the check that fails, or taken.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "CertificadosTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uBase64.h"
#include "foundation/xml/uUsoCertificado.h"

using namespace tezmo::test;

namespace {

// The DER of a PEM certificate.
std::string DerDoPem(const std::string& pem) {
  // The inner find locates the header and the outer one the end of its line, so the + 1 lands on
  // the first Base64 character. Whatever precedes the header is skipped. The text must hold a PEM
  // certificate.
  const std::size_t inicio = pem.find('\n', pem.find("-----BEGIN CERTIFICATE-----")) + 1;
  std::string base64;
  // Line breaks are dropped here, so the decoder gets one unbroken run of Base64.
  for (std::size_t i = inicio, fim = pem.find("-----END"); i < fim; ++i)
    if (pem[i] != '\n' && pem[i] != '\r') base64 += pem[i];
  return DecodeBase64(base64);
}

// The first X509Certificate of every real document that carries one.
TEST(UsoCertificado, TheSignersOfTheRealDocumentsMaySignDocuments) {
  // Counts the certificates that were really judged, since the loop below passes silently over
  // documents it cannot use.
  int lidos = 0;
  for (const char* pasta : {"/../shared/realdocs", "/../shared/dfe-docs"}) {
    // A missing folder makes the iterator throw, which fails the test.
    for (const auto& arquivo : std::filesystem::directory_iterator(PastaFontes() + pasta)) {
      const std::string xml = LeArquivo(arquivo.path());
      const std::size_t inicio = xml.find("<X509Certificate>");
      if (inicio == std::string::npos) continue;
      std::string base64;
      // 17 is the length of the opening tag, so the copy starts at the first character after it.
      // Blanks are removed because documents may break or indent the Base64.
      for (std::size_t i = inicio + 17, fim = xml.find("</X509Certificate>", inicio); i < fim; ++i)
        if (!std::isspace(static_cast<unsigned char>(xml[i]))) base64 += xml[i];
      const std::string der = DecodeBase64(base64);
      const std::optional<std::string> recusa = RecusaUsoAssinatura(der);
      // A placeholder that is no certificate is said so; a real signer passes.
      if (recusa == "certificado da assinatura ilegível") continue;
      // An empty optional means no objection; when there is one, its text is printed with the path
      // of the document.
      EXPECT_EQ(recusa, std::nullopt) << arquivo.path();
      ++lidos;
    }
  }
  // Without this floor the test would pass with every document skipped as unsigned or as a
  // placeholder.
  EXPECT_GE(lidos, 20);
}

// The expected texts also fix the order of the checks. The authority's certificate lacks a signing
// key usage too, yet is refused for its basic constraints. The first TLS server's fails both key
// usage and extended key usage, and the key usage is what gets reported. Only the second, whose
// digitalSignature passes, is refused for serverAuth.
TEST(UsoCertificado, EachUseIsRefusedByItsCheckOrTaken) {
  PastaTemporaria pasta;
  AutoridadeTeste ac(pasta.Caminho());
  const struct {
    const char* caso;
    const char* extensoes;
    // The whole refusal text, or nullopt when the certificate may sign.
    std::optional<std::string> recusa;
  } casos[] = {
      {"an ICP-Brasil signer's", "", std::nullopt},
      {"nonRepudiation alone", "keyUsage = critical, nonRepudiation\n", std::nullopt},
      {"no key usage nor extended key usage", "basicConstraints = critical, CA:FALSE\n", std::nullopt},
      {"any extended use", "keyUsage = digitalSignature\nextendedKeyUsage = anyExtendedKeyUsage\n", std::nullopt},
      {"a TLS server's", "basicConstraints = CA:FALSE\nkeyUsage = critical, keyEncipherment\nextendedKeyUsage = serverAuth\n",
       "uso da chave do certificado da assinatura (keyUsage) [keyEncipherment] não permite assinar documentos "
       "(exige digitalSignature ou nonRepudiation)"},
      {"a TLS server's that may sign", "keyUsage = critical, digitalSignature, keyEncipherment\nextendedKeyUsage = serverAuth\n",
       "uso estendido do certificado da assinatura (extendedKeyUsage) [serverAuth] não permite assinar documentos "
       "(exige clientAuth ou emailProtection)"},
      {"an authority's", "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n",
       "certificado da assinatura é de autoridade certificadora (basicConstraints CA:TRUE), não de quem assina "
       "documentos"},
      {"a time-stamping service's",
       "keyUsage = critical, digitalSignature, nonRepudiation\nextendedKeyUsage = critical, timeStamping\n",
       "uso estendido do certificado da assinatura (extendedKeyUsage) [timeStamping] não permite assinar "
       "documentos (exige clientAuth ou emailProtection)"},
      {"a code signer's", "keyUsage = digitalSignature\nextendedKeyUsage = codeSigning, OCSPSigning\n",
       "uso estendido do certificado da assinatura (extendedKeyUsage) [codeSigning, OCSPSigning] não permite "
       "assinar documentos (exige clientAuth ou emailProtection)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    OpcoesCertificado opcoes;
    // The holder is the same in every case, so only the extensions can change the verdict.
    opcoes.nome = "EMPRESA X LTDA:12345678000199";
    opcoes.extensoes = caso.extensoes;
    const CertificadoTeste certificado = ac.Emite(opcoes);
    // The issued certificate is read from its PEM file and turned into DER, the form the check
    // takes. Comparing optionals requires both the same presence and the same text.
    EXPECT_EQ(RecusaUsoAssinatura(DerDoPem(LeArquivo(certificado.arquivoCertificado))), caso.recusa);
  }
  // Input that cannot be parsed is refused with a text of its own, the one by which the test of
  // the real documents recognises placeholders.
  EXPECT_EQ(RecusaUsoAssinatura("não é um certificado"), "certificado da assinatura ilegível");
}

}  // namespace
