#pragma once
// A folder field: a line edit with a button that asks for a folder through
// the screen's Prompter.

#include <QWidget>
#include <string>

class QLineEdit;
class QToolButton;
class Prompter;

class SeletorPasta : public QWidget {
  Q_OBJECT

 public:
  SeletorPasta(Prompter& prompter, const QString& tituloDialogo, QWidget* pai = nullptr);

  QLineEdit& Campo() { return *campo_; }
  QToolButton& Botao() { return *botao_; }
  std::string Pasta() const;
  void SetPasta(const std::string& pasta);

 private:
  void Escolhe();

  Prompter& prompter_;
  QString titulo_;
  QLineEdit* campo_;
  QToolButton* botao_;
};
