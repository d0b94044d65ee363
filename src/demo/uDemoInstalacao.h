#pragma once
// What the demo installs into the configuration database before the server
// starts: the issuing company of the sample request with its certificate
// and e-mail account, the endpoints of its state pointing at the SEFAZ
// stand-in, the extra certificate authority in the connection file, and the
// ERP's emission request in the inbox.

#include <cstdint>
#include <filesystem>
#include <string>

class TConexao;

namespace demo {

struct TInstalacaoDemo {
  std::filesystem::path Requisicao;         // the TXT emission request
  std::filesystem::path Pfx, ArquivoSenha;  // the company's PKCS#12 and its password
  std::filesystem::path Autoridade;         // PEM of the CA of the stand-in's certificate
  int PortaSefaz = 0, PortaSmtp = 0;
};

// Installs everything and returns the inbox row's ID_ENVIO; throws on failure.
std::int64_t InstalaDemo(TConexao& banco, const TInstalacaoDemo& dados);

}  // namespace demo
