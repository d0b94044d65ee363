/*
 * Shows the authorised NF-e, events, cancellations and number voidings on four tabs, and saves,
 * prints or queues e-mails for their documents. Each tab's widgets and model sit in abas_, indexed
 * by TAba, so Filtro, Consulta, Limpa and Atual serve all four. On the NF-e tab the data runs in a
 * chain: the current note loads its operations into qryResumo_, and the current operation decides
 * which detail tabs show. Documents are read from the database when an action or detail needs
 * them, by the key or sequence held in the row. The models must exist before CriaAba runs, and the
 * detail widgets before the signals are connected.
 */
#include "monitor/uRimuEmitidas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "danfe/uKelvoDanfe.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uClock.h"
#include "desktop/uOptionalDateEdit.h"
#include "desktop/uPrompter.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/texto/uApara.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/xml/uXmlFramework.h"
#include "monitor/uAquisicaoEmail.h"
#include "monitor/uConexaoMonitor.h"
#include "monitor/uFiltroMonitor.h"
#include "monitor/uGravacaoArquivo.h"
#include "monitor/uVisualizaXml.h"

namespace {

const Qt::Alignment kCentro = Qt::AlignCenter;
const Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;

// Every column starts with an empty title and plain text, so those not named below are still
// valid; the constructor hides cnIdCapa, cnIdEmpresa and cnCnpj, which the code reads but the
// operator does not see.
std::vector<ColunaRowSet> ColunasNota() {
  std::vector<ColunaRowSet> colunas(kColunasNota, {QString(), FormataTexto});
  colunas[cnServer] = {"Server", FormataTexto};
  colunas[cnInstancia] = {Q("Instância"), FormataTexto};
  colunas[cnDocumento] = {"Documento", FormataTexto, kDireita, kCentro};
  colunas[cnSerie] = {Q("Série"), FormataTexto, kCentro, kCentro};
  colunas[cnEmissao] = {Q("Data Emissão"), FormataData, kCentro, kCentro};
  colunas[cnStatus] = {"Status", FormataTexto};
  colunas[cnChave] = {"Chave", FormataChave};
  colunas[cnValor] = {"Valor Total", FormataValor, kDireita, kCentro};
  colunas[cnTipo] = {Q("Entrada/Saída"), FormataRotulo({{"1", Q("Saída")}, {"0", "Entrada"}}), kCentro, kCentro};
  colunas[cnCliente] = {"Cliente", FormataTexto};
  return colunas;
}

// One layout for three tabs. `eventos` changes the date's title, and `mascara` shows the key in
// its grouped format; the voidings tab passes false, as its keys may have 41 characters instead of
// 44 (see btnSalvaXmlInutClick).
std::vector<ColunaRowSet> ColunasEvento(bool eventos, bool mascara) {
  std::vector<ColunaRowSet> colunas(kColunasEvento, {QString(), FormataTexto});
  colunas[ceServer] = {"Server", FormataTexto};
  colunas[ceInstancia] = {Q("Instância"), FormataTexto};
  colunas[ceDocumento] = {"Documento", FormataTexto, kDireita, kCentro};
  colunas[ceSerie] = {Q("Série"), FormataTexto, kCentro, kCentro};
  colunas[ceData] = {eventos ? "Data Evento" : "Data", FormataData, kCentro, kCentro};
  colunas[ceStatus] = {"Status", FormataTexto};
  // Both sides are turned into FormatoColuna so that the conditional has a single type.
  colunas[ceChave] = {"Chave", mascara ? FormatoColuna(FormataChave) : FormatoColuna(FormataTexto)};
  colunas[ceTipoEvento] = {"Tipo de Evento", FormataTexto};
  return colunas;
}

// Sequence, kind and e-mail keep the empty title: CriaDetalhe hides them, and dtsResumoDataChange
// reads them to fill the detail tabs.
std::vector<ColunaRowSet> ColunasOperacao() {
  std::vector<ColunaRowSet> colunas(kColunasOperacao, {QString(), FormataTexto});
  colunas[coOperacao] = {Q("Operação"), FormataTexto};
  colunas[coData] = {"Data", FormataDataHora, kCentro, kCentro};
  colunas[coStatus] = {"Status", FormataTexto};
  return colunas;
}

// The button joins the layout at once, so the order of calls is the order on the screen. The
// object name is set apart from the caption, since captions such as "Salvar NFe" repeat across the
// tabs.
QPushButton* Botao(const char* nome, const char* texto, QWidget* pai, QLayout* layout) {
  auto* botao = new QPushButton(Q(texto), pai);
  botao->setObjectName(nome);
  layout->addWidget(botao);
  return botao;
}

// Widths from sample texts (and the column's title) in the grid's font, so
// keys and dates show whole; the last column takes the rest.
void DefineLarguras(QTableView& grade, const std::vector<std::pair<int, const char*>>& exemplos) {
  // The smaller font is set before anything is measured, so the widths fit the text as drawn. The
  // grid needs its model by now, because the titles are read from it.
  QFont fonte = grade.font();
  fonte.setPointSizeF(fonte.pointSizeF() * 0.9);
  grade.setFont(fonte);
  const QFontMetrics medida(fonte);
  const QFontMetrics titulo(grade.horizontalHeader()->font());
  QHeaderView& cabecalho = *grade.horizontalHeader();
  cabecalho.setMinimumSectionSize(30);
  for (const auto& [coluna, exemplo] : exemplos) {
    const QString texto = grade.model()->headerData(coluna, Qt::Horizontal).toString();
    // The wider of sample and title wins, plus 12 pixels: a sample of 21 under a title of 30 gives
    // 42, so a short value such as a series number does not cut its heading.
    cabecalho.resizeSection(coluna, std::max(medida.horizontalAdvance(Q(exemplo)), titulo.horizontalAdvance(texto)) + 12);
  }
  cabecalho.setStretchLastSection(true);
}

// Gives -1 without a current cell; callers still compare the row with the model's count before
// using it.
int LinhaCorrente(const QTableView& grade) {
  const QModelIndex indice = grade.currentIndex();
  return indice.isValid() ? indice.row() : -1;
}

}  // namespace

