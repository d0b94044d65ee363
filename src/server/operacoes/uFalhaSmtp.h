#pragma once
// What went wrong with a mail, in the operator's words: libcurl's result of
// an SMTP transfer said in Portuguese, with the library's own detail (the
// server's reply, the TLS check that failed) after it in parentheses.

#include <curl/curl.h>

#include <string>

// `detalhe`: libcurl's error buffer of the transfer, "" when it wrote none
// (then the code's own English text is the detail).
std::string TextoFalhaSmtp(CURLcode codigo, const std::string& detalhe);
