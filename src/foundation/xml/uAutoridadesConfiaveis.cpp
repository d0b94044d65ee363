/*
 * Builds the OpenSSL store of trusted certificates from the system's places plus an optional PEM
 * bundle, and keeps the last one built for the whole process. A call reads the bundle, then, under
 * a mutex, compares the places, the bundle's path and its text with those the kept store was built
 * from. A difference builds a new store that replaces the kept one; callers still holding the old
 * one keep it alive through their shared_ptr.
 */
#include "foundation/xml/uAutoridadesConfiaveis.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

// Gives "" both for a file that cannot be opened and for an empty one; the caller refuses the two
// alike.
std::string LeArquivoTexto(const std::string& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) return {};
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

// Adds the certificates of a PEM text; false when it holds none.
bool AdicionaCertificados(X509_STORE* loja, const std::string& pem) {
  // The BIO reads the bytes of `pem` in place, without a copy, so `pem` must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> entrada(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                      BIO_free);
  if (!entrada) return false;
  STACK_OF(X509_INFO)* itens = PEM_X509_INFO_read_bio(entrada.get(), nullptr, nullptr, nullptr);
  if (!itens) return false;
  int adicionados = 0;
  for (int i = 0; i < sk_X509_INFO_num(itens); ++i) {
    // An item may hold only a key or a revocation list, and then its x509 is null. The store takes
    // its own reference to what it adds, so the items can be freed below.
    X509* certificado = sk_X509_INFO_value(itens, i)->x509;
    if (certificado && X509_STORE_add_cert(loja, certificado) == 1) ++adicionados;
  }
  sk_X509_INFO_pop_free(itens, X509_INFO_free);
  // OpenSSL's error queue belongs to the thread: an entry left here could be taken for the failure
  // of a later, unrelated call.
  ERR_clear_error();
  return adicionados > 0;
}

std::runtime_error Ilegivel(const std::string& arquivoCa) {
  return std::runtime_error("Não foi possível ler as autoridades certificadoras de " + arquivoCa);
}

std::shared_ptr<X509_STORE> NovaLoja(const TLojaSistema& sistema, const std::string& arquivoCa,
                                     const std::string& adicionais) {
  std::shared_ptr<X509_STORE> loja(X509_STORE_new(), X509_STORE_free);
  if (!loja) throw std::runtime_error("Sem memória para as autoridades certificadoras");
  // A system place that cannot be loaded is no failure: the store goes on with what the other
  // sources give. Only a bundle that was named must yield a certificate.
  if (!sistema.arquivo.empty()) X509_STORE_load_file(loja.get(), sistema.arquivo.c_str());
  if (!sistema.pasta.empty()) X509_STORE_load_path(loja.get(), sistema.pasta.c_str());
  ERR_clear_error();
  if (!arquivoCa.empty() && !AdicionaCertificados(loja.get(), adicionais)) throw Ilegivel(arquivoCa);
  // TRUSTED_FIRST looks for an issuer in this store before the certificates that came with the one
  // being checked.
  X509_STORE_set_flags(loja.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return loja;
}

// A variable set to an empty text counts as unset and gives `padrao`.
std::string Variavel(const char* nome, const char* padrao) {
  const char* valor = std::getenv(nome);
  return valor && *valor ? valor : padrao;
}

}  // namespace

TLojaSistema LojaDoSistema() {
  return {Variavel(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
          Variavel(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())};
}

std::shared_ptr<X509_STORE> AutoridadesConfiaveis(const std::string& arquivoCa, const TLojaSistema& sistema) {
  static std::mutex trava;
  static TLojaSistema sistemaAtual;
  static std::string arquivoAtual, adicionaisAtuais;
  static std::shared_ptr<X509_STORE> lojaAtual;
  // A cache of what its inputs give (shared, never changed once built), not
  // a program's state, so it stays one for the process: a context with
  // other settings asks with other inputs.
  const std::string adicionais = arquivoCa.empty() ? std::string() : LeArquivoTexto(arquivoCa);
  if (!arquivoCa.empty() && adicionais.empty()) throw Ilegivel(arquivoCa);
  // Held while the store is built too, so callers arriving together wait for one build instead of
  // each making its own.
  std::lock_guard<std::mutex> guarda(trava);
  if (!lojaAtual || !(sistema == sistemaAtual) || arquivoCa != arquivoAtual || adicionais != adicionaisAtuais) {
    // NovaLoja may throw; the inputs are recorded only after it returns, so a failure leaves the
    // earlier store and its inputs matching.
    lojaAtual = NovaLoja(sistema, arquivoCa, adicionais);
    sistemaAtual = sistema;
    arquivoAtual = arquivoCa;
    adicionaisAtuais = adicionais;
  }
  return lojaAtual;
}
