#include "server/esteira/uRelatorPexo.h"

void TRelatorPexo::Protegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (...) {
    EventosException(std::current_exception());
  }
}
