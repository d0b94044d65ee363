#pragma once
// The protected form of stored passwords, the same in every program: the
// connection file's Senha and the certificate and e-mail passwords of the
// companies.
//
// A protected value is "enc:" + Base64(nonce | ciphertext | tag), AES-256-GCM
// with a 12-byte random nonce and a 16-byte tag. The key is the
// installation's own, kept in a key file readable by its owner only (mode
// 0600), made on the first protection. The key file lies beside the
// programs (PastaPrograma() + "TezmoNFe.chave") unless the environment
// variable TEZMO_NFE_CHAVE names another file, so that programs of one
// installation running on several hosts can share one key. The key file is
// read only when it is itself a regular file (not a symlink) owned by the
// running user with no group or other permission, as checked on the open
// file; otherwise ESenhaProtegida says how to fix it (chmod 600) and no
// password is read with it. A value without
// the marker is a password stored before protection existed and is read as
// it stands.

#include <stdexcept>
#include <string>

// A protected value that cannot be turned back into a password (no key file,
// another installation's key, a damaged value), or a key file that cannot be
// made or read. The message never holds the password or the stored value.
class ESenhaProtegida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Marker that starts every protected value.
inline constexpr const char* kMarcaSenhaProtegida = "enc:";
// Environment variable naming the key file.
inline constexpr const char* kVariavelArquivoChave = "TEZMO_NFE_CHAVE";

// The key file in use now: the environment variable's value when set and not
// empty, otherwise "TezmoNFe.chave" in the program folder.
std::string ArquivoChaveSenha();

// True when the stored value carries the marker of the protected form.
bool EhSenhaProtegida(const std::string& armazenada);

// The protected form of `senha`; the key file is made when missing. An empty
// password stays empty: there is nothing to protect.
std::string ProtegeSenha(const std::string& senha);

// The password behind a stored value: a protected value is decrypted, any
// other value comes back unchanged. Throws ESenhaProtegida when a protected
// value does not decrypt with the installation's key.
std::string RevelaSenha(const std::string& armazenada);
