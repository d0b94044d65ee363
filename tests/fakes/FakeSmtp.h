#pragma once
// A real SMTP server on loopback for the tests: tests/fakes/smtp_server.py
// (Debian's python3-aiosmtpd) started as a child process on a port the system
// chooses, in plain, STARTTLS (required or offered) or implicit-TLS mode,
// optionally with a user and password it accepts. Like a real server it
// refuses a message with a line over 998 characters, and may refuse
// mailboxes it does not have. It keeps every message it
// takes, read back by Python's own e-mail parser, so a test checks what
// arrived independently of the sender that wrote it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace tezmo::fakes {

// StartTlsOpcional offers STARTTLS and AUTH, and lets a session go on (and
// log in) without TLS, as many LAN servers do.
enum class TModoSmtp { Plain, StartTls, StartTlsOpcional, Tls };

struct TConfiguracaoFakeSmtp {
  TModoSmtp Modo = TModoSmtp::Plain;
  std::string ArquivoCertificado, ArquivoChave;  // PEM; for StartTls and Tls
  std::string Usuario, Senha;                    // AUTH is offered when Usuario is set
  // The MAIL after this many messages on one connection is answered 421 and
  // the connection closed (0: no limit).
  int MensagensPorSessao = 0;
  // The message, counted from 1 as its data arrives, answered 451 and not
  // kept (0: none).
  int RecusaMensagem = 0;
  // Mailboxes that do not exist there: RCPT TO any of them is answered 550
  // (the message's other recipients are taken).
  std::vector<std::string> CaixasInexistentes;
  // That 550 comes as this many "550-" continuation lines before its last
  // "550 " line, as a server may send a long reason (0: one line).
  int ContinuacoesRecusa = 0;
};

struct TAnexoSmtp {
  std::string Nome, Tipo;  // file name and content type, as the parser read them
  std::string Conteudo;    // the decoded bytes
};

struct TMensagemSmtp {
  std::string De;                 // MAIL FROM
  std::vector<std::string> Para;  // RCPT TO, in order
  bool Autenticado = false;
  std::string Usuario;  // the login of the session, when it authenticated
  bool Tls = false;     // the message came over TLS
  // Headers decoded by the parser (RFC 2047 words turned back into text).
  std::string Assunto, Remetente, Destinatarios, ResponderPara;
  std::string Tipo;   // content type of the message
  std::string Corpo;  // the text/plain body, decoded
  std::vector<TAnexoSmtp> Anexos;
  std::string Dados;  // the message as received
  int Sessao = 0;     // the connection it came over, numbered from 1 as accepted
};

class FakeSmtp {
 public:
  // Starts the server and waits until it accepts connections; throws when it
  // does not start.
  explicit FakeSmtp(const TConfiguracaoFakeSmtp& configuracao);
  // Stops the server (only the process this object started).
  ~FakeSmtp();
  FakeSmtp(const FakeSmtp&) = delete;
  FakeSmtp& operator=(const FakeSmtp&) = delete;

  int Porta() const { return porta_; }
  // The messages taken so far, in arrival order.
  std::vector<TMensagemSmtp> Mensagens() const;
  // One line per AUTH attempt: the login, then "aceito" or "recusado".
  std::vector<std::string> Autenticacoes() const;
  // The connections of the messages refused by RecusaMensagem.
  std::vector<std::string> SessoesRecusadas() const;
  // The recipients answered 550 (CaixasInexistentes), in the order asked.
  std::vector<std::string> CaixasRecusadas() const;
  // Closes every open client connection, as a server that drops its idle
  // clients, and returns once they are all closed.
  void FechaConexoes();

 private:
  tezmo::test::PastaTemporaria pasta_;
  pid_t pid_ = -1;
  int porta_ = 0;
};

}  // namespace tezmo::fakes
