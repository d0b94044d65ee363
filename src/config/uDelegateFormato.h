#pragma once
// A grid column shown in its own form: each value through a formatter (the
// stored value stays as it is) and with an alignment of its own.

#include <QStyledItemDelegate>
#include <functional>

class TDelegateFormato : public QStyledItemDelegate {
 public:
  // A null `formata` shows the values as they are.
  TDelegateFormato(std::function<QString(const QString&)> formata, Qt::Alignment alinhamento,
                   QObject* pai = nullptr);

  QString displayText(const QVariant& valor, const QLocale& local) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override;

 private:
  std::function<QString(const QString&)> formata_;
  Qt::Alignment alinhamento_;
};
