#pragma once
// The event-log form: one page "Processamento" with the read-only event log
// in a monospace font, one line per event.

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

#include "server/uPexoSaidaEventos.h"

class TfrmPexoPrincipal : public QWidget, public TSaidaEventos {
  Q_OBJECT
 public:
  explicit TfrmPexoPrincipal(QWidget* pai = nullptr);
  // Also writes each event line to standard output (for a run without a
  // display, where nobody sees the window).
  void SetEcoNaSaida(bool ligado) { ecoNaSaida_ = ligado; }
  void GravaEvento(const std::string& mensagem, bool critico) override;

 private:
  QTabWidget* pgcMonitor;
  QPlainTextEdit* mmoEventos;
  bool ecoNaSaida_ = false;
};
