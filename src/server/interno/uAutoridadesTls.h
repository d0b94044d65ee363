#pragma once
// How the server's TLS clients (SOAP, SMTP) check the peer: TLS 1.2 or
// later, the peer's certificate and host name verified against the system's
// store plus an optional PEM bundle (the connection file's PATH_CA; the
// SEFAZ chain is not in the system's store).

#include <memory>
#include <string>

typedef void CURL;     // the libcurl easy handle, as <curl/curl.h> declares it
struct x509_store_st;   // OpenSSL's X509_STORE

// Sets the checks on the handle. The trust store is built once per process
// and again only when the bundle named (or its content) changes; `autoridades`
// keeps the store the handle uses and must outlive the transfer. Throws
// std::runtime_error when the bundle named cannot be read.
void ConfiguraVerificacaoTls(CURL* curl, const std::string& arquivoCa, std::shared_ptr<x509_store_st>& autoridades);

// The bundle named by PATH_CA in section CONFIG of the connection file, as
// the settings object last read it; empty when there is none.
std::string ArquivoAutoridadesTls();
