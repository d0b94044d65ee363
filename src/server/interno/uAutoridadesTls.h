#pragma once
// How the server's TLS clients (SOAP, SMTP) check the peer: TLS 1.2 or
// later, the peer's certificate and host name verified against the system's
// store plus an optional PEM bundle (the connection file's PATH_CA; the
// SEFAZ chain is not in the system's store).

#include <string>

typedef void CURL;  // the libcurl easy handle, as <curl/curl.h> declares it

// Sets the checks on the handle. `autoridades` keeps the combined bundle
// and must outlive the transfer. Throws std::runtime_error when the bundle
// named cannot be read.
void ConfiguraVerificacaoTls(CURL* curl, const std::string& arquivoCa, std::string& autoridades);

// The bundle named by PATH_CA in section CONFIG of the connection file, as
// the settings object last read it; empty when there is none.
std::string ArquivoAutoridadesTls();