// Creates the models, then the tabs that use them, then the connections. Building the NF-e tab
// also builds the detail pane, which is why grdResumo_ and pgcDetalhe_ can be connected at the
// end.
TfrmRimuEmitidas::TfrmRimuEmitidas(Prompter& prompter, const Clock& relogio, QWidget* pai)
    : TTelaMonitor(pai),
      prompter_(prompter),
      relogio_(relogio),
      mostraDanfe_([](TfrmKelvoDanfeBase& danfe) { danfe.PreviewModal(); }),
      qryResumo_(ColunasOperacao(), this) {
  setObjectName("frmRimuEmitidas");
  // CriaAba hands these to the grids, so they have to be in place before the first tab is built.
  abas_[kAbaNFe].modelo = new RowSetModel(ColunasNota(), this);
  abas_[kAbaEventos].modelo = new RowSetModel(ColunasEvento(true, true), this);
  abas_[kAbaCancel].modelo = new RowSetModel(ColunasEvento(false, true), this);
  abas_[kAbaInut].modelo = new RowSetModel(ColunasEvento(false, false), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pgcEmitidas_ = new QTabWidget(this);
  pgcEmitidas_->setObjectName("pgcEmitidas");
  layout->addWidget(pgcEmitidas_);
  pgcEmitidas_->addTab(CriaAba(kAbaNFe, "NFe", "Documento:"), "Notas fiscais autorizadas");
  pgcEmitidas_->addTab(CriaAba(kAbaEventos, "Evento", "Documento:"), "Eventos autorizados");
  pgcEmitidas_->addTab(CriaAba(kAbaCancel, "Cancel", "Documento:"), "Cancelamentos autorizados");
  pgcEmitidas_->addTab(CriaAba(kAbaInut, "Inut", "Número:"), Q("Inutilizações autorizadas"));

  QTableView& notas = *abas_[kAbaNFe].grade;
  notas.setColumnHidden(cnIdCapa, true);
  notas.setColumnHidden(cnIdEmpresa, true);
  notas.setColumnHidden(cnCnpj, true);
  DefineLarguras(notas, {{cnServer, "SERVER"}, {cnInstancia, "FILIAL_PR"}, {cnDocumento, "999999999"},
                         {cnSerie, "999"}, {cnEmissao, "00/00/0000"}, {cnStatus, "NF-e Autorizada"},
                         {cnChave, "00.0000.00000000000000.00.000.000000000.0.00000000.0"},
                         {cnValor, "999.999,99"}, {cnTipo, "Entrada"}});
  for (TAba aba : {kAbaEventos, kAbaCancel, kAbaInut}) {
    QTableView& grade = *abas_[aba].grade;
    grade.setColumnHidden(ceSequencia, true);
    grade.setColumnHidden(ceCnpj, true);
    // Cancellations and voidings have no event type to show, and their key moves to where the
    // status stands. Only the visual order changes: ceChave and ceStatus still index the row, and
    // the widths set below go by the same constants.
    if (aba != kAbaEventos) {
      grade.setColumnHidden(ceTipoEvento, true);
      grade.horizontalHeader()->moveSection(grade.horizontalHeader()->visualIndex(ceChave),
                                            grade.horizontalHeader()->visualIndex(ceStatus));
    }
    DefineLarguras(grade, {{ceServer, "SERVER"}, {ceInstancia, "FILIAL_PR"}, {ceDocumento, "999999999"},
                           {ceSerie, "999"}, {ceData, "00/00/0000"},
                           {ceStatus, "135-Evento registrado e vinculado a NF-e"},
                           {ceChave, "00.0000.00000000000000.00.000.000000000.0.00000000.0"}});
  }

  QItemSelectionModel* selecao = notas.selectionModel();
  // Connected to the NF-e grid alone: the other tabs have no detail that follows their current
  // row.
  connect(selecao, &QItemSelectionModel::currentRowChanged, this,
          [this] { ExecutaProtegido([this] { dtsCadEmitidaDataChange(); }); });
  connect(grdResumo_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ExecutaProtegido([this] { dtsResumoDataChange(); }); });
  // The sent XML is loaded when its tab comes to the front, not for each operation passed over.
  // The page is compared by widget, which holds whatever its position among the tabs.
  connect(pgcDetalhe_, &QTabWidget::currentChanged, this, [this](int indice) {
    if (pgcDetalhe_->widget(indice) == tbXMLEnvio_) ExecutaProtegido([this] { tbXMLEnvioShow(); });
  });
}

