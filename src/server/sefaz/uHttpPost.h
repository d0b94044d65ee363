#pragma once
// One HTTPS POST over libcurl (no other scheme is reached), shared by the
// SEFAZ SOAP caller and the Zandor client. A connection (with its TLS
// session) is kept for the next call to the same server with the same trust
// store and client certificate (and only for such a call: one company's
// session never carries another company's request); every call has a handle
// of its own. Sends no "Expect: 100-continue", verifies the server's
// certificate and takes the client certificate and key from memory only.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef void CURL;  // the libcurl easy handle, as <curl/curl.h> declares it
class TCertificado;

// The client certificate of a company, in memory: the certificate (followed
// by its chain, if any) and the private key, both PEM. Never written to disk.
struct TCertificadoCliente {
  std::string CertificadoPem;
  std::string ChavePem;
  bool Vazio() const { return CertificadoPem.empty() || ChavePem.empty(); }
};

// Time limits of one exchange, in milliseconds: the connection (TCP and TLS
// handshake) and the whole exchange from start to the last byte of the reply.
struct TTemposHttp {
  long ConexaoMs = 60000;
  long TotalMs = 120000;
};

struct TRequisicaoHttp {
  std::string Url;
  std::string Corpo;
  std::vector<std::string> Cabecalhos;  // "Name: value"
  TCertificadoCliente Certificado;      // empty: no client certificate
  // A PEM bundle of authorities trusted besides the system's store (the
  // SEFAZ servers use a chain the system's store does not hold); empty: none.
  std::string ArquivoCa;
  TTemposHttp Tempos;
  // Called with the prepared handle just before it is sent, for options of
  // the caller's own (the operations put the company's certificate on it).
  std::function<void(CURL*)> AntesDeEnviar;
};

// The largest reply body read, in bytes: far above the largest real answer
// (a DF-e distribution of 50 documents, a few MiB even when every document
// is a large NF-e). A longer reply ends the call as a transmission failure
// that may have reached the server; the body is never read past it.
inline constexpr std::size_t kTamanhoMaximoRespostaHttp = 64 * 1024 * 1024;

struct TRespostaHttp {
  long Status = 0;
  std::string ContentType;
  std::string Corpo;
};

// What went wrong when no HTTP reply could be read.
enum class TFalhaHttp {
  Conexao,              // refused, unreachable, name not resolved
  TempoEsgotado,        // a time limit of TTemposHttp passed
  CertificadoServidor,  // the server's certificate did not verify
  CertificadoCliente,   // the client certificate could not be used or was refused
  Tls,                  // any other TLS failure
  Transmissao           // the connection broke while sending or receiving
};

class EErroHttp : public std::runtime_error {
 public:
  EErroHttp(TFalhaHttp falha, int codigoCurl, const std::string& mensagem, bool podeTerChegado = false,
            bool pelaParada = false)
      : std::runtime_error(mensagem),
        falha_(falha),
        codigoCurl_(codigoCurl),
        podeTerChegado_(podeTerChegado),
        naParada_(pelaParada) {}
  TFalhaHttp Falha() const { return falha_; }
  int CodigoCurl() const { return codigoCurl_; }
  // True when the request may have reached the server: the connection was
  // made and the request began to go out before the failure (a reply cut
  // or lost, a time-out while waiting for it). False when nothing left.
  bool PodeTerChegado() const { return podeTerChegado_; }
  // True when the process is stopping and the request did not go out: the
  // call was refused before it began, or cut before its request left. The
  // call is one to make again once the program runs again.
  bool PelaParada() const { return naParada_ && !podeTerChegado_; }
  // True when the stop cut the call short, whether or not its request had
  // left: a call that changes nothing at the server can be made again.
  bool NaParada() const { return naParada_; }

 private:
  TFalhaHttp falha_;
  int codigoCurl_;
  bool podeTerChegado_;
  bool naParada_;
};

// Puts the client certificate and key on the handle (libcurl keeps its own
// copy, cleared with the handle). False when libcurl does not take them.
bool DefineCertificadoCliente(CURL* curl, const TCertificadoCliente& certificado);
// The same with a loaded certificate (its chain and key), used as it is, on
// a handle PostHttp prepared (inside AntesDeEnviar). False when the handle
// was not prepared by PostHttp or the certificate has no private key.
bool DefineCertificadoCliente(CURL* curl, const std::shared_ptr<const TCertificado>& certificado);

// The process is stopping: every call under way ends within a fraction of a
// second, whatever phase it is in, with "Chamada interrompida: o servidor
// está parando" (a transmission failure that may have reached the server
// when its request had begun to go out, PelaParada otherwise), and none
// starts until the calls are allowed again ("Chamada não feita: o servidor
// está parando", PelaParada). Safe in a signal handler.
void InterrompeChamadasHttp();
void PermiteChamadasHttp();

// While it lives, `acompanha` runs on this thread from the wait of every
// call this thread makes, at each look at the stop (about every tenth of a
// second): what a caller must keep doing however long a call waits (the
// server renews the hold of its configuration database). It must not
// raise; it may stop the calls (InterrompeChamadasHttp). The previous
// one is back when it ends.
// `aoTerminar`, when given, runs as each call of this thread ends (answered,
// failed or cut) and must not raise either; UrlEmCurso gives the address of
// the call under way.
class TAcompanhamentoChamadas {
 public:
  explicit TAcompanhamentoChamadas(std::function<void()> acompanha, std::function<void()> aoTerminar = {});
  ~TAcompanhamentoChamadas();
  TAcompanhamentoChamadas(const TAcompanhamentoChamadas&) = delete;
  TAcompanhamentoChamadas& operator=(const TAcompanhamentoChamadas&) = delete;
  // Runs the innermost one of this thread (the wait of a call calls it).
  static void DuranteChamada();
  // Runs the innermost one's `aoTerminar` (the end of a call calls it).
  static void FimDaChamada();
  // The address of the call this thread has under way (of those in flight
  // together, the one under way the longest); "" between calls.
  static std::string UrlEmCurso();

 private:
  std::function<void()> acompanha_;
  std::function<void()> aoTerminar_;
  TAcompanhamentoChamadas* anterior_;
};

// Posts the request and returns the reply whatever its HTTP status; throws
// EErroHttp when no reply could be read (the message says why, in Portuguese,
// with libcurl's own detail) and std::runtime_error when the CA bundle
// cannot be read.
TRespostaHttp PostHttp(const TRequisicaoHttp& requisicao);

// Closes, now, the connections this process's clients keep between
// transfers (SEFAZ's, Zandor's, the mail's) that no transfer is using: for a
// caller whose peer is about to go away, so the peer's end of a kept
// connection does not wait out its idle time.
void FechaConexoesDosClientes();
