#include "server/app/uAgendadorQt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

TTemporizadorQt::TTemporizadorQt() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Dispara(); });
}

void TTemporizadorQt::SetEnabled(bool ligado) {
  if (ligado == timer_.isActive()) return;
  ligado ? timer_.start() : timer_.stop();
}

TAgendadorQt::TAgendadorQt(QObject* contexto) {
  QPointer<QObject> destino(contexto);
  Fila().SetAoEnfileirar([this, destino] {
    if (destino)
      QMetaObject::invokeMethod(
          destino, [this] { Fila().Drena(); }, Qt::QueuedConnection);
  });
}

TAgendadorQt::~TAgendadorQt() { Fila().Fecha(); }

std::unique_ptr<TTemporizador> TAgendadorQt::CriaTemporizador() {
  return std::make_unique<TTemporizadorQt>();
}

void TAgendadorQt::ProcessaMensagens() { QCoreApplication::processEvents(); }
