#pragma once
// Test certificates made with the openssl command at test time: an authority
// of its own, a server certificate for 127.0.0.1 and client certificates,
// all signed by that authority. Two objects make two unrelated authorities,
// which is how a test gets a certificate the other side will not trust.

#include <string>

namespace tezmo::fakes {

struct TParCertificado {
  std::string CertificadoPem;
  std::string ChavePem;
  std::string ArquivoCertificado;
  std::string ArquivoChave;
};

class TMaterialTlsTeste {
 public:
  // Writes its files into `pasta` (which must exist) and makes the
  // authority and the server certificate at once.
  explicit TMaterialTlsTeste(const std::string& pasta);

  const std::string& ArquivoCa() const { return ca_.ArquivoCertificado; }
  const std::string& CaPem() const { return ca_.CertificadoPem; }
  const TParCertificado& Servidor() const { return servidor_; }

  // A new client certificate with the given common name (for a company,
  // "NAME:CNPJ" as the ICP-Brasil certificates carry it).
  TParCertificado NovoCertificadoCliente(const std::string& nomeComum);

 private:
  TParCertificado Emite(const std::string& nome, const std::string& assunto, const std::string& extensoes);

  std::string pasta_;
  TParCertificado ca_;
  TParCertificado servidor_;
  int emitidos_ = 0;
};

}  // namespace tezmo::fakes
