/*
 * Keeps one filter text per column and reruns the filter at each change.
 */
#include "desktop/uFiltroColunas.h"

void FiltroColunas::SetFiltro(int coluna, const QString& texto) {
  if (texto.isEmpty()) filtros_.erase(coluna);
  else filtros_[coluna] = texto;
  invalidateFilter();
}

bool FiltroColunas::filterAcceptsRow(int linha, const QModelIndex& pai) const {
  // A row must match every filter; with none set, all rows pass.
  for (const auto& [coluna, texto] : filtros_) {
    const QString celula = sourceModel()->index(linha, coluna, pai).data().toString();
    if (!celula.contains(texto, Qt::CaseInsensitive)) return false;
  }
  return true;
}
