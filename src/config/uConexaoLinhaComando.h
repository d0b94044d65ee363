#pragma once
// TezmoNFeConfig --conexao OPÇÕES: writes the connection file without a
// window, the same file the connection dialog writes (its passwords
// protected). It starts from the file's values when the file exists, so an
// option not given keeps what the file holds (a plain password is written
// back protected). Passwords come from the environment, never from the
// command line, where any user of the machine could read them. The key
// file of the passwords is made when missing, for every database kind; run
// as root, it is given to the user that runs the service.

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr const char* kVariavelSenhaBanco = "TEZMO_NFE_SENHA_BANCO";
inline constexpr const char* kVariavelSenhaErp = "TEZMO_NFE_SENHA_ERP";

// The options, as --help-like text.
std::string UsoConexao();

// Writes `arquivo` from `opcoes` (the arguments after --conexao; none is an
// error: that is the dialog's case; "--help" prints UsoConexao()). Exit status: 0 written, 1 the file
// or the key file could not be written, 2 an unknown option, a missing
// value (the dialog's message) or an unknown service user, said on
// `erros`.
int GravaConexaoPorOpcoes(const std::vector<std::string>& opcoes, const std::string& arquivo, std::ostream& saida,
                          std::ostream& erros);
