/*
 * Builds a small certificate hierarchy by running the openssl command through the shell and
 * reading back the files it writes. The constructor creates the self-signed authority first,
 * because Emite signs every other certificate with its key. Each pair is returned both as file
 * paths and as PEM text, for callers that need one or the other. The files stay in the given
 * folder, and nothing here deletes them.
 */
#include "MaterialTlsTeste.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"

namespace tezmo::fakes {

namespace {

void Roda(const std::string& comando) {
  std::string saida;
  // The captured output goes into the exception, so a failed test shows what openssl said.
  if (test::Executa(comando, &saida) != 0)
    throw std::runtime_error("openssl falhou: " + comando + "\n" + saida);
}

}  // namespace

TMaterialTlsTeste::TMaterialTlsTeste(const std::string& pasta) : pasta_(pasta) {
  ca_.ArquivoCertificado = pasta_ + "/ca.pem";
  ca_.ArquivoChave = pasta_ + "/ca.key";
  // -nodes leaves the key unencrypted, so it loads without a passphrase.
  Roda("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3 -subj '/O=Tezmo Teste/CN=AC Tezmo Teste'"
       " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
       " -keyout '" + ca_.ArquivoChave + "' -out '" + ca_.ArquivoCertificado + "'");
  ca_.CertificadoPem = test::LeArquivo(ca_.ArquivoCertificado);
  ca_.ChavePem = test::LeArquivo(ca_.ArquivoChave);
  servidor_ = Emite("servidor", "/O=Tezmo Teste/CN=127.0.0.1",
                    "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n");
}

TParCertificado TMaterialTlsTeste::NovoCertificadoCliente(const std::string& nomeComum) {
  // The counter gives each client its own file names, cliente1, cliente2 and so on, so an earlier
  // pair is not overwritten even for the same nomeComum.
  return Emite("cliente" + std::to_string(++emitidos_), "/O=ICP-Brasil/CN=" + nomeComum,
               "extendedKeyUsage=clientAuth,emailProtection\n"
               "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n");
}

TParCertificado TMaterialTlsTeste::Emite(const std::string& nome, const std::string& assunto,
                                         const std::string& extensoes) {
  TParCertificado par;
  const std::string base = pasta_ + "/" + nome;
  par.ArquivoCertificado = base + ".pem";
  par.ArquivoChave = base + ".key";
  // The extensions are applied at signing through -extfile, not carried in the request.
  test::GravaArquivo(base + ".ext", extensoes);
  Roda("openssl req -newkey rsa:2048 -nodes -sha256 -subj '" + assunto + "' -keyout '" + par.ArquivoChave +
       "' -out '" + base + ".csr'");
  // The shell fills in 8 random bytes as the serial, so certificates from one authority get
  // different serials without a serial file.
  Roda("openssl x509 -req -sha256 -days 3 -set_serial 0x$(openssl rand -hex 8) -in '" + base + ".csr' -CA '" +
       ca_.ArquivoCertificado + "' -CAkey '" + ca_.ArquivoChave + "' -extfile '" + base + ".ext' -out '" +
       par.ArquivoCertificado + "'");
  par.CertificadoPem = test::LeArquivo(par.ArquivoCertificado);
  par.ChavePem = test::LeArquivo(par.ArquivoChave);
  return par;
}

}  // namespace tezmo::fakes
