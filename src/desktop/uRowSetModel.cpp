/*
 * Feeds table views from rows held in memory and formats each value only when a view asks for it.
 * SetLinhas swaps the whole set of rows, while the columns stay as the constructor received them;
 * data() then pairs a row's value with the column of the same position and runs that column's
 * format. The format functions below take one value each and keep no state between calls, so the
 * same one can serve several columns or models.
 */
#include "desktop/uRowSetModel.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include "desktop/uDicaTextoCortado.h"
#include "desktop/uTextoQt.h"

RowSetModel::RowSetModel(std::vector<ColunaRowSet> colunas, QObject* pai)
    : QAbstractTableModel(pai), colunas_(std::move(colunas)) {}

void RowSetModel::SetLinhas(std::vector<LinhaRowSet> linhas) {
  // The swap sits between the two reset calls because they tell the views that their indexes and
  // selection are void; otherwise a view could use an old row number on the new rows.
  beginResetModel();
  linhas_ = std::move(linhas);
  endResetModel();
}

// A table's cells have no children, so a valid parent must give 0.
int RowSetModel::rowCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int RowSetModel::columnCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant RowSetModel::data(const QModelIndex& indice, int papel) const {
  if (!indice.isValid() || indice.row() >= rowCount() || indice.column() >= columnCount()) return {};
  const ColunaRowSet& coluna = colunas_[indice.column()];
  const LinhaRowSet& linha = linhas_[indice.row()];
  // Answered before the row's length is looked at, so the cells of a short row are aligned too.
  if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(coluna.alinhamento);
  // A value the column is too narrow for shows whole in the cell's tool tip
  // (ConfiguraGradeSomenteLeitura).
  if (papel != Qt::DisplayRole) return {};
  // A row may hold fewer values than there are columns; the cells past its end show blank instead
  // of reading outside the vector.
  if (indice.column() >= static_cast<int>(linha.size())) return QString();
  const TValor& valor = linha[indice.column()];
  return coluna.formata ? coluna.formata(valor) : FormataTexto(valor);
}

QVariant RowSetModel::headerData(int secao, Qt::Orientation orientacao, int papel) const {
  if (orientacao != Qt::Horizontal || secao < 0 || secao >= columnCount()) return {};
  if (papel == Qt::DisplayRole) return colunas_[secao].titulo;
  if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(colunas_[secao].alinhamentoTitulo);
  return {};
}

Qt::ItemFlags RowSetModel::flags(const QModelIndex& indice) const {
  if (!indice.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ConfiguraGradeSomenteLeitura(QTableView& grade) {
  grade.setSelectionBehavior(QAbstractItemView::SelectRows);
  grade.setSelectionMode(QAbstractItemView::SingleSelection);
  grade.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade.setAlternatingRowColors(true);
  grade.verticalHeader()->setVisible(false);
  // The row height is taken from the grid's font at this moment, so a font set afterwards does not
  // change it.
  grade.verticalHeader()->setDefaultSectionSize(grade.fontMetrics().height() + 6);
  MostraTextoCortadoNaDica(grade);
}

namespace {

QString FormataMomento(const TValor& valor, const char* formato) {
  if (valor.IsNull()) return {};
  return Q(FormatDateTime(formato, valor.AsDateTime()));
}

// Applies a mask of '9' places to the digits; digits beyond it are dropped,
// a text of another length is shown unchanged.
QString AplicaMascara(const QString& digitos, const QString& mascara) {
  QString resultado;
  int proximo = 0;
  for (const QChar c : mascara) {
    // at() needs a digit for each '9', so the callers check the length before they choose a mask.
    if (c == '9') resultado += digitos.at(proximo++);
    else resultado += c;
  }
  return resultado;
}

}  // namespace

QString FormataTexto(const TValor& valor) { return valor.IsNull() ? QString() : Q(valor.AsString()); }

QString FormataDataHora(const TValor& valor) { return FormataMomento(valor, "dd/mm/yyyy hh:nn:ss"); }

QString FormataData(const TValor& valor) { return FormataMomento(valor, "dd/mm/yyyy"); }

QString FormataValor(const TValor& valor) {
  if (valor.IsNull()) return {};
  // The locale is fixed, so the system's settings do not matter: 1234.5 shows as "1.234,50".
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(valor.AsFloat(), 'f', 2);
}

QString FormataCnpj(const TValor& valor) {
  const QString texto = FormataTexto(valor).trimmed();
  // Comparing the text with its own digits proves that it holds nothing else; 14 characters with a
  // letter or a dot among them fall through and show as stored, only trimmed.
  if (texto.size() == 14 && texto.toStdString() == SomenteDigitos(texto))
    return AplicaMascara(texto, "99.999.999/9999-99");
  if (texto.size() == 11 && texto.toStdString() == SomenteDigitos(texto))
    return AplicaMascara(texto, "999.999.999-99");
  return texto;
}

QString FormataChave(const TValor& valor) {
  const QString texto = FormataTexto(valor).trimmed();
  if (texto.size() != 44 || texto.toStdString() != SomenteDigitos(texto)) return texto;
  return AplicaMascara(texto, Q(kMascaraChave));
}

FormatoColuna FormataRotulo(std::map<QString, QString> rotulos) {
  // The returned function owns the map, so it outlives this call. The code must match a key
  // exactly, spaces included.
  return [rotulos = std::move(rotulos)](const TValor& valor) {
    const QString codigo = FormataTexto(valor);
    const auto achado = rotulos.find(codigo);
    return achado == rotulos.end() ? codigo : achado->second;
  };
}

std::string SomenteDigitos(const QString& texto) {
  std::string digitos;
  for (const QChar c : texto)
    if (c >= '0' && c <= '9') digitos += static_cast<char>(c.unicode());
  return digitos;
}