TfrmRimuEmitidas::~TfrmRimuEmitidas() = default;

// Fills abas_[aba] and returns the page. `sufixo` ends the object names of the grid, the notice
// and the filter fields, which would otherwise be the same on all four tabs.
QWidget* TfrmRimuEmitidas::CriaAba(TAba aba, const char* sufixo, const char* rotuloNumero) {
  TControlesAba& c = abas_[aba];
  auto* pagina = new QWidget(this);
  auto* coluna = new QVBoxLayout(pagina);
  coluna->setContentsMargins(4, 4, 4, 4);

  auto* acoes = new QHBoxLayout();
  // Takes the method as a pointer and runs it through ExecutaProtegido, so the click handlers can
  // let database and file errors out.
  const auto conecta = [this](QPushButton* botao, void (TfrmRimuEmitidas::*acao)()) {
    connect(botao, &QPushButton::clicked, this, [this, acao] { ExecutaProtegido([this, acao] { (this->*acao)(); }); });
  };
  switch (aba) {
    case kAbaNFe:
      conecta(Botao("btnImprimeDanfe", "Danfe", pagina, acoes), &TfrmRimuEmitidas::btnImprimeDanfeClick);
      conecta(Botao("btnSalvaNFe", "Salvar NFe", pagina, acoes), &TfrmRimuEmitidas::btnSalvaNFeClick);
      conecta(Botao("SpeedButton2", "Salvar Todas NFe ", pagina, acoes), &TfrmRimuEmitidas::SpeedButton2Click);
      conecta(Botao("btnEnvioEmail", "Enviar E-mail", pagina, acoes), &TfrmRimuEmitidas::btnEnvioEmailClick);
      break;
    case kAbaEventos:
      conecta(Botao("SpeedButton3", "Salvar NFe", pagina, acoes), &TfrmRimuEmitidas::SpeedButton3Click);
      conecta(Botao("SpeedButton4", "Enviar E-mail", pagina, acoes), &TfrmRimuEmitidas::SpeedButton4Click);
      break;
    case kAbaCancel:
      conecta(Botao("SpeedButton6", "Salvar NFe", pagina, acoes), &TfrmRimuEmitidas::SpeedButton6Click);
      conecta(Botao("SpeedButton7", "Enviar E-mail", pagina, acoes), &TfrmRimuEmitidas::SpeedButton7Click);
      break;
    // The voidings tab: it saves but offers no e-mail, which agrees with GravaAquisicaoEmail,
    // where no type leads to this tab.
    default:
      conecta(Botao("btnSalvaXmlInut", "Salvar NFe", pagina, acoes), &TfrmRimuEmitidas::btnSalvaXmlInutClick);
      break;
  }
  acoes->addStretch();
  coluna->addLayout(acoes);

  c.grade = new QTableView(pagina);
  c.grade->setObjectName(QString("grd") + sufixo);
  ConfiguraGradeSomenteLeitura(*c.grade);
  c.grade->setModel(c.modelo);
  c.aviso = new QLabel(pagina);
  c.aviso->setObjectName(QString("lblAviso") + sufixo);
  // Takes no room until Consulta has a notice to show.
  c.aviso->setVisible(false);
  // The NF-e grid shares its page with the detail pane. The 360 and 240 it starts with stand in
  // the same 3 to 2 ratio as the stretch factors, so enlarging the window keeps the proportion.
  if (aba == kAbaNFe) {
    auto* divisao = new QSplitter(Qt::Vertical, pagina);
    divisao->addWidget(c.grade);
    // CriaDetalhe sets single members such as grdResumo_, so it is called for this one tab.
    divisao->addWidget(CriaDetalhe());
    divisao->setStretchFactor(0, 3);
    divisao->setStretchFactor(1, 2);
    divisao->setSizes({360, 240});
    coluna->addWidget(divisao, 1);
  } else {
    coluna->addWidget(c.grade, 1);
  }
  coluna->addWidget(c.aviso);

  auto* grupo = new QGroupBox("Filtro:", pagina);
  auto* filtro = new QHBoxLayout(grupo);
  const auto rotulo = [&](const QString& texto) { filtro->addWidget(new QLabel(texto, grupo)); };
  rotulo(Q(rotuloNumero));
  c.numero = new QLineEdit(grupo);
  c.numero->setObjectName(QString("edtNumero") + sufixo);
  // Digits, nine at most; zero are accepted too, so the field can be left blank.
  c.numero->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,9}"), c.numero));
  c.numero->setMaximumWidth(90);
  filtro->addWidget(c.numero);
  rotulo(Q("Série:"));
  c.serie = new QLineEdit(grupo);
  c.serie->setObjectName(QString("edtSerie") + sufixo);
  // The same rule for the series, with up to three digits.
  c.serie->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,3}"), c.serie));
  c.serie->setMaximumWidth(45);
  filtro->addWidget(c.serie);
  rotulo(Q("Emissão:"));
  c.inicio = new OptionalDateEdit(grupo);
  c.inicio->setObjectName(QString("edtEmissaoIni") + sufixo);
  filtro->addWidget(c.inicio);
  rotulo("a");
  c.fim = new OptionalDateEdit(grupo);
  c.fim->setObjectName(QString("edtEmissaoFim") + sufixo);
  filtro->addWidget(c.fim);
  rotulo("Emitente:");
  c.emitente = new CheckComboBox(grupo);
  c.emitente->setObjectName(QString("cbEmitente") + sufixo);
  c.emitente->setMinimumWidth(220);
  filtro->addWidget(c.emitente, 1);
  // Both name tables are indexed by the tab, so their entries must follow the order of the TAba
  // values: NF-e, events, cancellations, voidings.
  static const char* const consultar[] = {"btnConsultaNFe", "btnConsultaEvento", "btnCancelamento",
                                          "btnConsultaInut"};
  static const char* const limpar[] = {"btnLimpaNFe", "btnLimpaEvento", "btnLimpaCancel", "BitBtn4"};
  QPushButton* consulta = Botao(consultar[aba], "Consultar", grupo, filtro);
  // The tab is captured by value, because the handler runs long after this call has returned.
  connect(consulta, &QPushButton::clicked, this, [this, aba] { ExecutaProtegido([this, aba] { Consulta(aba); }); });
  ConsultaComEnter(*consulta, {c.numero, c.serie, c.inicio, c.fim});
  connect(Botao(limpar[aba], "Limpar", grupo, filtro), &QPushButton::clicked, this,
          [this, aba] { ExecutaProtegido([this, aba] { Limpa(aba); }); });
  coluna->addWidget(grupo);
  return pagina;
}

