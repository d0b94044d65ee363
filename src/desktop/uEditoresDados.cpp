/*
 * Widgets that show a stored text and give it back untouched until the operator changes it.
 * SetValor loads the text into valor_ and shows it, a signal of the operator's action marks valor_
 * as altered, and from then on Valor builds its answer from the widget. Signals such as clicked,
 * activated and textEdited are not raised by changes made in code, so loading a row does not count
 * as an edit; HoraDados listens to timeChanged, which is, and needs a flag for that.
 */
#include "desktop/uEditoresDados.h"

#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolTip>

#include "foundation/config/uSenhaProtegida.h"

CaixaSN::CaixaSN(const QString& texto, QWidget* pai) : QCheckBox(texto, pai) {
  connect(this, &QCheckBox::clicked, this, [this] { valor_.Altera(); });
}

QString CaixaSN::Valor() const {
  if (!valor_.Alterado()) return valor_.Original();
  return isChecked() ? QStringLiteral("S") : QStringLiteral("N");
}

void CaixaSN::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  // Text other than "S", empty included, shows unchecked, yet Valor gives it back as it was until
  // a click.
  setChecked(valor == QLatin1String("S"));
}

GrupoRadio::GrupoRadio(const QString& titulo, const std::vector<std::pair<QString, QString>>& itens, int colunas,
                       QWidget* pai)
    : QGroupBox(titulo, pai), grupo_(new QButtonGroup(this)) {
  auto* grade = new QGridLayout(this);
  for (std::size_t i = 0; i < itens.size(); ++i) {
    auto* botao = new QRadioButton(itens[i].first, this);
    // The id is the index in valores_, which is how Valor and Botao go from button to stored text
    // and back.
    grupo_->addButton(botao, static_cast<int>(i));
    // With 3 columns, index 4 lands in row 1, column 1, both counted from 0.
    grade->addWidget(botao, static_cast<int>(i) / colunas, static_cast<int>(i) % colunas);
    valores_.push_back(itens[i].second);
  }
  connect(grupo_, &QButtonGroup::buttonClicked, this, [this] { valor_.Altera(); });
}

QString GrupoRadio::Valor() const {
  if (!valor_.Alterado() || grupo_->checkedId() < 0) return valor_.Original();
  return valores_[grupo_->checkedId()];
}

void GrupoRadio::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  // exclusive groups keep one button checked unless told otherwise
  grupo_->setExclusive(false);
  for (QAbstractButton* botao : grupo_->buttons()) botao->setChecked(false);
  grupo_->setExclusive(true);
  if (QAbstractButton* botao = Botao(valor)) botao->setChecked(true);
}

std::vector<QAbstractButton*> GrupoRadio::Botoes() const {
  std::vector<QAbstractButton*> botoes;
  for (std::size_t i = 0; i < valores_.size(); ++i) botoes.push_back(grupo_->button(static_cast<int>(i)));
  return botoes;
}

QAbstractButton* GrupoRadio::Botao(const QString& valor) const {
  for (std::size_t i = 0; i < valores_.size(); ++i)
    if (valores_[i] == valor) return grupo_->button(static_cast<int>(i));
  return nullptr;
}

SliderDados::SliderDados(int minimo, int maximo, QWidget* pai) : QSlider(Qt::Horizontal, pai) {
  setRange(minimo, maximo);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(1);
  connect(this, &QSlider::actionTriggered, this, [this] {
    valor_.Altera();
    emit Alterado();
    // A move against an end changes no position, but Valor() is now the position.
    emit ValorMudou();
  });
  connect(this, &QSlider::sliderMoved, this,
          [this](int posicao) { QToolTip::showText(QCursor::pos(), QString::number(posicao), this); });
  // actionTriggered comes before value() takes the new position, so listeners need this later
  // signal to read the new number.
  connect(this, &QSlider::valueChanged, this, &SliderDados::ValorMudou);
}

QString SliderDados::Valor() const { return valor_.Alterado() ? QString::number(value()) : valor_.Original(); }

