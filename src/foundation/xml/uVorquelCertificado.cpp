/*
 * Reads companies' PFX files into TCertificado objects and keeps them by company key. Certificado
 * loads the OpenSSL providers, checks the password, parses the PFX and hands the resulting objects
 * to a TCertificado, which frees them when its last shared_ptr goes. It stores nothing itself:
 * AdicionaCertificado puts the certificate in the dictionary and BuscaCertificado finds it there.
 * That dictionary and the default issuer live in the TEstadoCertificados of the current
 * TContextoPrograma, so both calls must run under the same context to see the same certificates.
 */
#include "foundation/xml/uVorquelCertificado.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "foundation/texto/uContextoPrograma.h"

namespace {

// Looks the context up on every call, so a reference obtained through the accessors belongs to the
// context that was current at that moment.
TEstadoCertificados& Estado() { return TContextoPrograma::Atual().Parte<TEstadoCertificados>(); }

}  // namespace

std::unordered_map<std::string, std::shared_ptr<TCertificado>>& Certificados() { return Estado().certificados; }
std::vector<std::string>& lstCNPJ() { return Estado().cnpjs; }
std::string& EmitentePadrao() { return Estado().emitentePadrao; }
std::string& UfPadrao() { return Estado().ufPadrao; }

namespace {

// Company PFX files often protect their contents with RC2 or 3DES, which
// OpenSSL 3 keeps in its "legacy" provider. Loading any provider explicitly
// stops the implicit "default" one, so both are loaded, once per process,
// before the first certificate.
void CarregaProvedores() {
  static std::once_flag carregado;
  static OSSL_PROVIDER* padrao = nullptr;
  static OSSL_PROVIDER* legado = nullptr;
  std::call_once(carregado, [] {
    padrao = OSSL_PROVIDER_load(nullptr, "default");
    legado = OSSL_PROVIDER_load(nullptr, "legacy");
    // A provider that does not load is tolerated: its pointer stays null, which the exit handler
    // tests, and its errors are dropped so that they are not taken for the reason of a later
    // failure.
    ERR_clear_error();
    // The end of the program releases the certificates and the providers
    // before OpenSSL's own clean-up, which was registered earlier and so
    // runs later. A program's context has ended by then; this empties the
    // process's own, made before the hand-over is registered so that it
    // ends after it.
    TContextoPrograma::DoProcesso();
    std::atexit([] {
      // Certificates and keys go before the providers, whose implementations they may still use.
      TContextoPrograma::DoProcesso().Parte<TEstadoCertificados>() = TEstadoCertificados{};
      if (legado) OSSL_PROVIDER_unload(legado);
      if (padrao) OSSL_PROVIDER_unload(padrao);
    });
  });
}

// The reason of the latest OpenSSL failure, emptying its error queue.
std::string MotivoOpenSsl() {
  unsigned long codigo = 0;
  // ERR_get_error removes the oldest entry first and gives 0 when the queue is empty, so the last
  // code kept is the newest.
  for (unsigned long c; (c = ERR_get_error()) != 0;) codigo = c;
  if (codigo == 0) return "motivo desconhecido";
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return texto;
}

// Copies by length, since a memory BIO's data has no terminating zero. The BIO keeps its buffer,
// and the caller still has to free it.
std::string TextoDoBio(BIO* bio) {
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(bio, &dados);
  return std::string(dados, static_cast<size_t>(tamanho));
}

// ASN1_TIME_to_tm gives the fields in UTC, hence timegm; mktime would read them in the machine's
// own zone. A time that cannot be converted gives 0.
TDateTime DataHoraLocal(const ASN1_TIME* momento) {
  std::tm partes{};
  if (ASN1_TIME_to_tm(momento, &partes) != 1) return 0;
  return UnixToDateTime(static_cast<long long>(timegm(&partes)));
}

std::string NomeDistinto(const X509_NAME* nome) {
  BIO* bio = BIO_new(BIO_s_mem());
  // DN_REV puts the most specific name first, and FN_SN writes short names such as CN and O.
  // Taking ESC_MSB out keeps accented letters readable instead of escaped byte by byte.
  X509_NAME_print_ex(bio, nome, 0,
                     XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN |
                         (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB));
  std::string texto = TextoDoBio(bio);
  BIO_free(bio);
  return texto;
}

// Without a MAC there is nothing to check the password against, so a wrong one can only show up in
// PKCS12_parse. PKCS#12 encodes an empty password and an absent one differently, and files of both
// kinds exist, so an empty `senha` is tried both ways.
bool SenhaConfere(PKCS12* pfx, const std::string& senha) {
  if (!PKCS12_mac_present(pfx)) return true;
  if (PKCS12_verify_mac(pfx, senha.c_str(), static_cast<int>(senha.size())) == 1) return true;
  return senha.empty() && PKCS12_verify_mac(pfx, nullptr, 0) == 1;
}

// A PFX without a private key gives its certificates as a chain only: the
// company's certificate is the first that is not an authority's.
X509* TiraCertificadoSemChave(STACK_OF(X509) * cadeia) {
  // sk_X509_delete takes the certificate out of the chain, so it is not owned twice once
  // TCertificado holds both. If all are authorities, the first is taken; a null or empty chain
  // gives null, as sk_X509_num is then not above 0.
  for (int i = 0; i < sk_X509_num(cadeia); ++i) {
    if (X509_check_ca(sk_X509_value(cadeia, i)) == 0) return sk_X509_delete(cadeia, i);
  }
  return sk_X509_num(cadeia) > 0 ? sk_X509_shift(cadeia) : nullptr;
}

}  // namespace

