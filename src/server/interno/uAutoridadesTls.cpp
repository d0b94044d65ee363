#include "server/interno/uAutoridadesTls.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "foundation/xml/uVorquelCertificado.h"

struct TContextoTls {
  std::shared_ptr<X509_STORE> loja;
  std::shared_ptr<const TCertificado> cliente;
};

namespace {

std::string LeArquivoTexto(const std::string& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) return {};
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

// Adds the certificates of a PEM text; false when it holds none.
bool AdicionaCertificados(X509_STORE* loja, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> entrada(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                      BIO_free);
  if (!entrada) return false;
  STACK_OF(X509_INFO)* itens = PEM_X509_INFO_read_bio(entrada.get(), nullptr, nullptr, nullptr);
  if (!itens) return false;
  int adicionados = 0;
  for (int i = 0; i < sk_X509_INFO_num(itens); ++i) {
    X509* certificado = sk_X509_INFO_value(itens, i)->x509;
    if (certificado && X509_STORE_add_cert(loja, certificado) == 1) ++adicionados;
  }
  sk_X509_INFO_pop_free(itens, X509_INFO_free);
  ERR_clear_error();
  return adicionados > 0;
}

std::shared_ptr<X509_STORE> NovaLoja(const std::string& arquivoCa, const std::string& adicionais) {
  std::shared_ptr<X509_STORE> loja(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> padrao(curl_easy_init(), curl_easy_cleanup);
  if (!loja || !padrao) throw std::runtime_error("Sem memória para as autoridades certificadoras");
  // The system's store, where libcurl would look for it (asked of a fresh
  // handle, as the caller's has its own cleared).
  char* arquivoPadrao = nullptr;
  if (curl_easy_getinfo(padrao.get(), CURLINFO_CAINFO, &arquivoPadrao) == CURLE_OK && arquivoPadrao)
    X509_STORE_load_file(loja.get(), arquivoPadrao);
  char* pastaPadrao = nullptr;
  if (curl_easy_getinfo(padrao.get(), CURLINFO_CAPATH, &pastaPadrao) == CURLE_OK && pastaPadrao)
    X509_STORE_load_path(loja.get(), pastaPadrao);
  if (!arquivoCa.empty() && !AdicionaCertificados(loja.get(), adicionais))
    throw std::runtime_error("Não foi possível ler as autoridades certificadoras de " + arquivoCa);
  // The same chain rules libcurl sets on the store it builds itself.
  X509_STORE_set_flags(loja.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return loja;
}

std::shared_ptr<X509_STORE> LojaPara(const std::string& arquivoCa) {
  static std::mutex trava;
  static std::string arquivoAtual, adicionaisAtuais;
  static std::shared_ptr<X509_STORE> lojaAtual;
  // The bundle is small and read on every call, so a file rewritten in
  // place is seen; the store is built again only when the bundle changes.
  // This is a cache of what its inputs give (shared, never changed once
  // built), not a program's state, so it stays one for the process: a
  // context with other settings asks with other inputs.
  const std::string adicionais = arquivoCa.empty() ? std::string() : LeArquivoTexto(arquivoCa);
  if (!arquivoCa.empty() && adicionais.empty())
    throw std::runtime_error("Não foi possível ler as autoridades certificadoras de " + arquivoCa);
  std::lock_guard<std::mutex> guarda(trava);
  if (!lojaAtual || arquivoCa != arquivoAtual || adicionais != adicionaisAtuais) {
    lojaAtual = NovaLoja(arquivoCa, adicionais);
    arquivoAtual = arquivoCa;
    adicionaisAtuais = adicionais;
  }
  return lojaAtual;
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
