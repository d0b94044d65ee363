#include "foundation/texto/uContextoPrograma.h"

namespace {

std::atomic<TContextoPrograma*> contextoAtual{nullptr};

}  // namespace

TContextoPrograma::TContextoPrograma() : anterior_(contextoAtual.load()), instalado_(true) { contextoAtual = this; }

TContextoPrograma::TContextoPrograma(TProcesso) {}

TContextoPrograma::~TContextoPrograma() {
  Esvazia();
  if (instalado_) contextoAtual = anterior_;
}

void TContextoPrograma::Esvazia() {
  // A part's destructor may still read another part of this context, or
  // ask for one anew: each part leaves the list before it ends.
  std::unique_lock<std::recursive_mutex> trava(trava_);
  while (!partes_.empty()) {
    std::shared_ptr<void> ultima = std::move(partes_.back().valor);
    partes_.pop_back();
    trava.unlock();
    ultima.reset();
    trava.lock();
  }
}

TContextoPrograma& TContextoPrograma::Atual() {
  if (TContextoPrograma* atual = contextoAtual.load()) return *atual;
  return DoProcesso();
}

TContextoPrograma& TContextoPrograma::DoProcesso() {
  static TContextoPrograma processo{TProcesso{}};
  return processo;
}
