#pragma once
// The libcurl easy handles of the server's clients (SOAP over HTTPS, SMTP):
// a new handle, with libcurl's process-wide set-up done before the first,
// and the owners that free a handle and a list of lines (headers,
// recipients).

#include <curl/curl.h>

#include <memory>
#include <string>

struct TLiberaCurl {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TLiberaListaCurl {
  void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};
using TCurl = std::unique_ptr<CURL, TLiberaCurl>;
using TListaCurl = std::unique_ptr<curl_slist, TLiberaListaCurl>;

// A new easy handle; null when libcurl cannot make one.
TCurl NovoCurl();

// `linha` added at the end of the list (which may be empty).
void AcrescentaLinha(TListaCurl& lista, const std::string& linha);
