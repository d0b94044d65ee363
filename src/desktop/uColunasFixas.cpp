/*
 * Lays a second table view over a grid's left edge, showing just its first columns. Both views use
 * one model and one selection model, so a selection made in either appears in the other. The
 * vertical scroll bars drive each other, while Acompanha takes the column widths, hidden state and
 * size from the grid again after a column resize, a model reset, or a resize or show of the grid.
 */
#include "desktop/uColunasFixas.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace {

// A copy of the grid's first columns laid over them; the grid's own copy
// of those columns scrolls away under it.
class TColunasFixas : public QTableView {
 public:
  TColunasFixas(QTableView& grade, int fixas) : QTableView(&grade), grade_(grade), fixas_(fixas) {
    setObjectName(grade.objectName() + "Fixas");
    setModel(grade.model());
    // Model, selection model and the settings around them are copied once, here; a model set on
    // the grid later does not reach this view.
    setSelectionModel(grade.selectionModel());
    setSelectionBehavior(grade.selectionBehavior());
    setSelectionMode(grade.selectionMode());
    setEditTriggers(grade.editTriggers());
    setFont(grade.font());
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->setVisible(grade.verticalHeader()->isVisible());
    verticalHeader()->setDefaultSectionSize(grade.verticalHeader()->defaultSectionSize());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(grade.verticalScrollMode());
    setStyleSheet("QTableView { border: none; }");
    grade.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(grade.horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Acompanha(); });
    // The two bars set each other, and the loop ends because valueChanged is raised only when the
    // value really changes.
    connect(grade.verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, grade.verticalScrollBar(), &QAbstractSlider::setValue);
    connect(grade.model(), &QAbstractItemModel::modelReset, this, [this] { Acompanha(); });
    grade.installEventFilter(this);
    grade.viewport()->stackUnder(this);
    Acompanha();
    show();
  }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (objeto == &grade_ && (evento->type() == QEvent::Resize || evento->type() == QEvent::Show)) Acompanha();
    return QTableView::eventFilter(objeto, evento);
  }

 private:
  // The kept columns' widths and place, as the grid has them now.
  void Acompanha() {
    // With two kept columns of 80 and 120 pixels, largura ends at 200; one hidden in the grid is
    // hidden here too and adds nothing.
    int largura = 0;
    for (int coluna = 0; coluna < model()->columnCount(); ++coluna) {
      const bool fixa = coluna < fixas_;
      setColumnHidden(coluna, !fixa || grade_.isColumnHidden(coluna));
      if (fixa && !grade_.isColumnHidden(coluna)) {
        setColumnWidth(coluna, grade_.columnWidth(coluna));
        largura += grade_.columnWidth(coluna);
      }
    }
    const int x = grade_.frameWidth() + (grade_.verticalHeader()->isVisible() ? grade_.verticalHeader()->width() : 0);
    setGeometry(x, grade_.frameWidth(), largura + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0),
                grade_.viewport()->height() + grade_.horizontalHeader()->height());
    verticalScrollBar()->setValue(grade_.verticalScrollBar()->value());
  }

  QTableView& grade_;
  int fixas_;
};

}  // namespace

// The grid is the new view's parent and deletes it, so no pointer is kept.
void FixaPrimeirasColunas(QTableView& grade, int fixas) { new TColunasFixas(grade, fixas); }
