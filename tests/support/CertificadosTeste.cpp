/*
 * Makes throwaway certificate authorities and certificates for the tests by running the openssl
 * command line. The constructor prepares the folder that `openssl ca` works on and gets the
 * authority's own certificate signed; after that, Emite, Autoassinado and EmiteEmpresa all end in
 * Assina, which makes a key, a request, a certificate and a PFX in that order. An authority's
 * files share one folder, which has to exist beforehand and stay while it issues. The first
 * openssl command that fails throws, so no later step works on its missing output.
 */
#include "CertificadosTeste.h"

#include <ctime>
#include <stdexcept>

#include "TestSupport.h"

namespace tezmo::test {

namespace {

// The exception carries the command and what it printed, because the exit code alone would not
// tell which openssl step failed or why.
void Roda(const std::string& comando) {
  std::string saida;
  if (Executa(comando, &saida) != 0)
    throw std::runtime_error("openssl failed: " + comando + "\n" + saida);
}

// A date `dias` from now as openssl ca's -startdate/-enddate take it.
std::string DataOpenSsl(int dias) {
  // Negative days give a past date: -1 takes 86400 seconds off the present moment.
  const std::time_t momento = std::time(nullptr) + static_cast<std::time_t>(dias) * 86400;
  std::tm partes{};
  // UTC, not local time, since the Z at the end of the text declares it so.
  gmtime_r(&momento, &partes);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y%m%d%H%M%SZ", &partes);
  return texto;
}

// Keeps the shell from splitting a text with spaces, such as EMPRESA ALFA. The text must hold no
// single quote, which would end the quoting early.
std::string Aspas(const std::string& texto) { return "'" + texto + "'"; }

}  // namespace

// Without an emissora the authority signs itself and is a root; with one it becomes an
// intermediate signed by that authority's key. Each authority needs a folder of its own, as the
// file names here are fixed.
AutoridadeTeste::AutoridadeTeste(const std::string& pasta, const std::string& nome,
                                 const AutoridadeTeste* emissora)
    : pasta_(pasta),
      configuracao_(pasta + "/ca.cnf"),
      certificado_(pasta + "/ca.crt"),
      chave_(pasta + "/ca.key") {
  // `openssl ca` expects its database and serial files to exist already; the serial is hexadecimal
  // and goes up with each certificate signed.
  GravaArquivo(pasta + "/index.txt", "");
  GravaArquivo(pasta + "/serial", "1000\n");
  // unique_subject = no lets a test issue the same subject more than once. With copy_extensions =
  // none a request's own extensions are ignored, so they come from the section named on the
  // command line.
  GravaArquivo(configuracao_,
               "[ ca ]\n"
               "default_ca = autoridade\n"
               "[ autoridade ]\n"
               "dir = " + pasta + "\n"
               "database = $dir/index.txt\n"
               "serial = $dir/serial\n"
               "new_certs_dir = $dir\n"
               "default_md = sha256\n"
               "policy = qualquer\n"
               "unique_subject = no\n"
               "copy_extensions = none\n"
               "[ qualquer ]\n"
               "countryName = optional\n"
               "organizationName = optional\n"
               "organizationalUnitName = optional\n"
               "commonName = supplied\n"
               "[ autoridade_ext ]\n"
               "basicConstraints = critical, CA:TRUE\n"
               "keyUsage = critical, keyCertSign, cRLSign\n"
               "subjectKeyIdentifier = hash\n"
               "[ usuario ]\n"
               "basicConstraints = critical, CA:FALSE\n"
               "keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment\n"
               "extendedKeyUsage = clientAuth, emailProtection\n"
               "[ servidor ]\n"
               "basicConstraints = critical, CA:FALSE\n"
               "keyUsage = critical, digitalSignature, keyEncipherment\n"
               "extendedKeyUsage = serverAuth\n"
               "subjectAltName = IP:127.0.0.1, DNS:localhost\n");
  // -nodes leaves the key unencrypted, so the signing commands never stop to ask for a passphrase.
  Roda("openssl req -new -newkey rsa:2048 -nodes -keyout " + Aspas(chave_) + " -out " +
       Aspas(pasta + "/ca.csr") + " -subj " + Aspas("/C=BR/O=ICP-Brasil/CN=" + nome));
  // An intermediate is signed with the issuer's configuration, so its serial and index entry are
  // taken from the issuer's folder, not from this one.
  const std::string assinante =
      emissora ? " -config " + Aspas(emissora->configuracao_) + " -cert " + Aspas(emissora->certificado_) +
                     " -keyfile " + Aspas(emissora->chave_)
               : " -selfsign -config " + Aspas(configuracao_) + " -keyfile " + Aspas(chave_);
  // Valid from 7300 days ago to 3650 days ahead, which leaves room for certificates already
  // expired or not yet valid inside the authority's own period.
  Roda("openssl ca -batch -notext -preserveDN" + assinante + " -extensions autoridade_ext -startdate " + DataOpenSsl(-7300) + " -enddate " +
       DataOpenSsl(3650) + " -in " + Aspas(pasta + "/ca.csr") + " -out " + Aspas(certificado_));
}

CertificadoTeste AutoridadeTeste::Emite(const OpcoesCertificado& opcoes) { return Assina(opcoes, false); }

// The certificate is signed by its own key but still goes through this authority's configuration,
// and so uses its serial and index.
CertificadoTeste AutoridadeTeste::Autoassinado(const OpcoesCertificado& opcoes) { return Assina(opcoes, true); }

CertificadoTeste AutoridadeTeste::Assina(const OpcoesCertificado& opcoes, bool autoassinado) {
  // The counter goes up before use, giving each certificate its own base name for the key,
  // request, certificate and PFX.
  const std::string base = pasta_ + "/cert" + std::to_string(++emitidos_);
  CertificadoTeste resultado;
  resultado.senha = opcoes.senha;
  resultado.arquivoChave = base + ".key";
  resultado.arquivoCertificado = base + ".crt";
  resultado.arquivoPfx = base + ".pfx";
  // A server gets only a common name; the others get the full subject, for example
  // /C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA ALFA:11222333000181.
  const std::string assunto = opcoes.servidor
                                  ? "/CN=" + opcoes.nome
                                  : "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=" + opcoes.nome;
  Roda("openssl req -new -newkey rsa:2048 -nodes -keyout " + Aspas(resultado.arquivoChave) +
       " -out " + Aspas(base + ".csr") + " -subj " + Aspas(assunto));
  const std::string assinante = autoassinado ? " -selfsign -keyfile " + Aspas(resultado.arquivoChave)
                                             : " -cert " + Aspas(certificado_) + " -keyfile " + Aspas(chave_);
  std::string extensoes = std::string(" -extensions ") + (opcoes.servidor ? "servidor" : "usuario");
  // -extfile takes the place of the configuration's extension sections, so the usual usages are
  // written out again when only alternative names are given. This branch selects usuario even if
  // opcoes.servidor is set. Custom extensoes must end in a line break, since subjectAltName is
  // appended straight after them.
  if (!opcoes.nomesAlternativos.empty() || !opcoes.extensoes.empty()) {
    GravaArquivo(base + ".ext",
                 "[ usuario ]\n" +
                     (opcoes.extensoes.empty() ? std::string("basicConstraints = critical, CA:FALSE\n"
                                                             "keyUsage = critical, digitalSignature, nonRepudiation, "
                                                             "keyEncipherment\n"
                                                             "extendedKeyUsage = clientAuth, emailProtection\n")
                                               : opcoes.extensoes) +
                     (opcoes.nomesAlternativos.empty() ? "" : "subjectAltName = " + opcoes.nomesAlternativos + "\n"));
    extensoes = " -extfile " + Aspas(base + ".ext") + " -extensions usuario";
  }
  // A date given as text is passed on unchanged and wins over the offset in days.
  Roda("openssl ca -batch -notext -preserveDN -config " + Aspas(configuracao_) + assinante + extensoes +
       " -startdate " +
       (opcoes.inicio.empty() ? DataOpenSsl(opcoes.diasInicio) : opcoes.inicio) + " -enddate " +
       (opcoes.fim.empty() ? DataOpenSsl(opcoes.diasFim) : opcoes.fim) + " -in " + Aspas(base + ".csr") + " -out " +
       Aspas(resultado.arquivoCertificado));
  std::string cifra;
  if (opcoes.cifra == CifraPfx::Legado) cifra = " -legacy";
  if (opcoes.cifra == CifraPfx::Sha1TripleDes)
    cifra = " -certpbe PBE-SHA1-3DES -keypbe PBE-SHA1-3DES -macalg sha1";
  // The authority's certificate goes into the PFX beside the company's, but not that of any issuer
  // above it; a self-signed one has no chain to add.
  Roda("openssl pkcs12 -export" + cifra + " -inkey " + Aspas(resultado.arquivoChave) + " -in " +
       Aspas(resultado.arquivoCertificado) + (autoassinado ? "" : " -certfile " + Aspas(certificado_)) + " -name " +
       Aspas(opcoes.nome) + " -passout " + Aspas("pass:" + opcoes.senha) + " -out " +
       Aspas(resultado.arquivoPfx));
  resultado.pfx = LeArquivo(resultado.arquivoPfx);
  return resultado;
}

CertificadoTeste AutoridadeTeste::EmiteEmpresa(const std::string& razaoSocial,
                                               const std::string& cnpj, CifraPfx cifra) {
  OpcoesCertificado opcoes;
  opcoes.nome = razaoSocial + ":" + cnpj;
  opcoes.cifra = cifra;
  return Emite(opcoes);
}

}  // namespace tezmo::test
