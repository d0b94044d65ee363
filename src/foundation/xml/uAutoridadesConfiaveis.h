#pragma once
// The certificate authorities an installation trusts: the system's store
// plus the PEM bundle its connection file names (PATH_CA), where the
// ICP-Brasil chain goes when the system's store lacks it. The server's TLS
// clients check their peers against it, and the monitor the certificate
// that signed a received NF-e.

#include <openssl/types.h>

#include <memory>
#include <string>

// Where the system's store lies: a PEM file and a hashed folder, either
// empty when there is none.
struct TLojaSistema {
  std::string arquivo;
  std::string pasta;
  bool operator==(const TLojaSistema&) const = default;
};

// OpenSSL's own places, or those SSL_CERT_FILE and SSL_CERT_DIR name.
TLojaSistema LojaDoSistema();

// The store of the system's certificates and those of `arquivoCa` (none
// when empty). Built once per process and again only when the places, the
// bundle named or its content change (the bundle is small and read on every
// call, so a file rewritten in place is seen); the store is never changed
// once built and may be shared between threads. Its chains may end at any
// certificate it holds (X509_V_FLAG_PARTIAL_CHAIN), as libcurl's own store.
// Throws std::runtime_error "Não foi possível ler as autoridades
// certificadoras de " + arquivoCa when the bundle cannot be read or holds no
// certificate.
std::shared_ptr<X509_STORE> AutoridadesConfiaveis(const std::string& arquivoCa,
                                                  const TLojaSistema& sistema = LojaDoSistema());
