/*
 * Formats a cell's text through a function and fixes its alignment at painting time, leaving the
 * model's data alone.
 */
#include "config/uDelegateFormato.h"

TDelegateFormato::TDelegateFormato(std::function<QString(const QString&)> formata, Qt::Alignment alinhamento,
                                   QObject* pai)
    : QStyledItemDelegate(pai), formata_(std::move(formata)), alinhamento_(alinhamento) {}

QString TDelegateFormato::displayText(const QVariant& valor, const QLocale& local) const {
  return formata_ ? formata_(valor.toString()) : QStyledItemDelegate::displayText(valor, local);
}

// The base class fills in the alignment from the model, so the column's own must be set after it.
void TDelegateFormato::initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
  QStyledItemDelegate::initStyleOption(opcao, indice);
  opcao->displayAlignment = alinhamento_;
}
