/*
 * Runs other threads' calls on the main thread: queueing one posts DrenaFila to destino_'s event
 * loop, and DrenaFila returns after 200 ms while calls stay held back.
 */
#include "server/app/uAgendadorQt.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// How soon calls held back by a request pass are tried again.
constexpr int kEsperaRetidas = 200;  // milliseconds

}  // namespace

TTemporizadorQt::TTemporizadorQt() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Dispara(); });
}

void TTemporizadorQt::SetEnabled(bool ligado) {
  // start() on a running QTimer would begin its interval again.
  if (ligado == timer_.isActive()) return;
  ligado ? timer_.start() : timer_.stop();
}

TAgendadorQt::TAgendadorQt(QObject* contexto) : destino_(contexto) {
  Fila().SetAoEnfileirar([this] {
    if (destino_)
      QMetaObject::invokeMethod(
          destino_, [this] { DrenaFila(); }, Qt::QueuedConnection);
  });
}

void TAgendadorQt::DrenaFila() {
  Fila().Drena();
  if (destino_ && Fila().Pendentes() > 0) QTimer::singleShot(kEsperaRetidas, destino_, [this] { DrenaFila(); });
}

// The queue's callback captures this object, so the queue is closed before it goes.
TAgendadorQt::~TAgendadorQt() { Fila().Fecha(); }

std::unique_ptr<TTemporizador> TAgendadorQt::CriaTemporizador() {
  return std::make_unique<TTemporizadorQt>();
}

void TAgendadorQt::ProcessaMensagens() { QCoreApplication::processEvents(); }
