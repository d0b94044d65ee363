#pragma once
// A folder field: a line edit with a button that asks for a folder through
// the screen's Prompter (or, once PedeArquivo is called, for a file).

#include <QWidget>
#include <optional>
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
  // The button asks for a file of `filtro` ("PEM (*.pem)") instead.
  void PedeArquivo(const QString& filtro);

 private:
  void Escolhe();

  Prompter& prompter_;
  QString titulo_;
  std::optional<QString> filtroArquivo_;
  QLineEdit* campo_;
  QToolButton* botao_;
};
