#pragma once
// A grid column that stores a code and shows its text: the cell shows the
// text of its code and is edited with a list of the texts.

#include <QStyledItemDelegate>

#include "config/uListasCadastro.h"

class TDelegateLookup : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TDelegateLookup(QObject* pai = nullptr) : QStyledItemDelegate(pai) {}
  void DefineItens(TListaCodigos itens) { itens_ = std::move(itens); }

  // A code outside the list shows as it is.
  QString displayText(const QVariant& valor, const QLocale& local) const override;
  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override;
  void setEditorData(QWidget* editor, const QModelIndex& indice) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override;

 private:
  TListaCodigos itens_;
};
