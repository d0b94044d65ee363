/*
 * Shows the server's pending requests in a grid that is refreshed by a timer. The constructor
 * builds the model from Colunas, fits the column widths and sets the timer's interval without
 * starting it. Each tick goes through tmrMovimentoTimer to AtualizaRegistros, which replaces the
 * model's rows with what LeMovimentacao returns.
 */
#include "monitor/uRimuMovientacao.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "desktop/uAplicacaoDesktop.h"
#include "monitor/uConexaoMonitor.h"

namespace {

std::vector<ColunaRowSet> Colunas() {
  const Qt::Alignment centro = Qt::AlignCenter;
  const Qt::Alignment esquerda = Qt::AlignLeft | Qt::AlignVCenter;
  // Sized first and filled by index, so each header and formatter stays with its column constant
  // whatever the order of these lines.
  std::vector<ColunaRowSet> colunas(kColunasMovimentacao);
  colunas[kColunaTipo] = {"Tipo", FormataTexto, esquerda, centro};
  colunas[kColunaInstancia] = {QString::fromUtf8("Instância"), FormataTexto};
  colunas[kColunaBase] = {"Base", FormataTexto};
  colunas[kColunaChave] = {"Chave", FormataChave};
  colunas[kColunaEmitente] = {"CNPJ Emitente", FormataCnpj, esquerda, centro};
  colunas[kColunaDataHora] = {"Data/Hora", FormataDataHora, centro, centro};
  // A request not yet answered has no result code.
  colunas[kColunaStatus] = {"Status", FormataRotulo({{"0", "Aguardando"}}), centro, centro};
  colunas[kColunaDescricao] = {QString::fromUtf8("Descrição"), FormataTexto};
  colunas[kColunaSituacao] = {QString::fromUtf8("Situação"), FormataTexto};
  return colunas;
}

}  // namespace

TfrmRimuMovientacao::TfrmRimuMovientacao(QWidget* pai)
    : TTelaMonitor(pai), cdsMovimentacao_(Colunas(), this), grdCadastro_(new QTableView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grdCadastro_);
  QFont fonte = grdCadastro_->font();
  // The font is reduced before fontMetrics is read below, so the widths are measured at the size
  // really drawn.
  fonte.setPointSizeF(fonte.pointSizeF() * 0.9);
  grdCadastro_->setFont(fonte);
  ConfiguraGradeSomenteLeitura(*grdCadastro_);
  // The header has no sections until the model is set, so hiding and resizing columns must come
  // after this.
  grdCadastro_->setModel(&cdsMovimentacao_);
  grdCadastro_->setColumnHidden(kColunaSituacao, true);

  // Widths from the longest value of each column in the grid's font: the
  // whole label, key, CNPJ and date-time always show.
  QHeaderView& cabecalho = *grdCadastro_->horizontalHeader();
  cabecalho.setSectionsMovable(false);
  cabecalho.setMinimumSectionSize(60);
  const QFontMetrics medida = grdCadastro_->fontMetrics();
  // The 16 pixels leave room around the text: a sample 90 pixels wide gives a column of 106.
  const auto largura = [&](const char* exemplo) { return medida.horizontalAdvance(QString::fromUtf8(exemplo)) + 16; };
  const struct {
    int coluna, largura;
    QHeaderView::ResizeMode modo;
  } larguras[] = {{kColunaTipo, largura("Eventos-Desconhecimento da Operação"), QHeaderView::Fixed},
                  {kColunaInstancia, 100, QHeaderView::Fixed},
                  {kColunaBase, 100, QHeaderView::Fixed},
                  {kColunaChave, largura("00.0000.00000000000000.00.000.000000000.0.00000000.0"),
                   QHeaderView::Interactive},
                  {kColunaEmitente, largura("00.000.000/0000-00"), QHeaderView::Interactive},
                  {kColunaDataHora, largura("00/00/0000 00:00:00"), QHeaderView::Interactive},
                  {kColunaStatus, largura("Aguardando"), QHeaderView::Fixed},
                  {kColunaDescricao, 194, QHeaderView::Stretch}};
  // The width is set before the mode. For kColunaDescricao the 194 is just a starting value, since
  // Stretch then gives it the space the other columns leave.
  for (const auto& l : larguras) {
    cabecalho.resizeSection(l.coluna, l.largura);
    cabecalho.setSectionResizeMode(l.coluna, l.modo);
  }

  // Only the interval is set here; TfrmRimuMenu::MostraTela starts the timer, so the first rows
  // appear one interval, 2.5 s, after the screen is chosen.
  tmrMovimento_.setInterval(2500);
  connect(&tmrMovimento_, &QTimer::timeout, this, &TfrmRimuMovientacao::tmrMovimentoTimer);
}

void TfrmRimuMovientacao::tmrMovimentoTimer() {
  // The guard keeps an exception from a failed query from escaping into Qt's event loop, and the
  // timer goes on to the next tick.
  ExecutaProtegido([this] { AtualizaRegistros(); });
}

void TfrmRimuMovientacao::AtualizaRegistros() {
  cdsMovimentacao_.Limpa();
  // The whole set is replaced rather than merged, so a request that no longer meets the query's
  // filter disappears at the next refresh.
  cdsMovimentacao_.SetLinhas(LeMovimentacao(ConexaoMonitor()));
}
