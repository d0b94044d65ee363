#pragma once
// The server's main loop on Qt: QTimer timers, processEvents as the message
// pump, and queued calls that run the work handed over by background
// threads on the main thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "server/esteira/uPexoAgenda.h"

class TTemporizadorQt : public TTemporizador {
 public:
  TTemporizadorQt();
  int Interval() const override { return timer_.interval(); }
  void SetInterval(int milissegundos) override { timer_.setInterval(milissegundos); }
  bool Enabled() const override { return timer_.isActive(); }
  void SetEnabled(bool ligado) override;
  int Restante() const override { return timer_.remainingTime(); }

 private:
  QTimer timer_;
};

class TAgendadorQt : public TAgendador {
 public:
  // `contexto` lives on the main thread; the queued calls run through it.
  explicit TAgendadorQt(QObject* contexto);
  ~TAgendadorQt() override;
  std::unique_ptr<TTemporizador> CriaTemporizador() override;
  void ProcessaMensagens() override;

 private:
  // Runs the queued calls; those held back (a request pass runs) are tried
  // again shortly.
  void DrenaFila();

  QPointer<QObject> destino_;
};
