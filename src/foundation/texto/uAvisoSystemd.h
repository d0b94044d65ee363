#pragma once
// The program's word to the service manager that started it, in systemd's
// notification protocol: one datagram per message to the socket that
// NOTIFY_SOCKET names (a path, or an abstract name written "@name"). Started
// by anything else (a terminal, a test), no socket is named and every
// message is dropped. The watchdog (WatchdogSec= of the unit, handed as
// WATCHDOG_USEC) expects "WATCHDOG=1" within its time, or the service is
// ended and started again: it is sent only from where the program shows it
// goes on (its main loop, the wait of a call, a designed pause), never from
// a thread of its own that would go on sending for a program that is stuck.

#include <atomic>
#include <string>

class TAvisoSystemd {
 public:
  // `socket`: NOTIFY_SOCKET's value ("" none); `vigiaMicrossegundos`: the
  // watchdog's time (0 none).
  TAvisoSystemd(std::string socket, long long vigiaMicrossegundos);
  TAvisoSystemd(const TAvisoSystemd&) = delete;
  TAvisoSystemd& operator=(const TAvisoSystemd&) = delete;

  bool Ativo() const { return !socket_.empty(); }
  // How often the program must show it goes on, in milliseconds: a quarter
  // of the watchdog's time, so a late main loop still arrives in time; 0
  // without a watchdog.
  int IntervaloVigiaMs() const;

  // "READY=1": the service is active; with what it shows (STATUS=).
  void Pronto(const std::string& situacao);
  // "STATUS=": the line `systemctl status` shows (one line: line breaks
  // become blanks).
  void Situacao(const std::string& situacao);
  // "EXTEND_TIMEOUT_USEC=": the start (or the stop) takes longer than the
  // unit's time-out; the manager waits `segundos` more from now. With what
  // it shows (STATUS=).
  void Estende(double segundos, const std::string& situacao);
  // "STOPPING=1": the program is ending.
  void Parando(const std::string& situacao);
  // "WATCHDOG=1", at most once in half the interval above (callers may call
  // it as often as they look at the stop). From any thread.
  void Vivo();

 private:
  void Envia(const std::string& mensagem) const;

  const std::string socket_;
  const long long vigiaMicrossegundos_;
  std::atomic<long long> ultimoVivoMs_{-1};
};

// The process's own, read once from its environment (NOTIFY_SOCKET,
// WATCHDOG_USEC and WATCHDOG_PID, which must name this process), which then
// loses them, so no program it starts speaks for it.
TAvisoSystemd& AvisoSystemd();
