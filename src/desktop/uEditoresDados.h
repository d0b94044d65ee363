#pragma once
// Editors for the fields of an editing screen, bound to a CachedTableModel
// through a QDataWidgetMapper by their property "valor" (the field's text as
// the model holds it):
//   CaixaSN        check box over "S"/"N"
//   GrupoRadio     radio buttons, each storing its own text ("1", "7")
//   SliderDados    slider over a whole number
//   HoraDados      hours and minutes over a date-time
//   ComboLookup    list of (shown text, stored code) pairs
//   EditaDigitos   masked line edit that stores the digits alone (CNPJ)
//   EditaSenha     masked line edit over a password in its protected form,
//                  bound to the place its screen names
// Each one gives back the value it was given until the operator changes it,
// so that a save writes only what was changed: a stored value outside the
// editor's range or list is kept as it was, not clamped or dropped.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QTimeEdit>
#include <functional>
#include <utility>
#include <vector>

#include "desktop/uValorEditado.h"
#include "foundation/config/uSenhaProtegida.h"

class QButtonGroup;
class QAbstractButton;

class CaixaSN : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  explicit CaixaSN(const QString& texto, QWidget* pai = nullptr);
  QString Valor() const;
  void SetValor(const QString& valor);

 private:
  TValorEditado valor_;
};

class GrupoRadio : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  // `itens`: (caption, stored value), laid out in `colunas` columns.
  GrupoRadio(const QString& titulo, const std::vector<std::pair<QString, QString>>& itens, int colunas,
             QWidget* pai = nullptr);
  QString Valor() const;
  // A value outside the list leaves every button unchecked.
  void SetValor(const QString& valor);
  std::vector<QAbstractButton*> Botoes() const;
  QAbstractButton* Botao(const QString& valor) const;

 private:
  QButtonGroup* grupo_;
  std::vector<QString> valores_;
  TValorEditado valor_;
};

class SliderDados : public QSlider {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  // Horizontal, from `minimo` to `maximo`; shows its position as a tool tip
  // while dragged.
  SliderDados(int minimo, int maximo, QWidget* pai = nullptr);
  QString Valor() const;
  void SetValor(const QString& valor);

 signals:
  // The operator moved it.
  void Alterado();
  // What Valor() gives has changed (a new row or a move).
  void ValorMudou();

 private:
  TValorEditado valor_;
};

class HoraDados : public QTimeEdit {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  explicit HoraDados(QWidget* pai = nullptr);
  // A changed time is given back in the stored form "1899-12-30 HH:MM:00".
  QString Valor() const;
  // Takes the first "hh:mm" of the text; none reads as 00:00.
  void SetValor(const QString& valor);

 signals:
  // The operator changed the time.
  void Alterado();

 private:
  TValorEditado valor_;
  bool carregando_ = false;
};

class ComboLookup : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  explicit ComboLookup(QWidget* pai = nullptr);
  // The list: shown text and stored code, in order.
  void DefineItens(const std::vector<std::pair<QString, QString>>& itens);
  QString Valor() const;
  // A code outside the list shows nothing chosen.
  void SetValor(const QString& valor);

 private:
  TValorEditado valor_;
};

class EditaDigitos : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  // `mascara` as QLineEdit::setInputMask ("99.999.999/9999-99;_").
  EditaDigitos(const QString& mascara, QWidget* pai = nullptr);
  QString Valor() const;
  void SetValor(const QString& valor);

 private:
  TValorEditado valor_;
};

class EditaSenha : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString valor READ Valor WRITE SetValor USER true)

 public:
  // `lugar` gives the place the current row's value is protected for.
  explicit EditaSenha(std::function<TLugarSenha()> lugar, QWidget* pai = nullptr);
  // A typed password is given back protected; an emptied field as "".
  QString Valor() const;
  // The stored (protected) value; one that cannot be revealed shows an
  // empty field and is kept unless the operator types a new one.
  void SetValor(const QString& valor);

 private:
  std::function<TLugarSenha()> lugar_;
  TValorEditado valor_;
};