// Builds the pane under the NF-e grid. The operations page stays visible, while
// dtsResumoDataChange shows or hides the other three by the kind of the current operation.
QWidget* TfrmRimuEmitidas::CriaDetalhe() {
  pgcDetalhe_ = new QTabWidget(this);
  pgcDetalhe_->setObjectName("pgcDetalhe");

  grdResumo_ = new QTableView(pgcDetalhe_);
  grdResumo_->setObjectName("grdResumo");
  ConfiguraGradeSomenteLeitura(*grdResumo_);
  // Set ahead of the column calls below, as DefineLarguras reads the titles from the model.
  grdResumo_->setModel(&qryResumo_);
  for (int coluna : {coSequencia, coTipoKind, coEmail}) grdResumo_->setColumnHidden(coluna, true);
  DefineLarguras(*grdResumo_, {{coOperacao, "Cancelamento/Inutilização"}, {coData, "00/00/0000 00:00:00"}});
  pgcDetalhe_->addTab(grdResumo_, Q("Operações da NF-e"));

  tbEventos_ = new QWidget(pgcDetalhe_);
  tbEventos_->setObjectName("tbEventos");
  auto* eventos = new QGridLayout(tbEventos_);
  eventos->addWidget(new QLabel("Tipo do evento:", tbEventos_), 0, 0);
  lblTipoEvento_ = new QLabel(tbEventos_);
  lblTipoEvento_->setObjectName("lblTipoEvento");
  eventos->addWidget(lblTipoEvento_, 0, 1);
  // A member, unlike the caption above it, because its text changes between "Motivo:" and
  // "Correção:" and is emptied when the event has no such text.
  lblRotuloMotivo_ = new QLabel("Motivo:", tbEventos_);
  lblRotuloMotivo_->setObjectName("lblRotuloMotivo");
  eventos->addWidget(lblRotuloMotivo_, 1, 0, Qt::AlignTop);
  lblMotivo_ = new QLabel(tbEventos_);
  lblMotivo_->setObjectName("lblMotivo");
  lblMotivo_->setWordWrap(true);
  eventos->addWidget(lblMotivo_, 1, 1);
  eventos->setColumnStretch(1, 1);
  eventos->setRowStretch(2, 1);
  pgcDetalhe_->addTab(tbEventos_, "Eventos");

  tbXMLEnvio_ = new QWidget(pgcDetalhe_);
  tbXMLEnvio_->setObjectName("tbXMLEnvio");
  auto* xml = new QVBoxLayout(tbXMLEnvio_);
  wbXmlEnvio_ = new TVisualizadorXml(tbXMLEnvio_);
  wbXmlEnvio_->setObjectName("wbXmlEnvio");
  xml->addWidget(wbXmlEnvio_, 1);
  auto* salvar = new QHBoxLayout();
  connect(Botao("SpeedButton1", "Salvar", tbXMLEnvio_, salvar), &QPushButton::clicked, this,
          [this] { ExecutaProtegido([this] { SpeedButton1Click(); }); });
  salvar->addStretch();
  xml->addLayout(salvar);
  pgcDetalhe_->addTab(tbXMLEnvio_, "XML Enviado");

  tbEmail_ = new QWidget(pgcDetalhe_);
  tbEmail_->setObjectName("tbEmail");
  auto* email = new QGridLayout(tbEmail_);
  email->addWidget(new QLabel(Q("Destinatário(s):"), tbEmail_), 0, 0, Qt::AlignTop);
  lblEmail_ = new QLabel(tbEmail_);
  lblEmail_->setObjectName("lblEmail");
  lblEmail_->setWordWrap(true);
  email->addWidget(lblEmail_, 0, 1);
  email->setColumnStretch(1, 1);
  email->setRowStretch(1, 1);
  pgcDetalhe_->addTab(tbEmail_, "E-Mails");
  return pgcDetalhe_;
}

