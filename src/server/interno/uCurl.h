#pragma once
// The libcurl easy handles of the server's clients (SOAP over HTTPS, SMTP):
// a new handle, with libcurl's process-wide set-up done before the first,
// and the owners that free a handle and a list of lines (headers,
// recipients).

#include <curl/curl.h>

#include <memory>
#include <string>

#include "foundation/texto/uLiberaCom.h"

using TCurl = std::unique_ptr<CURL, TLiberaCom<curl_easy_cleanup>>;
using TListaCurl = std::unique_ptr<curl_slist, TLiberaCom<curl_slist_free_all>>;

// A new easy handle; null when libcurl cannot make one.
TCurl NovoCurl();

// `linha` added at the end of the list (which may be empty).
void AcrescentaLinha(TListaCurl& lista, const std::string& linha);
