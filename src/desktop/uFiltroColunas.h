#pragma once
// The filter row of a grid: a proxy that keeps the rows whose text in each
// filtered column contains that column's filter (case ignored).

#include <QSortFilterProxyModel>
#include <map>

class FiltroColunas : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // An empty text removes the column's filter.
  void SetFiltro(int coluna, const QString& texto);

 protected:
  bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;

 private:
  std::map<int, QString> filtros_;
};