// Starts with the three kind-dependent detail tabs hidden, then loads the company lists of all
// four tabs in one call. Without the configuration module the lists are emptied instead, so no
// company from an earlier showing stays selectable.
void TfrmRimuEmitidas::FormShow() {
  for (QWidget* detalhe : {tbEventos_, tbXMLEnvio_, tbEmail_}) pgcDetalhe_->setTabVisible(pgcDetalhe_->indexOf(detalhe), false);
  if (!dmTezmoNFeConfiguracao) {
    for (TControlesAba& aba : abas_) aba.emitente->LimpaItens();
    return;
  }
  std::vector<CheckComboBox*> listas;
  for (TControlesAba& aba : abas_) listas.push_back(aba.emitente);
  CarregaEmpresas(listas);
}

// Drops the notes, their notice and their operations; the other three tabs keep their lists and
// the filters keep their values.
void TfrmRimuEmitidas::FormClose() {
  abas_[kAbaNFe].modelo->Limpa();
  abas_[kAbaNFe].aviso->setVisible(false);
  qryResumo_.Limpa();
}

// Empties all four tabs, not just the one about to be queried, so consulting one tab also clears
// the results of the others.
void TfrmRimuEmitidas::CriaDataSet() {
  for (TControlesAba& aba : abas_) {
    aba.modelo->Limpa();
    aba.aviso->clear();
    aba.aviso->setVisible(false);
  }
  // Called by hand because clearing a model moves no current row signal; it empties the operations
  // and, through dtsResumoDataChange, hides the detail tabs.
  dtsCadEmitidaDataChange();
}

// Number and series are trimmed and passed on as text, so a blank field reaches the query as an
// empty string and not as 0.
TFiltroEmitidas TfrmRimuEmitidas::Filtro(TAba aba) const {
  const TControlesAba& c = abas_[aba];
  TFiltroEmitidas filtro;
  filtro.numero = c.numero->text().trimmed().toStdString();
  filtro.serie = c.serie->text().trimmed().toStdString();
  filtro.inicio = c.inicio->Data();
  filtro.fim = c.fim->Data();
  filtro.empresas = c.emitente->Checked();
  return filtro;
}

// Clears, checks the dates, reads and shows. Since clearing comes first, dates that are turned
// down or a read that fails leave the tabs empty.
void TfrmRimuEmitidas::Consulta(TAba aba) {
  CriaDataSet();
  if (!ConfereDatas(prompter_, {abas_[aba].inicio, abas_[aba].fim})) return;
  // Indexed by the tab. The first entry merely fills the NF-e position, which the next statement
  // sends to LeNotasEmitidas, so the order must follow TAba.
  static const TListaRequisicao listas[] = {lrEventos, lrEventos, lrCancelamentos, lrInutilizacoes};
  const TLeituraLista leitura = aba == kAbaNFe ? LeNotasEmitidas(ConexaoMonitor(), Filtro(aba))
                                               : LeRequisicoesAutorizadas(ConexaoMonitor(), listas[aba], Filtro(aba));
  TControlesAba& c = abas_[aba];
  c.modelo->SetLinhas(leitura.linhas);
  c.aviso->setText(leitura.aviso);
  c.aviso->setVisible(!leitura.aviso.isEmpty());
  // Gives the save and e-mail actions a row to work on right away. On the NF-e tab the change of
  // current row also loads that note's operations.
  if (c.modelo->rowCount() > 0) c.grade->setCurrentIndex(c.modelo->index(0, 0));
}

// The lists of all tabs go, but only this tab's filter fields return to blank.
void TfrmRimuEmitidas::Limpa(TAba aba) {
  CriaDataSet();
  TControlesAba& c = abas_[aba];
  for (int i = 0; i < c.emitente->count(); ++i) c.emitente->SetMarcado(i, false);
  c.numero->clear();
  c.serie->clear();
  c.inicio->Clear();
  c.fim->Clear();
}

// These eight are named entry points to the same Consulta and Limpa the buttons reach through
// their own lambdas. They run unprotected, so an error reaches whoever calls them.
void TfrmRimuEmitidas::btnConsultaNFeClick() { Consulta(kAbaNFe); }
void TfrmRimuEmitidas::btnConsultaEventoClick() { Consulta(kAbaEventos); }
void TfrmRimuEmitidas::btnCancelamentoClick() { Consulta(kAbaCancel); }
void TfrmRimuEmitidas::btnConsultaInutClick() { Consulta(kAbaInut); }
void TfrmRimuEmitidas::btnLimpaNFeClick() { Limpa(kAbaNFe); }
void TfrmRimuEmitidas::btnLimpaEventoClick() { Limpa(kAbaEventos); }
void TfrmRimuEmitidas::btnLimpaCancelClick() { Limpa(kAbaCancel); }
void TfrmRimuEmitidas::BitBtn4Click() { Limpa(kAbaInut); }

// The tab's current row, or null without one or when the index lies past the rows. The pointer
// leads into the model, so it must not be kept across a call that refills or clears that model.
const LinhaRowSet* TfrmRimuEmitidas::Atual(TAba aba) const {
  const int linha = LinhaCorrente(*abas_[aba].grade);
  return linha >= 0 && linha < abas_[aba].modelo->rowCount() ? &abas_[aba].modelo->Linha(linha) : nullptr;
}

