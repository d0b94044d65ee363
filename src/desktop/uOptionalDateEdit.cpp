/*
 * A line edit that reads its text as a date each time it is asked, keeping no separate date value.
 * Typing, the calendar and SetData all end in the text; when editing finishes, Normaliza rewrites
 * a date in full form or marks a wrong text. A screen calls ConfereDatas before using its fields,
 * to stop at the first text that is no date.
 */
#include "desktop/uOptionalDateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "desktop/uPrompter.h"

namespace {

const QString kFormato = QStringLiteral("dd/MM/yyyy");

// "dd/mm/aaaa" (a day or month of one digit too) or "ddmmaaaa".
std::optional<QDate> LeData(const QString& texto) {
  static const QRegularExpression comBarras(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
  static const QRegularExpression soDigitos(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
  // The form with slashes is tried first: "5/3/2024" matches it and "05032024" the other, while
  // "532024" matches neither.
  QRegularExpressionMatch partes = comBarras.match(texto);
  if (!partes.hasMatch()) partes = soDigitos.match(texto);
  if (!partes.hasMatch()) return std::nullopt;
  // The patterns check only the shape; "31/02/2024" passes them and is turned down by isValid.
  const QDate data(partes.captured(3).toInt(), partes.captured(2).toInt(), partes.captured(1).toInt());
  return data.isValid() ? std::optional<QDate>(data) : std::nullopt;
}

// A small calendar sheet for the field's button.
QIcon IconeCalendario(const QPalette& cores) {
  QPixmap folha(16, 16);
  folha.fill(Qt::transparent);
  QPainter pintor(&folha);
  pintor.setPen(cores.color(QPalette::Text));
  pintor.drawRect(1, 2, 13, 12);
  pintor.fillRect(1, 2, 14, 4, cores.color(QPalette::Text));
  for (int linha = 8; linha <= 12; linha += 2)
    for (int coluna = 3; coluna <= 12; coluna += 3) pintor.drawPoint(coluna, linha);
  return QIcon(folha);
}

}  // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* pai) : QLineEdit(pai), calendario_(new QCalendarWidget(this)) {
  // Unfinished text such as "12/" is accepted on purpose: QLineEdit raises editingFinished only
  // for acceptable input, and Normaliza depends on that signal to mark a wrong date.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), this));
  setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
  setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
  QAction* abre = addAction(IconeCalendario(palette()), QLineEdit::TrailingPosition);
  abre->setToolTip(QStringLiteral("Escolher no calendário"));
  connect(abre, &QAction::triggered, this, &OptionalDateEdit::AbreCalendario);

  // As a popup the calendar is a window of its own that closes on a click outside, though the
  // field still owns it.
  calendario_->setWindowFlags(Qt::Popup);
  calendario_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendario_->setFirstDayOfWeek(Qt::Sunday);
  calendario_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  const auto escolhe = [this](QDate data) {
    calendario_->hide();
    SetData(data);
    setFocus();
    // setText does not raise this signal, so it is emitted by hand for listeners to learn of a
    // date picked in the calendar. Normaliza runs too and writes the same date again.
    emit editingFinished();
  };
  connect(calendario_, &QCalendarWidget::clicked, this, escolhe);
  connect(calendario_, &QCalendarWidget::activated, this, escolhe);
  connect(this, &QLineEdit::editingFinished, this, &OptionalDateEdit::Normaliza);
  // The red mark goes at the first keystroke and returns only if the text is still wrong when
  // editing finishes.
  connect(this, &QLineEdit::textEdited, this, [this] { setStyleSheet(QString()); });
}

std::optional<QDate> OptionalDateEdit::Data() const { return LeData(text().trimmed()); }

// Tells apart the two cases in which Data() is empty: a blank field and a text that is no date.
bool OptionalDateEdit::Invalida() const { return !text().trimmed().isEmpty() && !Data(); }

void OptionalDateEdit::SetData(std::optional<QDate> data) {
  // A date is written with two-digit day and month, a form LeData reads back as the same date.
  setText(data ? data->toString(kFormato) : QString());
  setStyleSheet(QString());
  setToolTip(QString());
}

// A date typed as digits shows as dd/mm/aaaa; a text that is no date is
// marked in red and kept.
void OptionalDateEdit::Normaliza() {
  // Typed "05032024" becomes "05/03/2024"; a blank field enters neither branch.
  if (const std::optional<QDate> data = Data()) {
    SetData(data);
  } else if (Invalida()) {
    setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; background: #ffe8e8; }"));
    setToolTip(QStringLiteral("Data inválida: informe dd/mm/aaaa."));
  }
}

void OptionalDateEdit::AbreCalendario() {
  // A blank or wrong text opens the calendar on today without changing the field.
  const QDate inicial = Data().value_or(QDate::currentDate());
  calendario_->setSelectedDate(inicial);
  calendario_->setCurrentPage(inicial.year(), inicial.month());
  calendario_->adjustSize();
  // The popup is placed in screen coordinates, so the field's lower left corner is mapped to them.
  calendario_->move(mapToGlobal(QPoint(0, height())));
  calendario_->show();
  calendario_->setFocus();
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* evento) {
  // These keys stop here and do not reach QLineEdit.
  if (evento->key() == Qt::Key_F4 || (evento->key() == Qt::Key_Down && evento->modifiers() & Qt::AltModifier)) {
    AbreCalendario();
    return;
  }
  QLineEdit::keyPressEvent(evento);
}

bool ConfereDatas(Prompter& prompter, std::initializer_list<OptionalDateEdit*> campos) {
  for (OptionalDateEdit* campo : campos) {
    // Fields are checked in the order given, and those after the first wrong one are not looked
    // at.
    if (!campo->Invalida()) continue;
    prompter.Avisa("Data inválida: [" + campo->text().trimmed().toStdString() + "]. Informe a data como dd/mm/aaaa.");
    campo->setFocus();
    campo->selectAll();
    return false;
  }
  return true;
}
