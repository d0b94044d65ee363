#include "server/interno/uAutoridadesTls.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/err.h>

#include <stdexcept>

#include "foundation/xml/uAutoridadesConfiaveis.h"
#include "foundation/xml/uVorquelCertificado.h"

struct TContextoTls {
  std::shared_ptr<X509_STORE> loja;
  std::shared_ptr<const TCertificado> cliente;
};

namespace {

// The system's store where libcurl would look for it (asked of a fresh
// handle, as the caller's has its own cleared); it does not change while
// the process runs.
const TLojaSistema& LojaDoCurl() {
  static const TLojaSistema loja = [] {
    TLojaSistema lugares;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> padrao(curl_easy_init(), curl_easy_cleanup);
    if (!padrao) throw std::runtime_error("Sem memória para as autoridades certificadoras");
    char* arquivo = nullptr;
    if (curl_easy_getinfo(padrao.get(), CURLINFO_CAINFO, &arquivo) == CURLE_OK && arquivo) lugares.arquivo = arquivo;
    char* pasta = nullptr;
    if (curl_easy_getinfo(padrao.get(), CURLINFO_CAPATH, &pasta) == CURLE_OK && pasta) lugares.pasta = pasta;
    return lugares;
  }();
  return loja;
}

std::shared_ptr<X509_STORE> LojaPara(const std::string& arquivoCa) {
  return AutoridadesConfiaveis(arquivoCa, LojaDoCurl());
}

// The client's certificate, its chain and key on the TLS context, as libcurl
// puts a PEM certificate and key of its own.
bool UsaIdentidade(SSL_CTX* ssl, const TCertificado& cliente) {
  if (SSL_CTX_use_certificate(ssl, cliente.CertificadoX509()) != 1 ||
      SSL_CTX_use_PrivateKey(ssl, cliente.ChavePrivada()) != 1 || SSL_CTX_check_private_key(ssl) != 1)
    return false;
  SSL_CTX_clear_chain_certs(ssl);
  for (int i = 0; i < sk_X509_num(cliente.Cadeia()); ++i)
    if (SSL_CTX_add1_chain_cert(ssl, sk_X509_value(cliente.Cadeia(), i)) != 1) return false;
  return true;
}

CURLcode PreparaContexto(CURL*, void* ssl, void* dados) {
  const TContextoTls& contexto = *static_cast<const TContextoTls*>(dados);
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl), contexto.loja.get());
  if (contexto.cliente && !UsaIdentidade(static_cast<SSL_CTX*>(ssl), *contexto.cliente)) {
    ERR_clear_error();
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

}  // namespace

void VerificaAutoridadesTls(const std::string& arquivoCa) { LojaPara(arquivoCa); }

void ConfiguraVerificacaoTls(CURL* curl, const std::string& arquivoCa, std::shared_ptr<TContextoTls>& contexto) {
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  contexto = std::make_shared<TContextoTls>();
  contexto->loja = LojaPara(arquivoCa);
  // libcurl loads no certificate itself; the prepared store replaces the
  // empty one on each TLS context. The handle's private pointer leads the
  // client's identity, set later, to the same place.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, PreparaContexto) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, contexto.get()) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_PRIVATE, contexto.get()) != CURLE_OK)
    throw std::runtime_error("O cliente TLS não aceita as autoridades certificadoras preparadas");
}

bool DefineIdentidadeTls(CURL* curl, const std::shared_ptr<const TCertificado>& certificado) {
  char* privado = nullptr;
  if (!certificado || !certificado->ChavePrivada() ||
      curl_easy_getinfo(curl, CURLINFO_PRIVATE, &privado) != CURLE_OK || !privado)
    return false;
  reinterpret_cast<TContextoTls*>(privado)->cliente = certificado;
  return true;
}

TIdentidadeConexao IdentidadeConexao(CURL* curl) {
  char* privado = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_PRIVATE, &privado) != CURLE_OK || !privado) return {};
  const TContextoTls& contexto = *reinterpret_cast<TContextoTls*>(privado);
  return {std::shared_ptr<const void>(contexto.loja, contexto.loja.get()), contexto.cliente};
}
