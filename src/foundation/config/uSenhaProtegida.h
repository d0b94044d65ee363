#pragma once
// The protected form of stored passwords, the same in every program: the
// connection file's Senha and the certificate and e-mail passwords of the
// companies.
//
// A protected value is "enc:v2:" + Base64(nonce | ciphertext | tag),
// AES-256-GCM with a 12-byte random nonce and a 16-byte tag, bound to its
// place: the table or file, the company's key or the file's section, and
// the column or key it is stored under are the cipher's associated data, so
// a value copied to another column, section or company does not decrypt
// there and no password is used. The key is the installation's own, kept
// in a key file readable by its owner only (mode 0600), made on the first
// protection. The key file lies beside the programs (PastaPrograma() +
// "TezmoNFe.chave") unless the environment variable TEZMO_NFE_CHAVE names
// another file, so that programs of one installation running on several
// hosts can share one key. The key file is read only when it is itself a
// regular file (not a symlink) owned by the running user with no group or
// other permission, as checked on the open file; otherwise ESenhaProtegida
// says how to fix it (chmod 600) and no password is read with it.
//
// Two older forms are still read: "enc:" + Base64 of the same bytes without
// a place (written before values were bound), and a value without the
// marker, a password stored before protection existed, read as it stands.
// Both are written bound at their next save (SenhaNoLugar).

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>

// A protected value that cannot be turned back into a password (no key file,
// another installation's key, a value of another place, a damaged value), or
// a key file that cannot be made or read. The message never holds the
// password or the stored value.
class ESenhaProtegida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Marker that starts every protected value, bound or not.
inline constexpr const char* kMarcaSenhaProtegida = "enc:";
// Marker of a value bound to its place (it starts with kMarcaSenhaProtegida;
// ":" is not a Base64 character, so no older value starts with it).
inline constexpr const char* kMarcaSenhaNoLugar = "enc:v2:";
// Environment variable naming the key file.
inline constexpr const char* kVariavelArquivoChave = "TEZMO_NFE_CHAVE";

// The columns of QZEV_EMPRESAS that hold protected passwords.
inline constexpr const char* kColunaSenhaCertificado = "PASSWD_CERTIFICADO";
inline constexpr const char* kColunaSenhaEmail = "SENHA_EMAIL";

// Where a protected value is stored.
struct TLugarSenha {
  std::string origem;    // the table or the file: "QZEV_EMPRESAS", "TezmoNFeConexao.dat"
  std::string registro;  // the company's key (FormataEmissor) or the file's section
  std::string campo;     // the column or the key
  // The place in words, for messages: "de QZEV_EMPRESAS.SENHA_EMAIL, empresa
  // 11222333000181@1@1", "da seção BANCO_SVR de TezmoNFeConexao.dat".
  std::string Descricao() const;
  bool operator==(const TLugarSenha&) const = default;
};

// A password column of the company CNPJ, ID_SERVER, ID_INSTANCIA.
TLugarSenha LugarSenhaEmpresa(const std::string& coluna, const std::string& cnpj, const std::string& idServer,
                              const std::string& idInstancia);
// The key Senha of a section of the connection file.
TLugarSenha LugarSenhaConexao(const std::string& secao);

// The key file in use now: the environment variable's value when set and not
// empty, otherwise "TezmoNFe.chave" in the program folder.
std::string ArquivoChaveSenha();

// The user that runs the service, to whom a set-up run as root gives the
// key file.
struct TUsuarioChave {
  uid_t uid;
  gid_t gid;
};

// Makes the key file when there is none (owner-only, as the first
// protection would) and reads the one there, so that a key that cannot be
// made or used is said now. With `servico` (the set-up run as root) a key
// file of root's becomes that user's, and for the rest of this run the
// program accepts that user's key file as its own: root writes the
// passwords the service reads. An existing key is never replaced. True
// when the key was made now; ESenhaProtegida says why it cannot be made,
// read or given.
bool PreparaChaveSenha(const std::optional<TUsuarioChave>& servico = std::nullopt);

// True when the stored value carries the marker of the protected form
// (bound or not).
bool EhSenhaProtegida(const std::string& armazenada);
// True when the stored value is protected but bound to no place (written
// before values were bound).
bool EhSenhaSemLugar(const std::string& armazenada);

// The protected form of `senha` bound to `lugar`; the key file is made when
// missing. An empty password stays empty: there is nothing to protect.
std::string ProtegeSenha(const std::string& senha, const TLugarSenha& lugar);

// The password behind a value stored at `lugar`: a bound value is decrypted
// for that place, an unbound one as it was written, any other value comes
// back unchanged. Throws ESenhaProtegida, naming the place, when a protected
// value does not decrypt there (written for another place, damaged, or of
// another installation's key).
std::string RevelaSenha(const std::string& armazenada, const TLugarSenha& lugar);

// The value to store at `lugar` for a value that was stored at `anterior`
// (the same column of the row before its key changed, or `lugar` itself):
// a value already bound to `lugar` as it stands; a plain value, an unbound
// one, or one bound to `anterior`, protected for `lugar`. Throws
// ESenhaProtegida when a protected value opens at neither place.
std::string SenhaNoLugar(const std::string& armazenada, const TLugarSenha& anterior, const TLugarSenha& lugar);
