#pragma once
// Where the server's events are shown: the window's event log, or a list in
// the tests. The service (uPexoPrincipal.h) writes the critical ones to the
// daily log itself and pumps the messages afterwards; the sink only shows.

#include <string>

class TSaidaEventos {
 public:
  virtual ~TSaidaEventos() = default;
  // One event; `critico` marks those that also went to the daily log.
  virtual void GravaEvento(const std::string& mensagem, bool critico) = 0;
};

// The line the event log shows for a message: the moment as
// "dd/mm/yy hh:nn:ss", then "-> " and the message, its control characters
// escaped as the daily log escapes them (ValorParaLog): always one line.
std::string LinhaEvento(double momento, const std::string& mensagem);
