#pragma once
// A date field that may be empty: the operator types the date as
// dd/mm/aaaa (or its eight digits, ddmmaaaa) or picks it in a calendar
// opened by the field's button (or F4, Alt+Down), which starts on the
// field's date or on today's month. Blank is "no date"; a text that is no
// date stays as typed, shown in red, for the screen to say so
// (ConfereDatas) instead of dropping it.

#include <QDate>
#include <QLineEdit>
#include <initializer_list>
#include <optional>

class QCalendarWidget;
class Prompter;

class OptionalDateEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit OptionalDateEdit(QWidget* pai = nullptr);

  // The date, or nothing when blank or when the text is no date.
  std::optional<QDate> Data() const;
  void SetData(std::optional<QDate> data);
  void Clear() { SetData(std::nullopt); }
  // Text that is no date (blank is a valid "no date").
  bool Invalida() const;

  // The calendar, shown over the field on the field's month.
  void AbreCalendario();
  QCalendarWidget* Calendario() const { return calendario_; }

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void Normaliza();

  QCalendarWidget* calendario_;
};

// True when every field holds a date or is blank; otherwise says which text
// is no date, puts the focus on its field and returns false.
bool ConfereDatas(Prompter& prompter, std::initializer_list<OptionalDateEdit*> campos);
