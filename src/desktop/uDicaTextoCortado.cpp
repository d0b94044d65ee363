/*
 * Answers tool tip events on a grid's viewport with a cell's full text when that text is wider
 * than the cell.
 */
#include "desktop/uDicaTextoCortado.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

class TDicaTextoCortado : public QObject {
 public:
  explicit TDicaTextoCortado(QAbstractItemView& grade) : QObject(&grade), grade_(grade) {}

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() != QEvent::ToolTip) return QObject::eventFilter(objeto, evento);
    const auto* ajuda = static_cast<QHelpEvent*>(evento);
    const QModelIndex indice = grade_.indexAt(ajuda->pos());
    // Outside the cells, or where the model has a tip of its own, the event goes on to the view.
    if (!indice.isValid() || indice.data(Qt::ToolTipRole).isValid()) return QObject::eventFilter(objeto, evento);
    const QString texto = indice.data(Qt::DisplayRole).toString();
    const QRect celula = grade_.visualRect(indice);
    // The item's text margin on each side, as the style draws it.
    const int margem = grade_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grade_) + 1;
    const QFontMetrics metricas(indice.data(Qt::FontRole).isValid() ? indice.data(Qt::FontRole).value<QFont>()
                                                                      : grade_.font());
    // With a margin of 3, a text 95 pixels wide needs 101, so a cell of 100 gets the tip.
    if (metricas.horizontalAdvance(texto) + 2 * margem > celula.width()) {
      QToolTip::showText(ajuda->globalPos(), texto, grade_.viewport(), celula);
    } else {
      QToolTip::hideText();
    }
    // Marks the event as handled, so the view does not process it again.
    return true;
  }

 private:
  QAbstractItemView& grade_;
};

}  // namespace

void MostraTextoCortadoNaDica(QAbstractItemView& grade) {
  grade.viewport()->installEventFilter(new TDicaTextoCortado(grade));
}
