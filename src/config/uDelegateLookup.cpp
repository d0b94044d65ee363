/*
 * Translates between stored codes and shown texts: painting looks up the text, while the editor is
 * loaded with the code and gives a code back to the model.
 */
#include "config/uDelegateLookup.h"

#include "desktop/uEditoresDados.h"

QString TDelegateLookup::displayText(const QVariant& valor, const QLocale& local) const {
  const QString codigo = valor.toString();
  for (const auto& [texto, item] : itens_)
    if (item == codigo) return texto;
  return QStyledItemDelegate::displayText(valor, local);
}

QWidget* TDelegateLookup::createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* lista = new ComboLookup(pai);
  lista->DefineItens(itens_);
  // a choice is written at once, as the operator expects from a list
  connect(lista, &QComboBox::activated, this, [this, lista] {
    // The signals are not const but createEditor is, hence the cast. Committing comes before
    // closing so that the choice is stored while the editor still exists.
    auto* delegado = const_cast<TDelegateLookup*>(this);
    emit delegado->commitData(lista);
    emit delegado->closeEditor(lista);
  });
  return lista;
}

void TDelegateLookup::setEditorData(QWidget* editor, const QModelIndex& indice) const {
  static_cast<ComboLookup*>(editor)->SetValor(indice.data(Qt::EditRole).toString());
}

void TDelegateLookup::setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const {
  const QString valor = static_cast<ComboLookup*>(editor)->Valor();
  // An unchanged choice is not written, so merely opening the list does not modify the record.
  if (valor != indice.data(Qt::EditRole).toString()) modelo->setData(indice, valor, Qt::EditRole);
}
