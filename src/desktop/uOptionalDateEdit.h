#pragma once
// A date edit that may be empty: its minimum date is a sentinel shown as
// blank, so "no date" is a value the operator can pick (and Clear() sets).

#include <QDateEdit>
#include <optional>

class OptionalDateEdit : public QDateEdit {
  Q_OBJECT

 public:
  explicit OptionalDateEdit(QWidget* pai = nullptr);

  // The date, or nothing when blank.
  std::optional<QDate> Data() const;
  void SetData(std::optional<QDate> data);
  void Clear() { SetData(std::nullopt); }

 protected:
  void keyPressEvent(QKeyEvent* evento) override;
};
