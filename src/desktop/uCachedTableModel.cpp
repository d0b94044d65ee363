/*
 * Presents a TDataSet as a Qt table by keeping a copy of its rows in linhas_ and reading the row
 * under edit straight from the data set. Recarrega rebuilds the copy by walking the cursor, and
 * saving, cancelling, deleting and refreshing end in it. Cursor and state belong to the data set,
 * so rows convert between Qt's zero-based index and the one-based RecNo. ultimoEstado_ remembers
 * the last state announced, which lets Recarrega emit EstadoAlterado when an operation changed it.
 */
#include "desktop/uCachedTableModel.h"

#include <string>

CachedTableModel::CachedTableModel(TDataSet& dataSet, std::vector<Coluna> colunas, QObject* pai)
    : QAbstractTableModel(pai), dataSet_(dataSet), colunas_(std::move(colunas)) {}

// Row 0 of the model is RecNo 1, and -1 stands for no row at all.
int CachedTableModel::LinhaAtual() const {
  if (!dataSet_.Active() || dataSet_.IsEmpty()) return -1;
  return dataSet_.RecNo() - 1;
}

bool CachedTableModel::SetLinhaAtual(int linha) {
  // Asking for the row already current succeeds even during an edit, which is what lets setData
  // write several cells of the same row.
  if (linha == LinhaAtual()) return true;
  if (State() != dsBrowse || linha < 0 || linha >= rowCount()) return false;
  dataSet_.SetRecNo(linha + 1);
  return true;
}

int CachedTableModel::ColunaDoCampo(const std::string& campo) const {
  for (std::size_t i = 0; i < colunas_.size(); ++i)
    if (colunas_[i].campo == campo) return static_cast<int>(i);
  // A field without a column gives -1; the comparison is exact, case included.
  return -1;
}

void CachedTableModel::Recarrega() {
  beginResetModel();
  linhas_.clear();
  if (dataSet_.Active()) {
    // The walk below moves the cursor to the end, so the position is noted first and put back
    // afterwards. With RecNo 3, the rows are read from 1 on and the cursor returns to 3.
    const int atual = dataSet_.RecNo();
    const bool editando = State() != dsBrowse;
    if (!editando) {
      for (dataSet_.First(); !dataSet_.Eof(); dataSet_.Next()) {
        std::vector<TValor> linha;
        for (const Coluna& coluna : colunas_) linha.push_back(dataSet_.FieldByName(coluna.campo).Value());
        linhas_.push_back(std::move(linha));
      }
      if (atual > 0) dataSet_.SetRecNo(atual);
    }
  }
  endResetModel();
  // After Edita has stored dsEdit, a successful post leaves dsBrowse here, so the signal goes out
  // once; a refresh that stays in browse emits nothing.
  if (State() != ultimoEstado_) {
    ultimoEstado_ = State();
    emit EstadoAlterado();
  }
}

void CachedTableModel::Edita() {
  if (State() != dsBrowse || LinhaAtual() < 0) return;
  dataSet_.Edit();
  ultimoEstado_ = State();
  emit EstadoAlterado();
}

void CachedTableModel::Insere() {
  if (State() != dsBrowse) return;
  const int nova = rowCount();
  // Qt requires the new row to be announced before the model grows. The placeholder added to
  // linhas_ keeps rowCount in step with the announcement, while data reads the new row's values
  // from the data set as long as it is the current row.
  beginInsertRows({}, nova, nova);
  dataSet_.Append();
  linhas_.emplace_back(colunas_.size());
  endInsertRows();
  ultimoEstado_ = State();
  emit EstadoAlterado();
}

bool CachedTableModel::Grava() {
  if (State() == dsEdit || State() == dsInsert) dataSet_.Post();
  const bool gravou = State() == dsBrowse;
  // Reloading only after success leaves a refused row in edit with its values.
  if (gravou) Recarrega();
  return gravou;
}

// The data sets of these screens save every change as it is posted, so a
// change still pending is one the database refused: cancelling drops it too.
void CachedTableModel::Cancela() {
  if (State() == dsEdit || State() == dsInsert) dataSet_.Cancel();
  if (dataSet_.CachedUpdates() && dataSet_.ChangeCount() > 0) dataSet_.CancelUpdates();
  Recarrega();
}

void CachedTableModel::Exclui() {
  if (State() != dsBrowse || LinhaAtual() < 0) return;
  dataSet_.Delete();
  Recarrega();
}

void CachedTableModel::Atualiza() {
  if (State() != dsBrowse) return;
  dataSet_.Refresh();
  Recarrega();
}

int CachedTableModel::rowCount(const QModelIndex& pai) const {
  // A table has no child rows, so a valid parent has none; the same holds for columns.
  return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int CachedTableModel::columnCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QString CachedTableModel::Texto(const TValor& valor) const {
  return valor.IsNull() ? QString() : QString::fromStdString(valor.AsString());
}

QVariant CachedTableModel::data(const QModelIndex& indice, int papel) const {
  if (!indice.isValid() || indice.row() >= rowCount() || indice.column() >= columnCount()) return {};
  if (papel != Qt::DisplayRole && papel != Qt::EditRole) return {};
  // The row being edited shows what was typed so far.
  if (indice.row() == LinhaAtual() && State() != dsBrowse)
    return Texto(const_cast<TDataSet&>(dataSet_).FieldByName(colunas_[indice.column()].campo).Value());
  return Texto(linhas_[indice.row()][indice.column()]);
}

bool CachedTableModel::setData(const QModelIndex& indice, const QVariant& valor, int papel) {
  if (!indice.isValid() || papel != Qt::EditRole || colunas_[indice.column()].somenteLeitura) return false;
  // Returning here also keeps an unchanged editor from putting the data set into edit.
  if (data(indice, Qt::EditRole) == valor) return true;  // the mapper writes back unchanged editors too
  // Fails when another row is being edited, so a write cannot land on the wrong record.
  if (!SetLinhaAtual(indice.row())) return false;
  Edita();
  TField& campo = dataSet_.FieldByName(colunas_[indice.column()].campo);
  const std::string texto = valor.toString().toStdString();
  // An emptied editor clears a numeric or other non-text field, while string and memo fields take
  // the empty text as their value.
  if (texto.empty() && campo.DataType() != ftString && campo.DataType() != ftMemo)
    campo.Clear();
  else if (campo.DataType() == ftInteger)
    campo.SetAsInteger(std::stoll(texto));
  else
    campo.SetAsString(texto);
  emit dataChanged(indice, indice);
  return true;
}

QVariant CachedTableModel::headerData(int secao, Qt::Orientation orientacao, int papel) const {
  if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole || secao < 0 || secao >= columnCount()) return {};
  return colunas_[secao].titulo;
}

Qt::ItemFlags CachedTableModel::flags(const QModelIndex& indice) const {
  if (!indice.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags resultado = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!colunas_[indice.column()].somenteLeitura) resultado |= Qt::ItemIsEditable;
  return resultado;
}
