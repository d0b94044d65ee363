/*
 * Keeps a path in a line edit and lets a button fill it through the Prompter. The field's text is
 * the only copy of the path, so a typed one counts as much as a chosen one, and neither is checked
 * here.
 */
#include "desktop/uSeletorPasta.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "desktop/uPrompter.h"

SeletorPasta::SeletorPasta(Prompter& prompter, const QString& tituloDialogo, QWidget* pai)
    : QWidget(pai), prompter_(prompter), titulo_(tituloDialogo), campo_(new QLineEdit(this)),
      botao_(new QToolButton(this)) {
  auto* linha = new QHBoxLayout(this);
  linha->setContentsMargins(0, 0, 0, 0);
  linha->setSpacing(2);
  linha->addWidget(campo_);
  linha->addWidget(botao_);
  botao_->setText("...");
  botao_->setToolTip("Escolher pasta");
  connect(botao_, &QToolButton::clicked, this, &SeletorPasta::Escolhe);
}

std::string SeletorPasta::Pasta() const { return campo_->text().toStdString(); }

void SeletorPasta::SetPasta(const std::string& pasta) { campo_->setText(QString::fromStdString(pasta)); }

void SeletorPasta::PedeArquivo(const QString& filtro) {
  filtroArquivo_ = filtro;
  botao_->setToolTip("Escolher arquivo");
}

void SeletorPasta::Escolhe() {
  // The presence of a filter selects the file dialog; only the folder dialog is given the current
  // path to start from.
  const std::string escolhida = filtroArquivo_
                                    ? prompter_.AbreArquivo(titulo_.toStdString(), filtroArquivo_->toStdString())
                                    : prompter_.EscolhePasta(titulo_.toStdString(), Pasta());
  // A cancelled dialog gives an empty string, which must not erase the path already there.
  if (!escolhida.empty()) SetPasta(escolhida);
}
