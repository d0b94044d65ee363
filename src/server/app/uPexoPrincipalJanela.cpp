#include "server/app/uPexoPrincipalJanela.h"

#include <QFont>
#include <QVBoxLayout>
#include <iostream>

#include "foundation/texto/uDataHora.h"

namespace {
// The log keeps the newest lines of a long run; older ones are dropped.
constexpr int kLinhasNaTela = 100000;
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
}

void TfrmPexoPrincipal::GravaEvento(const std::string& mensagem, bool /*critico*/) {
  const std::string linha = LinhaEvento(Now(), mensagem);
  mmoEventos->appendPlainText(QString::fromStdString(linha));
  if (ecoNaSaida_) std::cout << linha << std::endl;
}