void SliderDados::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  setValue(valor.toInt());
  // Needed when the position stays put: on a slider ending at 10, going from a stored 12 to 15
  // leaves it at 10 and raises no valueChanged, though Valor() differs.
  emit ValorMudou();
}

HoraDados::HoraDados(QWidget* pai) : QTimeEdit(pai) {
  setDisplayFormat(QStringLiteral("HH:mm"));
  connect(this, &QTimeEdit::timeChanged, this, [this] {
    // Set by SetValor around setTime, so that showing a loaded time is not taken for an edit.
    if (carregando_) return;
    valor_.Altera();
    emit Alterado();
  });
}

QString HoraDados::Valor() const {
  if (!valor_.Alterado()) return valor_.Original();
  return QStringLiteral("1899-12-30 ") + time().toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
}

void HoraDados::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  static const QRegularExpression hora(QStringLiteral("(\\d{1,2}):(\\d{2})"));
  // In "1899-12-30 08:30:00" the first match is 08:30; the date has no colon and is passed over.
  const QRegularExpressionMatch achado = hora.match(valor);
  carregando_ = true;
  setTime(achado.hasMatch() ? QTime(achado.captured(1).toInt(), achado.captured(2).toInt()) : QTime(0, 0));
  carregando_ = false;
}

ComboLookup::ComboLookup(QWidget* pai) : QComboBox(pai) {
  connect(this, &QComboBox::activated, this, [this] { valor_.Altera(); });
}

void ComboLookup::DefineItens(const std::vector<std::pair<QString, QString>>& itens) {
  // Read before clear(), which drops the item that Valor may be answering from.
  const QString valor = Valor();
  const bool alterado = valor_.Alterado();
  clear();
  for (const auto& [texto, codigo] : itens) addItem(texto, codigo);
  SetValor(valor);
  // SetValor has just loaded the operator's choice as if it were stored, so the mark is put back.
  // If the new list lacks that code, Valor still gives it, as the loaded text.
  if (alterado) valor_.Altera();
}

QString ComboLookup::Valor() const {
  if (!valor_.Alterado() || currentIndex() < 0) return valor_.Original();
  return currentData().toString();
}

void ComboLookup::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  // An empty text selects nothing, even if some item has an empty code.
  setCurrentIndex(valor.isEmpty() ? -1 : findData(valor));
}

EditaDigitos::EditaDigitos(const QString& mascara, QWidget* pai) : QLineEdit(pai) {
  setInputMask(mascara);
  connect(this, &QLineEdit::textEdited, this, [this] { valor_.Altera(); });
}

QString EditaDigitos::Valor() const {
  if (!valor_.Alterado()) return valor_.Original();
  QString digitos;
  // Drops the mask's separators: "12/34" gives "1234".
  for (const QChar c : text())
    if (c.isDigit()) digitos += c;
  return digitos;
}

void EditaDigitos::SetValor(const QString& valor) {
  valor_.Carrega(valor);
  setText(valor);
}

EditaSenha::EditaSenha(std::function<TLugarSenha()> lugar, QWidget* pai)
    : QLineEdit(pai), lugar_(std::move(lugar)) {
  setEchoMode(QLineEdit::Password);
  connect(this, &QLineEdit::textEdited, this, [this] { valor_.Altera(); });
}

QString EditaSenha::Valor() const {
  if (!valor_.Alterado()) return valor_.Original();
  // The place is asked for at each call, so it is the one that holds when the value is read, not
  // when the editor was built.
  return QString::fromStdString(ProtegeSenha(text().toStdString(), lugar_()));
}

void EditaSenha::SetValor(const QString& valor) {
  // Loaded before the attempt to reveal it, so that after a failure Valor still gives the stored
  // text although the field is empty.
  valor_.Carrega(valor);
  try {
    setText(QString::fromStdString(RevelaSenha(valor.toStdString(), lugar_())));
  } catch (const ESenhaProtegida&) {
    clear();
  }
}
