#include "server/app/uPexoPrincipalJanela.h"

#include <QFont>
#include <QVBoxLayout>
#include <iostream>

#include "foundation/texto/uDataHora.h"
#include "server/app/uSaidaJornal.h"

namespace {
// The log keeps the newest lines of a long run (the daily log file keeps
// everything); older ones are dropped.
constexpr int kLinhasNaTela = 5000;
// How long lines gather before they go in with one append.
constexpr int kDescargaMs = 100;
}  // namespace

TfrmPexoPrincipal::TfrmPexoPrincipal(QWidget* pai) : QWidget(pai) {
  pgcMonitor = new QTabWidget(this);
  mmoEventos = new QPlainTextEdit;
  mmoEventos->setReadOnly(true);
  mmoEventos->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoEventos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoEventos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoEventos->setMaximumBlockCount(kLinhasNaTela);
  QFont fonte("Courier New");
  fonte.setStyleHint(QFont::Monospace);
  mmoEventos->setFont(fonte);
  pgcMonitor->addTab(mmoEventos, QString::fromUtf8("Processamento"));
  pgcMonitor->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pgcMonitor);
  descarga_.setSingleShot(true);
  descarga_.setInterval(kDescargaMs);
  connect(&descarga_, &QTimer::timeout, this, [this] { DescarregaPendentes(); });
}

void TfrmPexoPrincipal::GravaEvento(const std::string& mensagem, bool critico) {
  const std::string linha = LinhaEvento(Now(), mensagem);
  pendentes_.append(QString::fromStdString(linha));
  // Lines the log would drop anyway are not kept while they wait.
  if (pendentes_.size() > kLinhasNaTela) pendentes_.remove(0, pendentes_.size() - kLinhasNaTela);
  if (NaTela() && !descarga_.isActive()) descarga_.start();
  if (ecoNaSaida_) std::cout << (saidaNoJornal_ ? PrioridadeJornal(critico) : "") << linha << std::endl;
}

bool TfrmPexoPrincipal::NaTela() const { return isVisible() && !window()->isMinimized(); }

void TfrmPexoPrincipal::DescarregaPendentes() {
  if (pendentes_.isEmpty() || !NaTela()) return;
  mmoEventos->appendPlainText(pendentes_.join(QChar('\n')));
  pendentes_.clear();
}

void TfrmPexoPrincipal::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  // Restoring a minimised window shows no widget again: its state change is
  // watched on the window itself.
  if (janelaObservada_ != window()) {
    if (janelaObservada_) janelaObservada_->removeEventFilter(this);
    janelaObservada_ = window();
    janelaObservada_->installEventFilter(this);
  }
  if (!pendentes_.isEmpty()) descarga_.start();
}

bool TfrmPexoPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == janelaObservada_ && evento->type() == QEvent::WindowStateChange && !pendentes_.isEmpty())
    descarga_.start();
  return QWidget::eventFilter(objeto, evento);
}
