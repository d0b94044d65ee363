/*
 * Shows the states in a grid whose service columns are edited through a lookup of web-service
 * sets. One table of columns drives the model, the titles and the initial widths, and the rest of
 * the code refers to columns by their position in it. FormShow opens the query, fills the lookup
 * and then reloads the model, whose reset puts the selection back on the current row.
 */
#include "config/uSovekWebserviceUF.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "config/uDelegateFormato.h"
#include "config/uDelegateLookup.h"
#include "config/uListasCadastro.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uDicaTextoCortado.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"

namespace {

struct TColunaUF {
  const char* campo;
  const char* titulo;
  int largura;
};

// The order matters: positions 0 and 1 are the read-only code and name, and positions from 2 on
// get the lookup delegate. A column inserted before WS_AUTORIZACAO requires changing both tests
// against 2 and perhaps kColunaEstado.
const TColunaUF kColunas[] = {
    {"COD_UF", "cUF", 34},
    {"DES_UF", "Estado", 124},
    {"WS_AUTORIZACAO", "Sefaz Autorizador", 172},
    {"WS_EVENTO_UF", "Sefaz Canc/CC-e", 180},
    {"WS_EVENTOS", "Sefaz Manifestos", 180},
    {"WS_EPEC", "Sefaz EPEC", 154},
    {"WS_SVC", "Contingência SVC", 237},
};

constexpr int kColunaEstado = 1;

std::vector<CachedTableModel::Coluna> Colunas() {
  std::vector<CachedTableModel::Coluna> colunas;
  // The size is read before the push, so it equals the index of the column being added: 0 and 1
  // give true (read-only), 2 to 6 give false.
  for (const TColunaUF& coluna : kColunas)
    colunas.push_back({coluna.campo, Q(coluna.titulo), colunas.size() < 2});
  return colunas;
}

}  // namespace

TfrmSovekWebserviceUF::TfrmSovekWebserviceUF(Prompter& prompter, QWidget* pai)
    : TTelaConfig(pai), modelo_(dmTezmoNFeConfiguracao->qryWebserviceUF, Colunas()) {
  setWindowTitle(Q("Relacionamento de WebService por Estados"));
  mapeador_.setModel(&modelo_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  navegador_ = new BarraNavegacao(modelo_, mapeador_, prompter, this);
  navegador_->actIncluir().setVisible(false);
  navegador_->actExcluir().setVisible(false);
  layout->addWidget(navegador_);
  layout->addSpacing(10);

  grade_ = new QTableView(this);
  grade_->setModel(&modelo_);
  MostraTextoCortadoNaDica(*grade_);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed);
  grade_->verticalHeader()->setDefaultSectionSize(22);
  // A view does not take ownership of its delegates, so both kinds are given the screen as parent.
  lookup_ = new TDelegateLookup(this);
  for (int i = 0; i < static_cast<int>(std::size(kColunas)); ++i) {
    grade_->horizontalHeader()->resizeSection(i, kColunas[i].largura);
    if (i >= 2) grade_->setItemDelegateForColumn(i, lookup_);
  }
  grade_->setItemDelegateForColumn(0, new TDelegateFormato(nullptr, Qt::AlignCenter, this));
  grade_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  // The last column takes the width that is left over, so its figure in kColunas does not fix its
  // final width.
  grade_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grade_, 1);
  // the grid follows the data set's current row after a save or a refresh
  connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] {
    // A reset clears the view's selection. A negative row means the data set has no current one.
    if (modelo_.LinhaAtual() >= 0) grade_->selectRow(modelo_.LinhaAtual());
  });
}

void TfrmSovekWebserviceUF::FormShow() {
  TQuery& estados = dmTezmoNFeConfiguracao->qryWebserviceUF;
  if (!estados.Active()) estados.Open();
  // The list is read at this point and set before the reload, so the rows are first drawn with
  // their lookup items in place.
  lookup_->DefineItens(ListaWebServices());
  modelo_.Recarrega();
  // Wide enough for the longest state name ("Rio Grande do Norte").
  grade_->resizeColumnToContents(kColunaEstado);
  // The table's width acts as a minimum: contents needing 110 pixels still get 124, while contents
  // needing 140 keep 140.
  if (grade_->columnWidth(kColunaEstado) < kColunas[kColunaEstado].largura)
    grade_->horizontalHeader()->resizeSection(kColunaEstado, kColunas[kColunaEstado].largura);
}

void TfrmSovekWebserviceUF::FormClose() { dmTezmoNFeConfiguracao->qryWebserviceUF.Close(); }