// The same for the operations grid; dtsCadEmitidaDataChange refills qryResumo_, so a pointer taken
// here does not outlive that call.
const LinhaRowSet* TfrmRimuEmitidas::OperacaoAtual() const {
  const int linha = LinhaCorrente(*grdResumo_);
  return linha >= 0 && linha < qryResumo_.rowCount() ? &qryResumo_.Linha(linha) : nullptr;
}

// Reloads the operations of the current note. No note, a note without a key and a note without
// operations all end in the direct call at the bottom, which hides the detail tabs.
void TfrmRimuEmitidas::dtsCadEmitidaDataChange() {
  qryResumo_.Limpa();
  const LinhaRowSet* nota = Atual(kAbaNFe);
  if (nota && !(*nota)[cnChave].AsString().empty()) {
    qryResumo_.SetLinhas(LeOperacoesNota(ConexaoMonitor(), (*nota)[cnCnpj].AsString(), (*nota)[cnServer].AsString(),
                                         (*nota)[cnInstancia].AsString(), (*nota)[cnChave].AsString()));
    if (qryResumo_.rowCount() > 0) {
      // The clearing above dropped the current row, so choosing the first one counts as a change
      // and its signal runs dtsResumoDataChange. Returning here avoids doing that work twice.
      grdResumo_->setCurrentIndex(qryResumo_.index(0, 0));
      return;
    }
  }
  dtsResumoDataChange();
}

// Hides the three detail tabs and shows again what the operation's kind can fill:
// kTipoKindAquisicao gets the addresses alone, kTipoKindEnvio the addresses and the XML,
// kTipoKindEvento the event and the XML, and other kinds just the XML.
void TfrmRimuEmitidas::dtsResumoDataChange() {
  for (QWidget* detalhe : {tbEventos_, tbXMLEnvio_, tbEmail_}) pgcDetalhe_->setTabVisible(pgcDetalhe_->indexOf(detalhe), false);
  const LinhaRowSet* operacao = OperacaoAtual();
  if (!operacao) return;
  const std::string tipo = (*operacao)[coTipoKind].AsString();
  if (tipo == kTipoKindAquisicao || tipo == kTipoKindEnvio) {
    lblEmail_->setText(QString::fromStdString((*operacao)[coEmail].AsString()));
    pgcDetalhe_->setTabVisible(pgcDetalhe_->indexOf(tbEmail_), true);
  }
  if (tipo == kTipoKindEvento) {
    // Emptied before the read, so that a failing one does not leave the previous event's text in
    // the labels.
    lblTipoEvento_->clear();
    lblMotivo_->clear();
    lblRotuloMotivo_->clear();
    const std::string xml = LeXmlRequisicao(ConexaoMonitor(), "XML_ENVIADO", (*operacao)[coSequencia].AsLargeInt());
    const std::string tpEvento = SeparaTagXml(xml, "tpEvento", false);
    lblTipoEvento_->setText(QString::fromStdString(tpEvento + " - " + SeparaTagXml(xml, "descEvento", false)));
    // The text is looked for in both tags, and whichever the event carries ends up in the label;
    // with neither, label and caption stay empty.
    const std::string motivo = SeparaTagXml(xml, "xJust", false) + SeparaTagXml(xml, "xCorrecao", false);
    if (!motivo.empty()) {
      lblMotivo_->setText(QString::fromStdString(motivo));
      // The caption follows the event type: 110110 reads "Correção:", any other type "Motivo:".
      lblRotuloMotivo_->setText(tpEvento == "110110" ? Q("Correção:") : "Motivo:");
    }
    pgcDetalhe_->setTabVisible(pgcDetalhe_->indexOf(tbEventos_), true);
  }
  if (tipo != kTipoKindAquisicao) {
    pgcDetalhe_->setTabVisible(pgcDetalhe_->indexOf(tbXMLEnvio_), true);
    // currentChanged is not emitted for a tab that is already in front, so in that case the
    // document is loaded from here.
    if (pgcDetalhe_->currentWidget() == tbXMLEnvio_) tbXMLEnvioShow();
  }
}

// Reads the XML of the current operation by its sequence. It is called on demand, when the tab
// opens or the operation changes under it, which spares the read while the operator looks at
// another tab.
void TfrmRimuEmitidas::tbXMLEnvioShow() {
  const LinhaRowSet* operacao = OperacaoAtual();
  if (!operacao) return;
  const std::string xml = LeXmlRequisicao(ConexaoMonitor(), "XML_ENVIADO", (*operacao)[coSequencia].AsLargeInt());
  if (!xml.empty()) wbXmlEnvio_->SetXml(xml);
}

// Gathers the document, logo and cancellation mark first, sets them on the form and shows it last,
// since by default mostraDanfe_ opens a modal preview that holds this method until it is closed.
void TfrmRimuEmitidas::btnImprimeDanfeClick() {
  const LinhaRowSet* nota = Atual(kAbaNFe);
  if (!nota) return;
  const TPreviaDanfe previa = MontaPreviaDanfe(ConexaoMonitor(), *nota);
  std::unique_ptr<TfrmKelvoDanfeBase> danfe = NovoDanfe(previa.xml);
  // Notes without a logo skip the call and keep the form as NovoDanfe made it.
  if (!previa.logotipo.empty()) danfe->SetLogotipo(previa.logotipo);
  danfe->SetImpMarcaAguaCancel(previa.marcaAguaCancel);
  mostraDanfe_(*danfe);
}

