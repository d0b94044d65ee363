#include "desktop/uEditoresDados.h"

#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolTip>

#include "foundation/config/uSenhaProtegida.h"

CaixaSN::CaixaSN(const QString& texto, QWidget* pai) : QCheckBox(texto, pai) {
  connect(this, &QCheckBox::clicked, this, [this] { alterado_ = true; });
}

QString CaixaSN::Valor() const {
  if (!alterado_) return original_;
  return isChecked() ? QStringLiteral("S") : QStringLiteral("N");
}

void CaixaSN::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  setChecked(valor == QLatin1String("S"));
}

GrupoRadio::GrupoRadio(const QString& titulo, const std::vector<std::pair<QString, QString>>& itens, int colunas,
                       QWidget* pai)
    : QGroupBox(titulo, pai), grupo_(new QButtonGroup(this)) {
  auto* grade = new QGridLayout(this);
  for (std::size_t i = 0; i < itens.size(); ++i) {
    auto* botao = new QRadioButton(itens[i].first, this);
    grupo_->addButton(botao, static_cast<int>(i));
    grade->addWidget(botao, static_cast<int>(i) / colunas, static_cast<int>(i) % colunas);
    valores_.push_back(itens[i].second);
  }
  connect(grupo_, &QButtonGroup::buttonClicked, this, [this] { alterado_ = true; });
}

QString GrupoRadio::Valor() const {
  if (!alterado_ || grupo_->checkedId() < 0) return original_;
  return valores_[grupo_->checkedId()];
}

void GrupoRadio::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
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
    alterado_ = true;
    emit Alterado();
    // A move against an end changes no position, but Valor() is now the position.
    emit ValorMudou();
  });
  connect(this, &QSlider::sliderMoved, this,
          [this](int posicao) { QToolTip::showText(QCursor::pos(), QString::number(posicao), this); });
  connect(this, &QSlider::valueChanged, this, &SliderDados::ValorMudou);
}

QString SliderDados::Valor() const { return alterado_ ? QString::number(value()) : original_; }

void SliderDados::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  setValue(valor.toInt());
  emit ValorMudou();
}

HoraDados::HoraDados(QWidget* pai) : QTimeEdit(pai) {
  setDisplayFormat(QStringLiteral("HH:mm"));
  connect(this, &QTimeEdit::timeChanged, this, [this] {
    if (carregando_) return;
    alterado_ = true;
    emit Alterado();
  });
}

QString HoraDados::Valor() const {
  if (!alterado_) return original_;
  return QStringLiteral("1899-12-30 ") + time().toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
}

void HoraDados::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  static const QRegularExpression hora(QStringLiteral("(\\d{1,2}):(\\d{2})"));
  const QRegularExpressionMatch achado = hora.match(valor);
  carregando_ = true;
  setTime(achado.hasMatch() ? QTime(achado.captured(1).toInt(), achado.captured(2).toInt()) : QTime(0, 0));
  carregando_ = false;
}

ComboLookup::ComboLookup(QWidget* pai) : QComboBox(pai) {
  connect(this, &QComboBox::activated, this, [this] { alterado_ = true; });
}

void ComboLookup::DefineItens(const std::vector<std::pair<QString, QString>>& itens) {
  const QString valor = Valor();
  const bool alterado = alterado_;
  clear();
  for (const auto& [texto, codigo] : itens) addItem(texto, codigo);
  SetValor(valor);
  alterado_ = alterado;
}

QString ComboLookup::Valor() const {
  if (!alterado_ || currentIndex() < 0) return original_;
  return currentData().toString();
}

void ComboLookup::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  setCurrentIndex(valor.isEmpty() ? -1 : findData(valor));
}

EditaDigitos::EditaDigitos(const QString& mascara, QWidget* pai) : QLineEdit(pai) {
  setInputMask(mascara);
  connect(this, &QLineEdit::textEdited, this, [this] { alterado_ = true; });
}

QString EditaDigitos::Valor() const {
  if (!alterado_) return original_;
  QString digitos;
  for (const QChar c : text())
    if (c.isDigit()) digitos += c;
  return digitos;
}

void EditaDigitos::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  setText(valor);
}

EditaSenha::EditaSenha(QWidget* pai) : QLineEdit(pai) {
  setEchoMode(QLineEdit::Password);
  connect(this, &QLineEdit::textEdited, this, [this] { alterado_ = true; });
}

QString EditaSenha::Valor() const {
  if (!alterado_) return original_;
  return QString::fromStdString(ProtegeSenha(text().toStdString()));
}

void EditaSenha::SetValor(const QString& valor) {
  original_ = valor;
  alterado_ = false;
  try {
    setText(QString::fromStdString(RevelaSenha(valor.toStdString())));
  } catch (const ESenhaProtegida&) {
    clear();
  }
}
