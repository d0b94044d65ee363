#pragma once
// Test certificates made at test time with the openssl command-line tool: a
// certificate authority in a scratch folder and certificates it issues
// (company certificates with a Brazilian-style subject, expired ones, TLS
// server certificates for 127.0.0.1), each also packed as a PKCS#12 file with
// a password. Nothing here is committed; every key lives in the folder given.

#include <string>

namespace tezmo::test {

// How the PKCS#12 file protects its contents.
enum class CifraPfx {
  Atual,         // OpenSSL 3's default: AES-256-CBC with PBKDF2
  Legado,        // "-legacy": RC2-40 for the certificates, 3DES for the key
  Sha1TripleDes  // PBE-SHA1-3DES for both, SHA-1 MAC
};

struct OpcoesCertificado {
  std::string nome;                     // the subject's CN
  std::string senha = "Senha#Teste1";   // password of the PKCS#12 file
  int diasInicio = -1;                  // start of validity, in days from now
  int diasFim = 365;                    // end of validity, in days from now
  std::string inicio{};                 // start as openssl ca takes it ("20180101000000Z"), over diasInicio
  std::string fim{};                    // end, likewise, over diasFim
  CifraPfx cifra = CifraPfx::Atual;
  bool servidor = false;                // TLS server for IP 127.0.0.1 and localhost
  std::string nomesAlternativos{};      // a user's subjectAltName, as openssl writes it
                                        // ("otherName:2.16.76.1.3.3;PRINTABLESTRING:...")
  std::string extensoes;                // a user's extensions in the place of a signer's, as
                                        // openssl's configuration writes them, one a line
                                        // ("basicConstraints = critical, CA:TRUE\n...")
};

struct CertificadoTeste {
  std::string pfx;                 // bytes of the PKCS#12 file
  std::string senha;               // its password
  std::string arquivoPfx;          // the same PKCS#12 file
  std::string arquivoCertificado;  // PEM of the certificate
  std::string arquivoChave;        // PEM of its private key, unencrypted
};

class AutoridadeTeste {
 public:
  // Creates the authority's key and certificate in `pasta`, self-signed or,
  // for an intermediate authority, issued by `emissora`; valid from twenty
  // years ago (documents of years ago are checked at their date of issue)
  // to ten years from now.
  explicit AutoridadeTeste(const std::string& pasta, const std::string& nome = "AC TESTE TEZMO",
                           const AutoridadeTeste* emissora = nullptr);

  // PEM of the authority's certificate, to trust in verifications.
  const std::string& ArquivoCertificado() const { return certificado_; }

  // Issues a certificate signed by this authority; throws when openssl fails.
  CertificadoTeste Emite(const OpcoesCertificado& opcoes);

  // A certificate signed with its own new key (no authority issued it), with
  // the subject and validity Emite would give it.
  CertificadoTeste Autoassinado(const OpcoesCertificado& opcoes);

  // A valid company certificate: "CN=<razao>:<cnpj>, OU=..., O=ICP-Brasil, C=BR".
  CertificadoTeste EmiteEmpresa(const std::string& razaoSocial, const std::string& cnpj,
                                CifraPfx cifra = CifraPfx::Atual);

 private:
  std::string pasta_;
  std::string configuracao_;
  std::string certificado_;
  std::string chave_;
  int emitidos_ = 0;

  CertificadoTeste Assina(const OpcoesCertificado& opcoes, bool autoassinado);
};

}  // namespace tezmo::test
