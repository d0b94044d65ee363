#pragma once
// How the server's TLS clients (SOAP, SMTP) check the peer: TLS 1.2 or
// later, the peer's certificate and host name verified against the system's
// store, where libcurl finds it, plus an optional PEM bundle (the connection
// file's PATH_CA; the SEFAZ chain is not in the system's store): the store
// of foundation/xml/uAutoridadesConfiaveis.h.

#include <memory>
#include <string>

typedef void CURL;  // the libcurl easy handle, as <curl/curl.h> declares it
class TCertificado;

// What the TLS context of a transfer receives: the trust store and, when
// set, the client's certificate.
struct TContextoTls;

// Sets the checks on the handle. The trust store is built once per process
// and again only when the bundle named (or its content) changes; `contexto`
// keeps what the handle uses and must outlive the transfer. Throws
// std::runtime_error when the bundle named cannot be read.
void ConfiguraVerificacaoTls(CURL* curl, const std::string& arquivoCa, std::shared_ptr<TContextoTls>& contexto);

// Builds the trust store with the bundle `arquivoCa` names, as the first
// transfer would: throws std::runtime_error when the bundle cannot be read
// or holds no certificate.
void VerificaAutoridadesTls(const std::string& arquivoCa);

// The loaded certificate, its chain and private key as the client's
// identity on a handle ConfiguraVerificacaoTls prepared, used as they are
// (nothing is encoded or decoded per call). False when the handle was not
// prepared or the certificate has no private key.
bool DefineIdentidadeTls(CURL* curl, const std::shared_ptr<const TCertificado>& certificado);

// What a connection made for the handle was made with: the trust store and
// the client's certificate put on it (none: both empty). A connection is
// only ever reused by a call that has the very same ones.
struct TIdentidadeConexao {
  std::weak_ptr<const void> loja;
  std::weak_ptr<const TCertificado> cliente;
};
TIdentidadeConexao IdentidadeConexao(CURL* curl);
