#include "server/esteira/uPexoAgenda.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/operacoes/uEstadoServidor.h"

TAgendador::TAgendador() {
  fila_.SetRetencao([] { return EstadoServidor().processandoVerificacao; });
  PermiteChamadasHttp();
}

void TAgendador::Aguarda(int milissegundos) {
  // In slices, so that a stop asked by a signal handler (which can only set
  // the flag) ends the pause soon.
  constexpr int kFatiaMs = 100;
  for (int restante = milissegundos; restante > 0 && !ParadaPedida(); restante -= kFatiaMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(restante, kFatiaMs)));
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
  mudou_.wait(trava, [&] { return item->terminado; });
  return item->executado;
}

int TFilaPrincipal::Drena() {
  if (drenando_) return 0;
  drenando_ = true;
  int executados = 0;
  for (;;) {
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
    for (auto& item : itens_) item->terminado = true;
    itens_.clear();
  }
  mudou_.notify_all();
}
