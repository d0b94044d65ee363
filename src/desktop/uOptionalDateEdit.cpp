#include "desktop/uOptionalDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
// The blank value: one day before the earliest date anyone types.
const QDate kSentinela(1899, 12, 30);
}  // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* pai) : QDateEdit(pai) {
  setDisplayFormat("dd/MM/yyyy");
  setCalendarPopup(true);
  setMinimumDate(kSentinela);
  setSpecialValueText(" ");
  Clear();
}

std::optional<QDate> OptionalDateEdit::Data() const {
  if (date() == kSentinela) return std::nullopt;
  return date();
}

void OptionalDateEdit::SetData(std::optional<QDate> data) { setDate(data ? *data : kSentinela); }

// Delete or Backspace over the whole field empties it.
void OptionalDateEdit::keyPressEvent(QKeyEvent* evento) {
  if ((evento->key() == Qt::Key_Delete || evento->key() == Qt::Key_Backspace) &&
      lineEdit()->selectedText() == lineEdit()->text()) {
    Clear();
    return;
  }
  QDateEdit::keyPressEvent(evento);
}