TCertificado::TCertificado(X509* certificado, EVP_PKEY* chave, STACK_OF(X509) * cadeia)
    : certificado_(certificado), chave_(chave), cadeia_(cadeia) {}

// Frees the chain's certificates along with the stack. The free functions accept null, so a
// certificate without key or chain needs no special case.
TCertificado::~TCertificado() {
  X509_free(certificado_);
  EVP_PKEY_free(chave_);
  sk_X509_pop_free(cadeia_, X509_free);
}

TDateTime TCertificado::ValidFromDate() const {
  return DataHoraLocal(X509_get0_notBefore(certificado_));
}

TDateTime TCertificado::ValidToDate() const {
  return DataHoraLocal(X509_get0_notAfter(certificado_));
}

bool TCertificado::Valido(TDateTime agora) const {
  return ValidFromDate() <= agora && agora <= ValidToDate();
}

std::string TCertificado::IssuerName() const {
  return NomeDistinto(X509_get_issuer_name(certificado_));
}

std::string TCertificado::SubjectName() const {
  return NomeDistinto(X509_get_subject_name(certificado_));
}

std::string TCertificado::CertificadoDer() const {
  unsigned char* der = nullptr;
  // With a null `der`, i2d_X509 allocates the buffer itself, which must then be released with
  // OPENSSL_free.
  const int tamanho = i2d_X509(certificado_, &der);
  if (tamanho <= 0) throw std::runtime_error("falha ao codificar o certificado: " + MotivoOpenSsl());
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(tamanho));
  OPENSSL_free(der);
  return bytes;
}

std::string TCertificado::CertificadoPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificado_);
  // The company's certificate has to come first, as a TLS client expects. A null chain counts as
  // -1, so the loop does not run.
  for (int i = 0; i < sk_X509_num(cadeia_); ++i) PEM_write_bio_X509(bio, sk_X509_value(cadeia_, i));
  std::string texto = TextoDoBio(bio);
  BIO_free(bio);
  return texto;
}

std::string TCertificado::ChavePrivadaPem() const {
  if (!chave_) return "";
  // Prefers OpenSSL's secure memory for the key text, with an ordinary memory BIO as the fallback.
  BIO* bio = BIO_new(BIO_s_secmem());
  if (!bio) bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, chave_, nullptr, nullptr, 0, nullptr, nullptr);
  std::string texto = TextoDoBio(bio);
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(bio, &dados);
  // Wipes the BIO's copy of the key before its memory is released. The returned string is a
  // separate copy that remains with the caller.
  OPENSSL_cleanse(dados, static_cast<size_t>(tamanho));
  BIO_free(bio);
  return texto;
}

TResultadoComValor<std::shared_ptr<TCertificado>> Certificado(const std::string& pCertificado,
                                                              const std::string& pPassword) {
  std::string Erro;
  CarregaProvedores();
  ERR_clear_error();

  BIO* bio = BIO_new_mem_buf(pCertificado.data(), static_cast<int>(pCertificado.size()));
  PKCS12* pfx = bio ? d2i_PKCS12_bio(bio, nullptr) : nullptr;
  BIO_free(bio);
  if (!pfx) {
    Erro = pCertificado.empty() ? "Certificado vazio: nenhum dado PFX informado."
                                : "Os dados do certificado não são um arquivo PFX válido (" +
                                      MotivoOpenSsl() + ").";
    return {{.sucesso = false, .xMotivo = Erro}};
  }

  EVP_PKEY* chave = nullptr;
  X509* certificado = nullptr;
  STACK_OF(X509)* cadeia = nullptr;
  // The password is checked apart from the parsing so that a wrong one gets its own message
  // instead of a general read failure.
  if (!SenhaConfere(pfx, pPassword)) {
    Erro = "A senha do certificado não confere.";
  } else if (PKCS12_parse(pfx, pPassword.c_str(), &chave, &certificado, &cadeia) != 1) {
    // MotivoOpenSsl has to run before the ERR_clear_error below, which would leave it nothing to
    // report.
    Erro = "Falha ao ler o certificado PFX (" + MotivoOpenSsl() + ").";
  } else if (!certificado && !(certificado = TiraCertificadoSemChave(cadeia))) {
    Erro = "O arquivo PFX não contém certificado.";
  }
  PKCS12_free(pfx);
  ERR_clear_error();
  if (!Erro.empty()) {
    // Any of the three may be null here, which the free functions accept, so one clean-up serves
    // every failure.
    EVP_PKEY_free(chave);
    X509_free(certificado);
    sk_X509_pop_free(cadeia, X509_free);
    return {{.sucesso = false, .xMotivo = Erro}};
  }
  // Ownership of the three objects passes to the TCertificado; nothing here may free them
  // afterwards.
  return {{.sucesso = true}, std::make_shared<TCertificado>(certificado, chave, cadeia)};
}

void AdicionaCertificado(const std::string& pEmpresa, std::shared_ptr<TCertificado> pCertificado) {
  if (!pCertificado) return;
  // emplace leaves an existing entry untouched and reports false, so replacing a certificate means
  // removing the old one first.
  if (!Certificados().emplace(pEmpresa, std::move(pCertificado)).second)
    throw std::runtime_error("Duplicates not allowed");
}

std::shared_ptr<TCertificado> BuscaCertificado(const std::string& pEmpresa) {
  const auto& certificados = Certificados();
  // Uses find rather than operator[], so an unknown company does not add an empty entry.
  const auto achado = certificados.find(pEmpresa.empty() ? EmitentePadrao() : pEmpresa);
  return achado == certificados.end() ? nullptr : achado->second;
}
