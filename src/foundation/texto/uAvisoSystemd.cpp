/*
 * Tells systemd about the state of the program, one datagram per message. The public methods only
 * put together the text and pass it to Envia, which opens a socket, sends once without waiting and
 * closes it, so a failed send is silent. AvisoSystemd builds the process's single object on its
 * first call, from environment variables it then clears. The watchdog's time sets the pace at
 * which Vivo lets messages through, with an atomic time stamp shared between threads.
 */
#include "foundation/texto/uAvisoSystemd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

long long AgoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The protocol separates its assignments by line breaks, so one left inside a status would begin
// another assignment.
std::string UmaLinha(std::string texto) {
  for (char& c : texto)
    if (c == '\n' || c == '\r') c = ' ';
  return texto;
}

// Gives 0 for null, empty, zero, negative or partly numeric text: "250" gives 250, "12x" gives 0.
long long Numero(const char* texto) {
  if (!texto || !*texto) return 0;
  char* fim = nullptr;
  const long long valor = std::strtoll(texto, &fim, 10);
  return *fim == '\0' && valor > 0 ? valor : 0;
}

}  // namespace

// The test reads socket_, not the parameter, which has been moved from by then; this relies on
// socket_ being declared first.
TAvisoSystemd::TAvisoSystemd(std::string socket, long long vigiaMicrossegundos)
    : socket_(std::move(socket)), vigiaMicrossegundos_(socket_.empty() ? 0 : vigiaMicrossegundos) {}

int TAvisoSystemd::IntervaloVigiaMs() const {
  if (vigiaMicrossegundos_ <= 0) return 0;
  // Microseconds over 4000 is a quarter of the time in milliseconds: 30000000 gives 7500. A tiny
  // result is raised to 1, since 0 means no watchdog.
  const long long quarto = vigiaMicrossegundos_ / 4000;
  return static_cast<int>(quarto < 1 ? 1 : quarto);
}

void TAvisoSystemd::Pronto(const std::string& situacao) { Envia("READY=1\nSTATUS=" + UmaLinha(situacao)); }

void TAvisoSystemd::Situacao(const std::string& situacao) { Envia("STATUS=" + UmaLinha(situacao)); }

void TAvisoSystemd::Estende(double segundos, const std::string& situacao) {
  const long long microssegundos = segundos > 0 ? static_cast<long long>(segundos * 1e6) : 0;
  Envia("EXTEND_TIMEOUT_USEC=" + std::to_string(microssegundos) + "\nSTATUS=" + UmaLinha(situacao));
}

void TAvisoSystemd::Parando(const std::string& situacao) { Envia("STOPPING=1\nSTATUS=" + UmaLinha(situacao)); }

void TAvisoSystemd::Vivo() {
  const int intervalo = IntervaloVigiaMs();
  if (intervalo == 0) return;
  const long long agora = AgoraMs();
  long long ultimo = ultimoVivoMs_.load();
  // The initial -1 lets the first call through. With an interval of 7500, calls less than 3750 ms
  // after the last one return here.
  if (ultimo >= 0 && agora - ultimo < intervalo / 2) return;
  // One thread of those that look at once sends it.
  if (!ultimoVivoMs_.compare_exchange_strong(ultimo, agora)) return;
  Envia("WATCHDOG=1");
}

void TAvisoSystemd::Envia(const std::string& mensagem) const {
  if (socket_.empty()) return;
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // A name that fills sun_path is dropped too, which leaves room for the final NUL that the zeroed
  // structure supplies.
  if (socket_.size() >= sizeof endereco.sun_path) return;
  std::memcpy(endereco.sun_path, socket_.data(), socket_.size());
  // An abstract name starts with a NUL byte in place of the '@'.
  if (socket_[0] == '@') endereco.sun_path[0] = '\0';
  // The length of an abstract name is significant, so it takes no final NUL: "@abc" counts 4 bytes
  // of name, "/a/b" counts 5.
  const socklen_t tamanho =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size() + (socket_[0] == '@' ? 0 : 1));
  const int descritor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descritor < 0) return;
  // The manager that does not read is no reason to wait or to fail.
  [[maybe_unused]] const ssize_t enviado =
      ::sendto(descritor, mensagem.data(), mensagem.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&endereco), tamanho);
  ::close(descritor);
}

TAvisoSystemd& AvisoSystemd() {
  static TAvisoSystemd aviso = [] {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    const char* pid = std::getenv("WATCHDOG_PID");
    // Without WATCHDOG_PID the time is accepted; with it, the number must be this process's own.
    const bool vigiaDesteProcesso = !pid || !*pid || Numero(pid) == static_cast<long long>(::getpid());
    const long long vigia = vigiaDesteProcesso ? Numero(std::getenv("WATCHDOG_USEC")) : 0;
    // Copied before the variables are removed, since getenv's pointer need not outlive unsetenv.
    const std::string nome = socket ? socket : "";
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
    return TAvisoSystemd(nome, vigia);
  }();
  return aviso;
}
