#include "server/esteira/uRelatorPexo.h"

void TRelatorPexo::Protegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (...) {
    // whatever escapes the work is reported, and the caller goes on
    EventosException(std::current_exception());
  }
}
