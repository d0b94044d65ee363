/*
 * Checks a DER certificate against a store of authorities at a given instant and puts any failure
 * into words. The certificate and its candidate intermediaries are decoded, handed to an OpenSSL
 * verification context set to that instant, and verified. An error of dates becomes Validade, with
 * the validity period of the certificate at fault; any other becomes Autoridade, with OpenSSL's
 * reason and the issuer. No state is kept between calls.
 */
#include "foundation/xml/uCadeiaCertificado.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <memory>
#include <new>

#include "foundation/texto/uTexto.h"

namespace {

using Certificado = std::unique_ptr<X509, decltype(&X509_free)>;

// d2i_X509 advances the pointer it is given, hence the local `bytes`. Bytes that are no
// certificate give a null result, which callers must test.
Certificado LeDer(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  Certificado certificado(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
  ERR_clear_error();
  return certificado;
}

// Taking ASN1_STRFLGS_ESC_MSB out of the flags keeps accented letters as they are instead of as
// escaped bytes.
std::string Nome(const X509_NAME* nome) {
  std::unique_ptr<BIO, decltype(&BIO_free)> saida(BIO_new(BIO_s_mem()), BIO_free);
  if (!saida || X509_NAME_print_ex(saida.get(), nome, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
  char* texto = nullptr;
  // `texto` points into the BIO's own memory and has no terminating zero: it is copied by its
  // length before the BIO is freed.
  const long tamanho = BIO_get_mem_data(saida.get(), &texto);
  return ValorParaLog(std::string(texto, static_cast<std::size_t>(tamanho)));
}

// The fields come out in UTC, which is why the caller adds "UTC" after them. A date that is
// missing or cannot be read gives "?".
std::string Data(const ASN1_TIME* momento) {
  std::tm partes{};
  if (!momento || ASN1_TIME_to_tm(momento, &partes) != 1) return "?";
  char texto[32];
  std::strftime(texto, sizeof texto, "%d/%m/%Y %H:%M:%S", &partes);
  return texto;
}

}  // namespace

TVerificacaoCadeia VerificaCadeiaCertificado(const std::string& der, const std::vector<std::string>& intermediarios,
                                             X509_STORE* autoridades, long long instante) {
  const Certificado certificado = LeDer(der);
  if (!certificado) return {TFalhaCadeia::Autoridade, "certificado ilegível"};
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> cadeia(
      sk_X509_new_null(), [](STACK_OF(X509)* pilha) { sk_X509_pop_free(pilha, X509_free); });
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> contexto(X509_STORE_CTX_new(),
                                                                          X509_STORE_CTX_free);
  if (!cadeia || !contexto) throw std::bad_alloc();
  // An intermediary that cannot be read is skipped, since the chain may close without it. The
  // stack owns a certificate only once the push succeeds, so only then is it released here;
  // otherwise it would be freed twice or lost.
  for (const std::string& outro : intermediarios)
    if (Certificado intermediario = LeDer(outro); intermediario && sk_X509_push(cadeia.get(), intermediario.get()))
      intermediario.release();
  // The context borrows the certificate and the stack. Both are declared before it and so are
  // destroyed after it.
  if (X509_STORE_CTX_init(contexto.get(), autoridades, certificado.get(), cadeia.get()) != 1) throw std::bad_alloc();
  // Without this the validity dates would be compared with the present time, and a document signed
  // before its certificate expired would be refused.
  X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(contexto.get()), static_cast<time_t>(instante));
  const bool valida = X509_verify_cert(contexto.get()) == 1;
  const int erro = X509_STORE_CTX_get_error(contexto.get());
  ERR_clear_error();
  if (valida) return {};

  // The certificate where verification stopped may be an authority of the chain; when OpenSSL
  // names none, the one under check stands for it.
  X509* falho = X509_STORE_CTX_get_current_cert(contexto.get());
  if (!falho) falho = certificado.get();
  if (erro == X509_V_ERR_CERT_HAS_EXPIRED || erro == X509_V_ERR_CERT_NOT_YET_VALID) {
    const std::string qual = X509_cmp(falho, certificado.get()) == 0
                                 ? std::string("o certificado válido")
                                 : "a autoridade [" + Nome(X509_get_subject_name(falho)) + "] válida";
    return {TFalhaCadeia::Validade, qual + " de " + Data(X509_get0_notBefore(falho)) + " a " +
                                        Data(X509_get0_notAfter(falho)) + " UTC"};
  }
  return {TFalhaCadeia::Autoridade, std::string(X509_verify_cert_error_string(erro)) + " (emissor [" +
                                        Nome(X509_get_issuer_name(falho)) + "])"};
}
