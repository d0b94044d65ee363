#pragma once
// The e-mail sender of the emission road: one prepared message over SMTP
// with a company's account, through libcurl.
//
//   TMensagemEmail m;                  // addresses, subject, body, attachments
//   TPexoEmail email;
//   email.SetArquivoCa(pathCa);        // authorities besides the system's
//   const TResultadoOperacao envio = email.Enviar(servidor, usuario, senha, porta, usaTls, m, 35);
//   if (!envio.sucesso) log(envio.xMotivo);  // "Erro ao enviar e-mail: [...]", the cause in Portuguese
//
// Enviar speaks TLS from the first byte when asked (the "smtps" form);
// otherwise plain SMTP for an account without a login, and STARTTLS,
// required, for one that logs in, so a password never crosses a plain
// connection. Enviar365 connects in plain text and requires STARTTLS
// before anything else. TLS is 1.2 or later and the server's certificate is
// verified against the system's store plus the optional bundle. The
// password goes to libcurl only: it is in no log and no error text.
//
// The connection stays open for the next mail of the same account (server,
// port, security, user, password and bundle all the same; never another
// account's), and is not reused once idle for 30 seconds. A mail that
// fails on a kept connection before any of it went out (the server had
// dropped the connection) goes once more on a new one; a mail of which
// anything went out is never sent again.
//
// The message is multipart/mixed: the UTF-8 text body, then each attachment
// from memory (Base64), under its file name. Subject and display name are
// written as RFC 2047 encoded words where they need it; the address headers
// are folded between addresses, so no line nears the 998 characters a
// server takes; recipients that are not addresses (EnderecoEmailValido),
// which could break a header, are left out.
//
// The mail goes to every recipient the server takes: one it refuses (an
// unknown mailbox's 550) is named in DestinatariosRecusados and the send
// still succeeds; only a mail that no recipient was taken for fails, its
// text naming each with the server's answer.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "foundation/texto/uResultadoOperacao.h"

struct TAnexoEmail {
  std::string Nome;      // the file name the recipient sees; ".pdf" ones go as PDF, others as XML
  std::string Conteudo;  // its bytes
};

struct TMensagemEmail {
  std::string EnderecoRemetente;  // the From address (also the envelope sender)
  std::string NomeRemetente;      // its display name
  std::vector<std::string> Destinatarios;
  std::vector<std::string> ResponderPara;
  std::string Assunto;
  std::string Corpo;                 // plain text, UTF-8
  std::vector<TAnexoEmail> Anexos;   // in order
  void Clear() { *this = TMensagemEmail(); }
};

// The cause alone of a failed send, without the "Erro ao enviar e-mail: [...]"
// around it.
std::string CausaDaFalhaEmail(const TResultadoOperacao& envio);

class TPexoEmail {
 public:
  // Plain SMTP on the port, or implicit TLS when `usaTls`. Authenticates
  // only when the user and the password, trimmed, are both non-empty.
  // Waits one second before connecting. A success when the message was
  // taken; a failure's text is "Erro ao enviar e-mail: [" + why + "]".
  TResultadoOperacao Enviar(const std::string& servidor, const std::string& usuario, const std::string& senha,
                            int porta, bool usaTls, const TMensagemEmail& mensagem, int tempoLimiteSegundos);
  // SMTP with STARTTLS required, always authenticating.
  TResultadoOperacao Enviar365(const std::string& servidor, const std::string& usuario, const std::string& senha,
                               int porta, const TMensagemEmail& mensagem, int tempoLimiteSegundos);

  // The pause before connecting (none given: a real one-second sleep).
  void SetEspera(std::function<void(int milissegundos)> espera) { FEspera = std::move(espera); }

  // The recipients the server refused in the last send that went out, as
  // "address (answer)" joined by "; "; empty when it took them all.
  const std::string& DestinatariosRecusados() const { return FDestinatariosRecusados; }

  // A PEM bundle of authorities trusted besides the system's store (the
  // connection file's PATH_CA); empty: the system's store alone.
  void SetArquivoCa(const std::string& arquivo) { FArquivoCa = arquivo; }

 private:
  enum class TSeguranca { Nenhuma, Implicita, StartTls };
  TResultadoOperacao Envia(const std::string& servidor, int porta, TSeguranca seguranca, bool autentica,
                           const std::string& usuario, const std::string& senha, const TMensagemEmail& mensagem,
                           int tempoLimiteSegundos);

  std::string FArquivoCa;
  std::function<void(int)> FEspera;
  std::string FDestinatariosRecusados;
};

// The longest address SMTP carries (RFC 5321's path, without its "<>").
inline constexpr std::size_t kTamanhoMaximoEndereco = 254;

// An address that can stand alone inside <...> in a header and in the SMTP
// envelope: text "@" text, at most kTamanhoMaximoEndereco long, without
// blanks, controls and the characters < > , ; " ( ) [ ] \.
bool EnderecoEmailValido(const std::string& endereco);

// The addresses of a list separated by ";" or ",", trimmed, empty ones left out.
std::vector<std::string> SeparaEnderecosEmail(const std::string& lista);

// A header text as RFC 2047 encoded words ("=?UTF-8?B?...?=", each at most
// 75 characters, split between whole UTF-8 characters, joined by blanks).
std::string CodificaCabecalhoEmail(const std::string& texto);
