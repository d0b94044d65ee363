#pragma once
// The event-log form: one page "Processamento" with the read-only event log
// in a monospace font, one line per event. Lines gather for a moment and go
// in with one append; while the window is hidden or minimised they wait.

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "server/esteira/uPexoSaidaEventos.h"

class TfrmPexoPrincipal : public QWidget, public TSaidaEventos {
  Q_OBJECT
 public:
  explicit TfrmPexoPrincipal(QWidget* pai = nullptr);
  // Also writes each event line to standard output (for a run without a
  // display, where nobody sees the window).
  void SetEcoNaSaida(bool ligado) { ecoNaSaida_ = ligado; }
  // Each echoed line begins with its journal priority (uSaidaJornal.h).
  void SetSaidaNoJornal(bool ligado) { saidaNoJornal_ = ligado; }
  void GravaEvento(const std::string& mensagem, bool critico) override;

 protected:
  void showEvent(QShowEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  bool NaTela() const;
  void DescarregaPendentes();

  QTabWidget* pgcMonitor;
  QPlainTextEdit* mmoEventos;
  QStringList pendentes_;
  QTimer descarga_;
  QPointer<QObject> janelaObservada_;
  bool ecoNaSaida_ = false;
  bool saidaNoJornal_ = false;
};
