/*
 * Shows an XML text as a tree whose rows are drawn piece by piece in colour, and copies selected
 * rows to the clipboard. SetXml builds a TModeloXml, unfolds it and sizes the single column;
 * TPintorXml then asks that model for a row's pieces at each paint, and CopiaSelecao walks the
 * same model. The painter casts the view's model without a check, so no other kind of model, not
 * even a proxy, may be set here.
 */
#include "monitor/uVisualizaXml.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

#include "monitor/interno/uModeloXml.h"

namespace {

QColor Cor(TClasseTrecho classe) {
  // There is no default label, so a compiler that checks switches can warn when a class is added;
  // until it has a case it is drawn black.
  switch (classe) {
    case TClasseTrecho::Marcacao:
    case TClasseTrecho::ValorAtributo:
    case TClasseTrecho::Instrucao:
      return QColor(0x00, 0x00, 0xff);
    case TClasseTrecho::Nome:
    case TClasseTrecho::NomeAtributo:
      return QColor(0x99, 0x00, 0x00);
    case TClasseTrecho::Comentario:
      return QColor(0x88, 0x88, 0x88);
    case TClasseTrecho::Texto:
    case TClasseTrecho::Aviso:
      break;
  }
  return QColor(0x00, 0x00, 0x00);
}

// Paints a row's pieces in their colours (text in bold); a closing tag
// one step to the left, under its opening tag.
class TPintorXml : public QStyledItemDelegate {
 public:
  explicit TPintorXml(QTreeView& vista) : QStyledItemDelegate(&vista), vista_(vista) {}

  void paint(QPainter* pintor, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    const auto& modelo = static_cast<const TModeloXml&>(*indice.model());
    QRect area = opcao.rect;
    if (modelo.Fechamento(indice)) area.setLeft(area.left() - vista_.indentation());
    const bool selecionada = opcao.state & QStyle::State_Selected;
    // The view uses one painter for many rows, so the font and pen set here must be put back.
    pintor->save();
    if (selecionada) pintor->fillRect(area, opcao.palette.highlight());
    // Only a row with children can be folded; a leaf is also not expanded, but must be drawn
    // whole.
    const bool dobrado = modelo.hasChildren(indice) && !vista_.isExpanded(indice);
    int x = area.left() + kMargem;
    for (const TTrecho& trecho : modelo.Trechos(indice, dobrado)) {
      QFont fonte = opcao.font;
      fonte.setBold(trecho.classe == TClasseTrecho::Texto);
      pintor->setFont(fonte);
      // On a selected row the class colours give way to the palette's, which is made to be read on
      // the highlight.
      pintor->setPen(selecionada ? opcao.palette.highlightedText().color() : Cor(trecho.classe));
      const QString texto = QString::fromStdString(trecho.texto);
      const int largura = QFontMetrics(fonte).horizontalAdvance(texto);
      // The rectangle is one pixel wider than the measured text, but x advances by the measure
      // alone: a piece at 2 measuring 40 gets 41 pixels, and the next starts at 42.
      pintor->drawText(QRect(x, area.top(), largura + 1, area.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texto);
      x += largura;
    }
    pintor->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& opcao, const QModelIndex&) const override {
    // The width is 0 because SetXml sizes the column itself; the height depends on the font alone,
    // which keeps the promise of setUniformRowHeights.
    return {0, QFontMetrics(opcao.font).height() + 2};
  }

  static constexpr int kMargem = 2;

 private:
  QTreeView& vista_;
};

}  // namespace

TVisualizadorXml::TVisualizadorXml(QWidget* pai) : QTreeView(pai) {
  QFont fonte = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fonte.setPointSize(10);
  setFont(fonte);
  setHeaderHidden(true);
  // A stretched section would ignore the width SetXml sets, and long rows could not be scrolled to
  // their end.
  header()->setStretchLastSection(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setItemDelegate(new TPintorXml(*this));
}

void TVisualizadorXml::SetXml(const std::string& xml) {
  auto* novo = new TModeloXml(xml, this);
  QItemSelectionModel* selecao = selectionModel();
  setModel(novo);
  // setModel makes a new selection model and does not delete the old one, so it is taken before
  // and deleted after. The old document's model also goes only once the view has left it.
  delete selecao;
  delete modelo_;
  modelo_ = novo;
  expandAll();
  // The fixed-pitch font: bold text is as wide as the regular.
  QFont negrito = font();
  negrito.setBold(true);
  const int caractere = std::max(fontMetrics().horizontalAdvance(QChar('M')),
                                 QFontMetrics(negrito).horizontalAdvance(QChar('M')));
  // The model's widest row plus one indentation and a margin on both sides: 600 with an
  // indentation of 20 gives 600 + 20 + 4 = 624 pixels.
  header()->resizeSection(0, modelo_->LarguraMaxima(caractere, indentation()) + indentation() +
                                 2 * TPintorXml::kMargem);
}

void TVisualizadorXml::keyPressEvent(QKeyEvent* evento) {
  if (evento->matches(QKeySequence::Copy)) {
    // Handled here because the base view would copy the current item alone.
    CopiaSelecao();
    return;
  }
  QTreeView::keyPressEvent(evento);
}

// The selected rows in the document's order, each indented two blanks a
// level, as they stand unfolded.
void TVisualizadorXml::CopiaSelecao() {
  if (!modelo_) return;
  QString texto;
  const QItemSelectionModel* selecao = selectionModel();
  // Walks the model instead of the selection's own list, which is in no promised order; a
  // std::function because the lambda calls itself.
  const std::function<void(const QModelIndex&, int)> percorre = [&](const QModelIndex& pai, int nivel) {
    for (int linha = 0; linha < modelo_->rowCount(pai); ++linha) {
      const QModelIndex indice = modelo_->index(linha, 0, pai);
      if (selecao->isSelected(indice)) {
        // The closing tag is a row one level deeper than its opening tag: for an element at level
        // 1 it is met at level 2 and written with 2 blanks, like the opening.
        const int recuo = modelo_->Fechamento(indice) ? nivel - 1 : nivel;
        texto += QString(2 * recuo, ' ') + indice.data().toString() + '\n';
      }
      percorre(indice, nivel + 1);
    }
  };
  percorre(QModelIndex(), 0);
  // With nothing selected the clipboard keeps what it had.
  if (!texto.isEmpty()) QApplication::clipboard()->setText(texto);
}
