#pragma once
// The value a data-bound editor was given and whether the operator has
// changed it since: until then the editor gives back what it was given.

#include <QString>

class TValorEditado {
 public:
  // A new value from the model: not changed yet.
  void Carrega(const QString& valor) {
    original_ = valor;
    alterado_ = false;
  }
  void Altera() { alterado_ = true; }
  bool Alterado() const { return alterado_; }
  const QString& Original() const { return original_; }

 private:
  QString original_;
  bool alterado_ = false;
};
