/*
 * Issues throwaway certificates from a test authority, loads their PFX bytes with Certificado and
 * checks the result, then checks the dictionary that keeps loaded certificates by key.
 * ValorDoSucesso unwraps a load that should work, and TextoDaFalha takes the message of one that
 * should fail. The loading tests compare names, validity, key, chain and PEM or DER output, partly
 * against the openssl command. The dictionary tests go through Certificados() and
 * EmitentePadrao(), state reached by free functions and not held by the fixture, and they count on
 * finding it empty at their start. A last test covers the authority's server certificates.
 */
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/xml/uVorquelCertificado.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// Names directly inside the folder, subfolders included but not entered. The iterator throws when
// the folder does not exist, so a caller expecting an empty set also requires the folder to be
// there.
std::set<std::string> Arquivos(const std::string& pasta) {
  std::set<std::string> nomes;
  for (const auto& entrada : fs::directory_iterator(pasta)) nomes.insert(entrada.path().filename());
  return nomes;
}

// The system's temporary folder is shared with other processes, so a caller should compare two
// snapshots and not expect an empty set.
std::set<std::string> ArquivosAuxTemporarios() {
  std::set<std::string> nomes;
  for (const auto& entrada : fs::directory_iterator(fs::temp_directory_path())) {
    const std::string nome = entrada.path().filename();
    // With position 0 as its limit, rfind can match only at the start, so this is a prefix test:
    // "cert_a" counts, "x_cert_" does not.
    if (nome.rfind("cert_", 0) == 0) nomes.insert(nome);
  }
  return nomes;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folders and authority.
// Members are built in the order declared: pastaAc must stay before ac, whose initializer reads
// its path.
class CertificadoTesteBase : public ::testing::Test {
 protected:
  PastaProgramaTemporaria programa;
  PastaTemporaria pastaAc;
  AutoridadeTeste ac{pastaAc.Caminho()};
};

using CertificadoCarga = CertificadoTesteBase;
using CertificadoDicionario = CertificadoTesteBase;

TEST_F(CertificadoCarga, ReadsEveryPfxProtectionFromMemory) {
  const std::pair<CifraPfx, const char*> cifras[] = {
      {CifraPfx::Atual, "AES-256/PBKDF2"},
      {CifraPfx::Legado, "RC2-40 and 3DES (-legacy)"},
      {CifraPfx::Sha1TripleDes, "PBE-SHA1-3DES"},
  };
  for (const auto& [cifra, nome] : cifras) {
    SCOPED_TRACE(nome);
    const CertificadoTeste emitido =
        ac.EmiteEmpresa("COMERCIO DE PECAS SAO JOAO LTDA", "12345678000195", cifra);
    const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
    ASSERT_TRUE(certificado);
    EXPECT_EQ(certificado->SubjectName(),
              "CN=COMERCIO DE PECAS SAO JOAO LTDA:12345678000195, OU=Certificado PJ A1, "
              "O=ICP-Brasil, C=BR");
    EXPECT_EQ(certificado->IssuerName(), "CN=AC TESTE TEZMO, O=ICP-Brasil, C=BR");
    ASSERT_NE(certificado->ChavePrivada(), nullptr);
    EXPECT_EQ(X509_check_private_key(certificado->CertificadoX509(), certificado->ChavePrivada()), 1);
    // The leaf is not counted in the chain; the one entry is the authority that issued it. A
    // missing chain would give -1, so this also rules out null.
    EXPECT_EQ(sk_X509_num(certificado->Cadeia()), 1);
  }
  // Checked after all three loads, so a file left in Work by one of the protections fails the
  // test.
  EXPECT_TRUE(Arquivos(programa / "Work").empty());
}

TEST_F(CertificadoCarga, ValidityIsGivenInLocalTime) {
  OpcoesCertificado opcoes;
  opcoes.nome = "EMPRESA VALIDADE LTDA:11222333000181";
  opcoes.diasInicio = -10;
  opcoes.diasFim = 20;
  const CertificadoTeste emitido = ac.Emite(opcoes);
  const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
  ASSERT_TRUE(certificado);
  // A mistake of the time zone would be three hours (0.125 day) off.
  EXPECT_NEAR(certificado->ValidFromDate(), Now() - 10, 0.01);
  EXPECT_NEAR(certificado->ValidToDate(), Now() + 20, 0.01);
  EXPECT_TRUE(certificado->Valido(Now()));
  // One day past the end (20) and, below, one day before the start (-10), so both limits are
  // tested from outside.
  EXPECT_FALSE(certificado->Valido(Now() + 21));
  EXPECT_FALSE(certificado->Valido(Now() - 11));
}

TEST_F(CertificadoCarga, RefusedDataGivesNoneAReasonAndNoFile) {
  const CertificadoTeste emitido = ac.EmiteEmpresa("EMPRESA TESTE LTDA", "12345678000195");
  const CertificadoTeste legado =
      ac.EmiteEmpresa("EMPRESA LEGADA LTDA", "98765432000198", CifraPfx::Legado);
  // Taken after both certificates are issued, so that files made by issuing them do not count as
  // left by the loads.
  const auto auxAntes = ArquivosAuxTemporarios();
  struct Caso {
    const char* nome;
    std::string bytes, senha, motivo;
  };
  // Each motivo is the start of the expected message. The wrong password of the legacy case is a
  // near miss, and half of a PFX has a good beginning but must be reported as bad data, not as a
  // bad password.
  const Caso casos[] = {
      {"wrong password", emitido.pfx, "senha-errada-123", "A senha do certificado não confere."},
      {"wrong password, legacy PFX", legado.pfx, "Senha#Teste", "A senha do certificado não confere."},
      {"empty password", emitido.pfx, "", "A senha do certificado não confere."},
      {"empty bytes", "", emitido.senha, "Certificado vazio: nenhum dado PFX informado."},
      {"not a PFX", "-----BEGIN CERTIFICATE-----\nMIIB\n", emitido.senha,
       "Os dados do certificado não são um arquivo PFX válido"},
      {"truncated PFX", emitido.pfx.substr(0, emitido.pfx.size() / 2), emitido.senha,
       "Os dados do certificado não são um arquivo PFX válido"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string erro = TextoDaFalha(Certificado(caso.bytes, caso.senha));
    // Only the beginning is compared, since a message may go on with details after the reason.
    EXPECT_EQ(erro.rfind(caso.motivo, 0), 0u) << erro;
    // The message must not reveal the password. An empty one is skipped because find("") matches
    // at position 0 in any text, which would fail the check every time.
    if (!caso.senha.empty()) {
      EXPECT_EQ(erro.find(caso.senha), std::string::npos);
    }
  }
  EXPECT_TRUE(Arquivos(programa / "Work").empty());
  EXPECT_EQ(ArquivosAuxTemporarios(), auxAntes);
}

// An empty password is tried like any other: it opens a PFX made with one, while the refusal test
// shows it failing on a protected PFX.
TEST_F(CertificadoCarga, PfxWithAnEmptyPasswordLoadsWithIt) {
  OpcoesCertificado opcoes;
  opcoes.nome = "EMPRESA SEM SENHA LTDA:11222333000181";
  opcoes.senha = "";
  const CertificadoTeste emitido = ac.Emite(opcoes);
  EXPECT_TRUE(ValorDoSucesso(Certificado(emitido.pfx, "")));
  EXPECT_EQ(TextoDaFalha(Certificado(emitido.pfx, "x")), "A senha do certificado não confere.");
}

TEST_F(CertificadoCarga, TlsCredentialsInMemoryMatchTheCertificate) {
  const CertificadoTeste emitido = ac.EmiteEmpresa("EMPRESA TLS LTDA", "12345678000195");
  const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
  ASSERT_TRUE(certificado);

  const std::string pemCertificado = certificado->CertificadoPem();
  // The BIO reads straight from the string without copying it, so pemCertificado must live until
  // BIO_free.
  BIO* bio = BIO_new_mem_buf(pemCertificado.data(), static_cast<int>(pemCertificado.size()));
  // Each read goes on where the last one stopped, so these two lines fix the order of the PEM: the
  // leaf first, then its authority.
  X509* folha = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  X509* autoridade = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_TRUE(folha && autoridade);
  EXPECT_EQ(X509_cmp(folha, certificado->CertificadoX509()), 0);

  const std::string pemChave = certificado->ChavePrivadaPem();
  bio = BIO_new_mem_buf(pemChave.data(), static_cast<int>(pemChave.size()));
  EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_TRUE(chave);
  EXPECT_EQ(X509_check_private_key(folha, chave), 1);
  EVP_PKEY_free(chave);
  X509_free(folha);
  X509_free(autoridade);

  // The DER form is the certificate the CA issued.
  std::string der;
  ASSERT_EQ(Executa("openssl x509 -in '" + emitido.arquivoCertificado + "' -outform DER -out '" +
                    (pastaAc / "folha.der") + "'"), 0);
  EXPECT_EQ(certificado->CertificadoDer(), LeArquivo(pastaAc / "folha.der"));
  std::string saida;
  GravaArquivo(pastaAc / "cadeia.pem", pemCertificado);
  // openssl verify takes the first certificate of the file as the one to check, so this too
  // depends on the leaf being first.
  EXPECT_EQ(Executa("openssl verify -CAfile '" + ac.ArquivoCertificado() + "' '" +
                    (pastaAc / "cadeia.pem") + "'", &saida), 0) << saida;
}

TEST_F(CertificadoDicionario, KeysAreExactAndTheFirstOfTwoStays) {
  // Both certificates carry the same number under different company names; being separate objects,
  // they show by pointer which one the dictionary kept.
  const auto primeiro =
      ValorDoSucesso(Certificado(ac.EmiteEmpresa("EMPRESA UM LTDA", "12345678000195").pfx, "Senha#Teste1"));
  const auto segundo =
      ValorDoSucesso(Certificado(ac.EmiteEmpresa("EMPRESA DOIS LTDA", "12345678000195").pfx, "Senha#Teste1"));
  ASSERT_TRUE(primeiro && segundo);

  AdicionaCertificado("12345678000195@01@1", primeiro);
  AdicionaCertificado("12345678000195@02@1", nullptr);  // none: nothing happens
  EXPECT_EQ(Certificados().size(), 1u);
  try {
    AdicionaCertificado("12345678000195@01@1", segundo);
    // Reached only if nothing was thrown; without it an accepted duplicate would pass this block
    // unnoticed.
    ADD_FAILURE() << "a duplicate was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_EQ(BuscaCertificado("12345678000195@01@1"), primeiro);

  // Near misses of the stored key: a lost leading zero, a space at either end, the key given with
  // a null certificate, and the number alone. None may match, so keys are neither trimmed nor
  // normalized.
  const std::pair<const char*, bool> buscas[] = {
      {"12345678000195@01@1", true},  {"12345678000195@1@1", false},
      {"12345678000195@01@1 ", false}, {" 12345678000195@01@1", false},
      {"12345678000195@02@1", false}, {"12345678000195", false},
  };
  for (const auto& [chave, achado] : buscas) {
    SCOPED_TRACE(chave);
    EXPECT_EQ(BuscaCertificado(chave) != nullptr, achado);
  }
}

TEST_F(CertificadoDicionario, EmptyKeyLooksUpTheDefaultIssuer) {
  const auto certificado =
      ValorDoSucesso(Certificado(ac.EmiteEmpresa("EMPRESA UM LTDA", "12345678000195").pfx, "Senha#Teste1"));
  AdicionaCertificado("12345678000195@01@1", certificado);
  // With no default issuer set, the empty key finds nothing, even though the dictionary holds
  // exactly one certificate.
  EXPECT_EQ(BuscaCertificado(""), nullptr);
  EmitentePadrao() = "12345678000195@01@1";
  EXPECT_EQ(BuscaCertificado(""), certificado);
}

// Valid for 365 days that ended 35 days ago. Storing and finding do not look at the dates, so a
// caller has to ask Valido itself.
TEST_F(CertificadoDicionario, ExpiredCertificateIsStoredAndFoundButNotValid) {
  OpcoesCertificado opcoes;
  opcoes.nome = "EMPRESA VENCIDA LTDA:11222333000181";
  opcoes.diasInicio = -400;
  opcoes.diasFim = -35;
  const auto vencido = ValorDoSucesso(Certificado(ac.Emite(opcoes).pfx, opcoes.senha));
  ASSERT_TRUE(vencido);
  EXPECT_FALSE(vencido->Valido(Now()));
  AdicionaCertificado("11222333000181@01@1", vencido);
  EXPECT_EQ(BuscaCertificado("11222333000181@01@1"), vencido);
}

TEST_F(CertificadoDicionario, AHolderKeepsItsCertificateAfterTheDictionaryIsEmptied) {
  AdicionaCertificado("12345678000195@01@1",
                      ValorDoSucesso(Certificado(ac.EmiteEmpresa("EMPRESA UM LTDA", "12345678000195").pfx,
                                                 "Senha#Teste1")));
  const auto emUso = BuscaCertificado("12345678000195@01@1");
  // Drops the dictionary's own hold. The lookup after it proves the entry is gone, so emUso alone
  // keeps the certificate alive when its name is read.
  Certificados().clear();
  EXPECT_EQ(BuscaCertificado("12345678000195@01@1"), nullptr);
  ASSERT_TRUE(emUso);
  EXPECT_NE(emUso->SubjectName().find("EMPRESA UM LTDA"), std::string::npos);
}

}  // namespace

namespace {

// The TLS stand-ins of later tests need a server certificate for loopback.
TEST(CertificadosTeste, ServerCertificateIsGoodForLoopback) {
  PastaTemporaria pasta;
  AutoridadeTeste ac(pasta.Caminho());
  OpcoesCertificado opcoes;
  opcoes.nome = "127.0.0.1";
  opcoes.servidor = true;
  const CertificadoTeste servidor = ac.Emite(opcoes);
  std::string saida;
  EXPECT_EQ(Executa("openssl verify -CAfile '" + ac.ArquivoCertificado() +
                    "' -purpose sslserver -verify_ip 127.0.0.1 '" + servidor.arquivoCertificado + "'",
                    &saida), 0) << saida;
  // Same certificate and authority as above with only the address changed, so the refusal comes
  // from the address.
  EXPECT_NE(Executa("openssl verify -CAfile '" + ac.ArquivoCertificado() +
                    "' -verify_ip 10.0.0.1 '" + servidor.arquivoCertificado + "'"), 0);
}

}  // namespace
