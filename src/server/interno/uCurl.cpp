/*
 * Makes libcurl handles after a once-only global set-up, and grows string lists whose head may
 * change.
 */
#include "server/interno/uCurl.h"

#include <mutex>

TCurl NovoCurl() {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return TCurl(curl_easy_init());
}

void AcrescentaLinha(TListaCurl& lista, const std::string& linha) {
  lista.reset(curl_slist_append(lista.release(), linha.c_str()));
}