// Asks for the path, confirms a replacement and writes the bytes unchanged. An empty path means
// the dialog was cancelled. Write errors are not caught here and reach the caller.
void TfrmRimuEmitidas::SalvaXml(const std::string& nome, const std::string& conteudo) {
  const std::string arquivo = prompter_.SalvaArquivo("Salvar XML", nome, "Xml (*.xml)", "xml");
  if (arquivo.empty()) return;
  if (!ConfirmaSubstituicao(prompter_, arquivo)) return;
  GravaBytes(arquivo, conteudo);
}

void TfrmRimuEmitidas::btnSalvaNFeClick() {
  const LinhaRowSet* nota = Atual(kAbaNFe);
  if (!nota) return;
  // Read before the dialog opens, so a document that cannot be read fails before the operator
  // picks a name.
  const std::string xml = LeDocumentoNota(ConexaoMonitor(), *nota).xml;
  SalvaXml(NomeArquivoChave((*nota)[cnChave].AsString(), "-procNFe.xml"), xml);
}

// Works in two passes: the first settles names and counts the files already there, so that one
// question covers them all; the second reads and writes. With 10 notes, 2 without a valid key and
// 3 already in the folder, answering no saves 5, and the summary mentions the 2.
void TfrmRimuEmitidas::SpeedButton2Click() {
  const RowSetModel& notas = *abas_[kAbaNFe].modelo;
  if (notas.rowCount() == 0) return;
  const std::string pasta = prompter_.EscolhePasta("Seleciona pasta para salvar as NFe", "");
  if (pasta.empty()) return;
  // Points at the model's rows instead of copying them, so the model must stay unchanged until the
  // loop ends.
  std::vector<std::pair<const LinhaRowSet*, std::string>> arquivos;
  int semChave = 0;
  int existentes = 0;
  for (const LinhaRowSet& nota : notas.Linhas()) {
    const std::string nome = NomeArquivoChave(nota[cnChave].AsString(), "-procNFe.xml");
    // An empty name means the key does not make a valid file name; the note is left out and
    // counted for the summary.
    if (nome.empty()) {
      ++semChave;
      continue;
    }
    const std::string arquivo = (std::filesystem::path(pasta) / nome).string();
    if (std::filesystem::exists(arquivo)) ++existentes;
    arquivos.emplace_back(&nota, arquivo);
  }
  const bool substitui =
      existentes == 0 ||
      prompter_.Confirma(std::to_string(existentes) + " arquivo(s) já existe(m) na pasta [" + pasta +
                         "]. Deseja substituí-lo(s)?");
  // Thousands of documents take seconds: the operator sees them go and may
  // stop; the count says what was written.
  QProgressDialog progresso(Q("Salvando as NF-e na pasta…"), "Cancelar", 0, static_cast<int>(arquivos.size()), this);
  progresso.setWindowTitle("Salvar Todas NFe");
  // Besides showing the dialog over the screen, this blocks input to it. setValue lets events
  // through, and without the block a new query could replace the rows that arquivos points at.
  progresso.setWindowModality(Qt::WindowModal);
  progresso.setMinimumDuration(500);
  int salvas = 0;
  for (std::size_t i = 0; i < arquivos.size() && !progresso.wasCanceled(); ++i) {
    progresso.setValue(static_cast<int>(i));
    const auto& [nota, arquivo] = arquivos[i];
    // Looks at the disk again rather than at the first count, so a file that appeared since then,
    // such as one written for a repeated key in this same run, is also kept when the operator said
    // no.
    if (!substitui && std::filesystem::exists(arquivo)) continue;
    GravaBytes(arquivo, LeDocumentoNota(ConexaoMonitor(), *nota).xml);
    ++salvas;
  }
  // Taken before reset(), which clears the cancelled state.
  const bool interrompido = progresso.wasCanceled();
  progresso.reset();
  std::string resumo = std::to_string(salvas) + " NF-e salva(s) na pasta [" + pasta + "].";
  if (semChave) resumo += "\r\n" + std::to_string(semChave) + " NF-e sem chave de acesso válida não foi(ram) salva(s).";
  if (interrompido) resumo += "\r\nSalvamento interrompido.";
  // Anything short of a full run is told as a warning. Files kept because the operator refused to
  // replace them do not count as such; they are just missing from the number saved.
  if (semChave || interrompido)
    prompter_.Avisa(resumo);
  else
    prompter_.Informa(resumo);
}

// Saves the XML_RETORNO of the tab's current row. `tamanhos` lists the key lengths that
// NomeArquivoChave accepts for the file name.
void TfrmRimuEmitidas::SalvaRequisicao(TAba aba, const std::string& sufixo, const std::vector<std::size_t>& tamanhos) {
  const LinhaRowSet* linha = Atual(aba);
  if (!linha) return;
  const std::string xml = LeXmlRequisicao(ConexaoMonitor(), "XML_RETORNO", (*linha)[ceSequencia].AsLargeInt());
  SalvaXml(NomeArquivoChave((*linha)[ceChave].AsString(), sufixo, tamanhos), xml);
}

void TfrmRimuEmitidas::SpeedButton3Click() { SalvaRequisicao(kAbaEventos, "-procEventoNFe.xml", {44}); }
void TfrmRimuEmitidas::SpeedButton6Click() { SalvaRequisicao(kAbaCancel, "-procEventoNFe.xml", {44}); }
// Accepts both 41 and 44 characters, where the event and cancellation tabs take 44 alone.
void TfrmRimuEmitidas::btnSalvaXmlInutClick() { SalvaRequisicao(kAbaInut, "-procInut.xml", {41, 44}); }

