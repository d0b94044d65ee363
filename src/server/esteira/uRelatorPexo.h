#pragma once
// What the request pipeline tells the one who runs it: the events it logs
// and the errors that escaped a row or a pass. The service of the event-log
// window (uPexoPrincipal.h) is the program's reporter; the pipeline knows
// it only through this interface.

#include <exception>
#include <functional>
#include <string>

class TRelatorPexo {
 public:
  virtual ~TRelatorPexo() = default;
  // One event; a critical one also goes to the daily log.
  virtual void GravaEvento(const std::string& mensagem, bool critico) = 0;
  // An error nothing else caught.
  virtual void EventosException(const std::exception_ptr& erro) = 0;
  // Runs `acao`, handing any error to EventosException (what every timer and
  // button handler goes through).
  void Protegido(const std::function<void()>& acao);
};
