/*
 * Lets a thread wait without missing a stop, and lets other threads hand it work. PedeParada sets
 * a flag and signals an eventfd; the waits test the flag, sleep on the descriptor and tell systemd
 * between sleeps that the program is alive. In TFilaPrincipal a caller queues an item and blocks
 * until Drena has run it or Fecha has dropped it.
 */
#include "server/esteira/uPexoAgenda.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "foundation/texto/uAvisoSystemd.h"
#include "server/operacoes/uEstadoServidor.h"

TAgendador::TAgendador() : avisoParada_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Drena asks this before each item, so queued work is held while a verification is being
  // processed.
  fila_.SetRetencao([] { return EstadoServidor().processandoVerificacao; });
  PermiteChamadasHttp();
}

TAgendador::~TAgendador() {
  if (avisoParada_ >= 0) ::close(avisoParada_);
}

void TAgendador::PedeParada() {
  // The flag goes first, so a wait woken by the descriptor already finds the stop requested.
  paradaPedida_.store(true);
  InterrompeChamadasHttp();
  if (avisoParada_ >= 0) {
    const std::uint64_t um = 1;
    [[maybe_unused]] const ssize_t escrito = ::write(avisoParada_, &um, sizeof um);
  }
}

void TAgendador::Aguarda(int milissegundos) {
  using namespace std::chrono;
  const auto fim = steady_clock::now() + milliseconds(milissegundos);
  const int vigia = AvisoSystemd().IntervaloVigiaMs();
  while (!ParadaPedida()) {
    AvisoSystemd().Vivo();
    const long long restante = duration_cast<milliseconds>(fim - steady_clock::now()).count();
    if (restante <= 0) return;
    // A long wait is cut into slices no longer than the watchdog interval: 25000 ms with an
    // interval of 10000 sleeps about 10000, 10000 and 5000, with a sign of life before each.
    const int espera = static_cast<int>(vigia > 0 ? std::min<long long>(restante, vigia) : restante);
    if (avisoParada_ < 0) {
      std::this_thread::sleep_for(milliseconds(std::min(espera, 100)));
      continue;
    }
    pollfd parada{.fd = avisoParada_, .events = POLLIN, .revents = 0};
    // An interrupted poll just goes round with the remaining time worked out afresh; after another
    // error the short sleep keeps the loop from spinning.
    if (::poll(&parada, 1, espera) < 0 && errno != EINTR) std::this_thread::sleep_for(milliseconds(100));
  }
}

void TAgendador::AguardaChamadas(int milissegundos, TChamadasSimultaneas& chamadas) {
  using namespace std::chrono;
  // As often as a call alone looks at the stop and runs its watcher.
  constexpr int kIntervaloMs = 100;
  // A negative milissegundos means no time limit: fim is then not consulted, and the wait ends
  // with the calls or a stop.
  const auto fim = steady_clock::now() + milliseconds(std::max(milissegundos, 0));
  const int vigia = AvisoSystemd().IntervaloVigiaMs();
  while (!ParadaPedida() && chamadas.EmCurso() > 0) {
    TAcompanhamentoChamadas::DuranteChamada();
    AvisoSystemd().Vivo();
    int espera = vigia > 0 ? std::min(kIntervaloMs, vigia) : kIntervaloMs;
    if (milissegundos >= 0) {
      const long long restante = duration_cast<milliseconds>(fim - steady_clock::now()).count();
      if (restante <= 0) return;
      espera = static_cast<int>(std::min<long long>(espera, restante));
    }
    if (chamadas.Aguarda(espera, avisoParada_)) return;
  }
}

bool TFilaPrincipal::ExecutaEAguarda(std::function<void()> trabalho) {
  auto item = std::make_shared<TItem>();
  item->trabalho = std::move(trabalho);
  {
    std::lock_guard<std::mutex> trava(mutex_);
    if (fechada_) return false;
    itens_.push_back(item);
  }
  mudou_.notify_all();
  if (aoEnfileirar_) aoEnfileirar_();
  std::unique_lock<std::mutex> trava(mutex_);
  // Drena or Fecha sets terminado, so the draining thread must not wait here for its own item.
  // executado tells them apart: true after a run, even one that threw, false when Fecha dropped
  // the item.
  mudou_.wait(trava, [&] { return item->terminado; });
  return item->executado;
}

int TFilaPrincipal::Drena() {
  // Work that itself calls Drena gets 0 back, instead of running later items inside the present
  // one.
  if (drenando_) return 0;
  drenando_ = true;
  int executados = 0;
  for (;;) {
    // Tested before an item is taken out, so held work stays queued in its order and its callers
    // go on waiting.
    if (retencao_ && retencao_()) break;
    std::shared_ptr<TItem> item;
    {
      std::lock_guard<std::mutex> trava(mutex_);
      if (itens_.empty()) break;
      item = itens_.front();
      itens_.pop_front();
    }
    try {
      item->trabalho();
    } catch (...) {
      // The handed work reports its own errors; the caller only waits.
    }
    {
      std::lock_guard<std::mutex> trava(mutex_);
      item->terminado = true;
      item->executado = true;
    }
    mudou_.notify_all();
    ++executados;
  }
  drenando_ = false;
  return executados;
}

std::size_t TFilaPrincipal::Pendentes() {
  std::lock_guard<std::mutex> trava(mutex_);
  return itens_.size();
}

void TFilaPrincipal::AguardaPendentes(std::size_t quantidade) {
  std::unique_lock<std::mutex> trava(mutex_);
  mudou_.wait(trava, [&] { return itens_.size() >= quantidade; });
}

void TFilaPrincipal::Fecha() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    fechada_ = true;
    // An item Drena has already taken out is not in itens_ and still finishes as executed.
    for (auto& item : itens_) item->terminado = true;
    itens_.clear();
  }
  mudou_.notify_all();
}