// Saves the sent XML of the current operation under the note's key, so it needs both rows. A note
// has several operations, and the sequence in the name keeps their files apart.
void TfrmRimuEmitidas::SpeedButton1Click() {
  const LinhaRowSet* nota = Atual(kAbaNFe);
  const LinhaRowSet* operacao = OperacaoAtual();
  if (!nota || !operacao) return;
  // Room for the longest 64-bit number: 20 characters with the sign, plus the terminator.
  char sequencia[24];
  // Pads to five digits without cutting longer ones: 42 gives _00042.xml and 1234567 gives
  // _1234567.xml.
  std::snprintf(sequencia, sizeof sequencia, "%05lld", static_cast<long long>((*operacao)[coSequencia].AsLargeInt()));
  SalvaXml(NomeArquivoChave((*nota)[cnChave].AsString(), "_" + std::string(sequencia) + ".xml"),
           LeXmlRequisicao(ConexaoMonitor(), "XML_ENVIADO", (*operacao)[coSequencia].AsLargeInt()));
}

// The addresses start as the NF-e's addressee's (its dest/email), which
// the server also mails when the operator leaves the field empty.
void TfrmRimuEmitidas::PedeEmail(const std::string& tipo) {
  // Stays empty for events and cancellations, whose field therefore opens blank.
  std::string destinatario;
  if (tipo == "NFe")
    if (const LinhaRowSet* nota = Atual(kAbaNFe))
      destinatario = SeparaTagXml(SeparaTagXml(LeDocumentoNota(ConexaoMonitor(), *nota).xml, "dest", true), "email", false);
  const std::optional<std::string> email = prompter_.PedeTexto(
      "Envio de e-mail", "E-mail(s) para onde enviar (mais de um: separe com \";\"):", false, destinatario);
  // Nothing means the dialog was cancelled. An empty text is an answer, and it goes on to be
  // queued.
  if (!email) return;
  GravaAquisicaoEmail(*email, tipo);
}

// The words passed here pick the tab in GravaAquisicaoEmail, so both places have to change
// together.
void TfrmRimuEmitidas::btnEnvioEmailClick() { PedeEmail("NFe"); }
void TfrmRimuEmitidas::SpeedButton4Click() { PedeEmail("Evento"); }
void TfrmRimuEmitidas::SpeedButton7Click() { PedeEmail("Cancel"); }

// Builds the request from the tab's current row, writes it with the document attached and tells
// the operator where it will go.
void TfrmRimuEmitidas::GravaAquisicaoEmail(const std::string& pEmail, const std::string& pTipo) {
  // Whatever is neither "NFe" nor "Evento" is taken from the cancellations tab.
  const TAba aba = pTipo == "NFe" ? kAbaNFe : pTipo == "Evento" ? kAbaEventos : kAbaCancel;
  const LinhaRowSet* linha = Atual(aba);
  if (!linha) return;
  TAquisicaoEmail pedido;
  pedido.email = pEmail;
  // The NF-e fills idEnvio from its cnIdCapa; the other tabs have no such column and leave it at
  // its default. The key is set in both branches because the warning text below is put together
  // before the lambda runs.
  if (aba == kAbaNFe) {
    pedido.idEnvio = (*linha)[cnIdCapa].AsLargeInt();
    pedido.chave = (*linha)[cnChave].AsString();
    pedido.server = (*linha)[cnServer].AsString();
    pedido.instancia = (*linha)[cnInstancia].AsString();
  } else {
    pedido.chave = (*linha)[ceChave].AsString();
    pedido.server = (*linha)[ceServer].AsString();
    pedido.instancia = (*linha)[ceInstancia].AsString();
  }
  // The document is read inside the guarded step, so a failing read gives the same warning with
  // the key as a failing write.
  const bool gravado = GravaComAviso(prompter_, "O pedido de e-mail da chave [" + pedido.chave + "] não foi gravado.", [&] {
    pedido.xml = aba == kAbaNFe ? LeDocumentoNota(ConexaoMonitor(), *linha).xml
                                : LeXmlRequisicao(ConexaoMonitor(), "XML_RETORNO", (*linha)[ceSequencia].AsLargeInt());
    // Taken from the XML itself, so it has to come after the document was read.
    pedido.versao = VersaoLayout(pedido.xml);
    ::GravaAquisicaoEmail(*ConexaoMonitor(), pedido, relogio_.Agora());
  });
  // GravaComAviso has already told the operator, so no message is added.
  if (!gravado) return;
  // An address of nothing but blanks counts as none, and the message then names the addressee's
  // own e-mail instead of an empty place.
  const std::string destino = Apara(pEmail).empty() ? std::string("o e-mail do destinatário informado na NF-e")
                                                     : Apara(pEmail);
  prompter_.Informa("E-mail colocado na fila do servidor, para: " + destino + ".");
  // Reads the note's operations again so that the list reflects the new request; the other tabs
  // have no such list. This refills qryResumo_ and leaves the notes and the current row as they
  // are.
  if (aba == kAbaNFe) dtsCadEmitidaDataChange();
}
