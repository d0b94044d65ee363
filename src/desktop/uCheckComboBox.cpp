/*
 * Keeps the check marks in a QStandardItemModel and derives both the key list and the displayed
 * text from it. A click in the open list or a call to SetMarcado changes an item, and the model's
 * itemChanged then rewrites the line and emits MarcacaoAlterada.
 */
#include "desktop/uCheckComboBox.h"

#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>

namespace {
// The role that holds an item's key, apart from the text it displays.
constexpr int kPapelChave = Qt::UserRole + 1;
}

CheckComboBox::CheckComboBox(QWidget* pai) : QComboBox(pai) {
  setModel(&itens_);
  setView(new QListView(this));
  // Editable only to have a line edit whose text can be set freely; read-only so the operator
  // cannot type in it.
  setEditable(true);
  lineEdit()->setReadOnly(true);
  // Mouse events of the list arrive at its viewport, not at the view itself.
  view()->viewport()->installEventFilter(this);
  connect(&itens_, &QStandardItemModel::itemChanged, this, [this] {
    AtualizaTexto();
    emit MarcacaoAlterada();
  });
  AtualizaTexto();
}

void CheckComboBox::AdicionaItem(const QString& texto, const std::string& chave) {
  auto* item = new QStandardItem(texto);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setData(Qt::Unchecked, Qt::CheckStateRole);
  item->setData(QString::fromStdString(chave), kPapelChave);
  itens_.appendRow(item);
  AtualizaTexto();
}

void CheckComboBox::LimpaItens() {
  itens_.clear();
  AtualizaTexto();
}

void CheckComboBox::SetMarcado(int item, bool marcado) {
  // An index outside the list is ignored.
  if (QStandardItem* alvo = itens_.item(item)) alvo->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
}

bool CheckComboBox::Marcado(int item) const {
  const QStandardItem* alvo = itens_.item(item);
  return alvo && alvo->checkState() == Qt::Checked;
}

std::vector<std::string> CheckComboBox::Checked() const {
  std::vector<std::string> chaves;
  for (int i = 0; i < itens_.rowCount(); ++i)
    if (Marcado(i)) chaves.push_back(itens_.item(i)->data(kPapelChave).toString().toStdString());
  return chaves;
}

bool CheckComboBox::Todos() const {
  const auto marcados = Checked().size();
  return marcados == 0 || static_cast<int>(marcados) == itens_.rowCount();
}

QString CheckComboBox::TextoMostrado() const {
  if (Todos()) return QStringLiteral("Todos");
  QStringList chaves;
  for (const std::string& chave : Checked()) chaves << QString::fromStdString(chave);
  return chaves.join(';');
}

bool CheckComboBox::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == view()->viewport() && evento->type() == QEvent::MouseButtonRelease) {
    const QModelIndex indice = view()->indexAt(static_cast<QMouseEvent*>(evento)->position().toPoint());
    if (indice.isValid()) SetMarcado(indice.row(), !Marcado(indice.row()));
    // Consuming the release keeps the combo box from choosing the item and closing the list.
    return true;
  }
  return QComboBox::eventFilter(objeto, evento);
}

void CheckComboBox::AtualizaTexto() { lineEdit()->setText(TextoMostrado()); }
