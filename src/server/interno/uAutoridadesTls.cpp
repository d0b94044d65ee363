#include "server/interno/uAutoridadesTls.h"

#include <curl/curl.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/config/uTezmoNFeConfiguracao.h"

namespace {

std::string LeArquivoTexto(const std::string& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) return {};
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

}  // namespace

void ConfiguraVerificacaoTls(CURL* curl, const std::string& arquivoCa, std::string& autoridades) {
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (arquivoCa.empty()) return;
  const std::string adicionais = LeArquivoTexto(arquivoCa);
  if (adicionais.empty())
    throw std::runtime_error("Não foi possível ler as autoridades certificadoras de " + arquivoCa);
  // The system's store stays trusted: the bundle is added to it.
  autoridades.clear();
  char* padrao = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &padrao) == CURLE_OK && padrao)
    autoridades = LeArquivoTexto(padrao) + "\n";
  autoridades += adicionais;
  curl_blob blob{autoridades.data(), autoridades.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
}

std::string ArquivoAutoridadesTls() { return ConfiguracaoNFe ? ConfiguracaoNFe->PathCa() : std::string(); }
