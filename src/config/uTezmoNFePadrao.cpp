/*
 * Keeps three things on the same record: the data set's current row, the grid's selection and the
 * detail editors. The grid shows a filtering proxy while the mapper works on the model itself, so
 * rows are translated between the two numberings. A selection made by the user goes through
 * SelecionaLinha, which may refuse it; changes coming from the data go through Sincroniza. Both
 * end in RegistroAlterado, which derived screens use to refresh their unbound parts.
 */
#include "config/uTezmoNFePadrao.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/uBarraNavegacao.h"
#include "desktop/uDicaTextoCortado.h"
#include "desktop/uFiltroColunas.h"

TfrmTezmoNFePadrao::TfrmTezmoNFePadrao(TDataSet& dataSet, std::vector<CachedTableModel::Coluna> colunas,
                                       std::vector<int> colunasGrade, bool linhaFiltro, Prompter& prompter,
                                       QWidget* pai)
    : TTelaConfig(pai),
      prompter_(prompter),
      modelo_(dataSet, std::move(colunas)),
      filtro_(std::make_unique<FiltroColunas>()) {
  mapeador_.setModel(&modelo_);
  filtro_->setSourceModel(&modelo_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  divisor_ = new QSplitter(Qt::Vertical, this);
  layout->addWidget(divisor_);

  auto* topo = new QWidget(divisor_);
  auto* coluna = new QVBoxLayout(topo);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->setSpacing(0);
  navegador_ = new BarraNavegacao(modelo_, mapeador_, prompter_, topo);
  coluna->addWidget(navegador_);
  coluna->addSpacing(10);

  grade_ = new QTableView(topo);
  grade_->setModel(filtro_.get());
  MostraTextoCortadoNaDica(*grade_);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->verticalHeader()->setDefaultSectionSize(22);
  grade_->horizontalHeader()->setStretchLastSection(true);
  // With five columns and colunasGrade {0, 2}, columns 1, 3 and 4 are hidden but remain available
  // to the editors.
  for (int i = 0; i < modelo_.columnCount(); ++i)
    grade_->setColumnHidden(i, std::find(colunasGrade.begin(), colunasGrade.end(), i) == colunasGrade.end());
  if (linhaFiltro) {
    auto* linha = new QHBoxLayout;
    linha->setSpacing(2);
    for (const int i : colunasGrade) {
      auto* campo = new QLineEdit(topo);
      campo->setPlaceholderText(modelo_.headerData(i, Qt::Horizontal).toString());
      campo->setClearButtonEnabled(true);
      // The filter is keyed by the model column i, not by the position of the line edit.
      // Sincroniza follows because the current row may have just left or re-entered the filtered
      // grid.
      connect(campo, &QLineEdit::textChanged, this, [this, i](const QString& texto) {
        filtro_->SetFiltro(i, texto);
        Sincroniza();
      });
      // The last filter gets three shares of the width and the others one, so three filters divide
      // it 1:1:3.
      linha->addWidget(campo, i == colunasGrade.back() ? 3 : 1);
      filtros_.push_back(campo);
    }
    coluna->addLayout(linha);
  }
  coluna->addWidget(grade_, 1);

  detalhe_ = new QWidget(divisor_);
  divisor_->setStretchFactor(0, 1);
  divisor_->setStretchFactor(1, 2);

  connect(grade_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& atual) {
            if (!atual.isValid()) return;
            // When the model refuses to leave its row, Sincroniza moves the selection back to it.
            if (SelecionaLinha(filtro_->mapToSource(atual).row())) return;
            Sincroniza();
          });
  connect(&modelo_, &QAbstractItemModel::modelReset, this, &TfrmTezmoNFePadrao::Sincroniza);
  connect(&modelo_, &QAbstractItemModel::rowsInserted, this, &TfrmTezmoNFePadrao::Sincroniza);
  connect(&modelo_, &CachedTableModel::EstadoAlterado, this, &TfrmTezmoNFePadrao::RegistroAlterado);
}

// Members are destroyed before the QWidget base deletes its children, so filtro_ would otherwise
// go while the grid still used it. Deleting the grid also takes it off its parent's list, which
// prevents a second deletion.
TfrmTezmoNFePadrao::~TfrmTezmoNFePadrao() {
  // the view goes before the proxy it shows
  delete grade_;
}

QLineEdit* TfrmTezmoNFePadrao::Filtro(int colunaGrade) const {
  // The argument is a position in colunasGrade, not a model column: with {0, 2, 3}, Filtro(1) is
  // the line edit of model column 2.
  return colunaGrade >= 0 && colunaGrade < static_cast<int>(filtros_.size()) ? filtros_[colunaGrade] : nullptr;
}

void TfrmTezmoNFePadrao::Liga(QWidget& editor, const std::string& campo, const QByteArray& propriedade) {
  mapeador_.addMapping(&editor, modelo_.ColunaDoCampo(campo), propriedade);
  navegador_->AcompanhaEditor(editor);
}

bool TfrmTezmoNFePadrao::SelecionaLinha(int linha) {
  // The data set decides first; on a refusal the mapper is not moved and no signal goes out.
  if (!modelo_.SetLinhaAtual(linha)) return false;
  // Setting the same index again would refill the editors from the model, so it is skipped.
  if (mapeador_.currentIndex() != linha) mapeador_.setCurrentIndex(linha);
  emit RegistroAlterado();
  return true;
}

// Brings the grid's selection and the editors to the data set's current row.
void TfrmTezmoNFePadrao::Sincroniza() {
  const int linha = modelo_.LinhaAtual();
  // Invalid when there is no current row or when the filter hides it. The grid then shows no
  // selection, although the editors stay on a hidden row.
  const QModelIndex indice = filtro_->mapFromSource(modelo_.index(linha, 0));
  {
    // Without the blocker, setCurrentIndex would re-enter the currentRowChanged handler. The view
    // misses these signals too, which is why the scroll and the repaint are explicit.
    const QSignalBlocker bloqueio(grade_->selectionModel());
    grade_->selectionModel()->clearSelection();
    if (indice.isValid()) {
      grade_->selectionModel()->setCurrentIndex(indice, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
      grade_->scrollTo(indice);
    }
  }
  grade_->viewport()->update();
  if (linha >= 0) mapeador_.setCurrentIndex(linha);
  emit RegistroAlterado();
}
