/*
 * Builds the requests-with-errors screen and runs its actions. Consultar turns the filter fields
 * into a TFiltroAndamento, reads the list and fills cdsCadAndamento_; the grid's current row then
 * drives the rest through SequenciaAtual. Moving that row or resetting the model calls
 * AtualizaBotoes, which judges the row as the list holds it. The actions go back to the database
 * by SEQUENCIA instead of using the list's values, and once Reprocessar has read the row it
 * queries the list again, unless the operator declines. MontaTela makes the widgets, so it has to
 * run before any other method touches them.
 */
#include "monitor/uRimuAndamento.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uClock.h"
#include "desktop/uOptionalDateEdit.h"
#include "desktop/uPrompter.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uTexto.h"
#include "monitor/NFeUtil.h"
#include "monitor/uConexaoMonitor.h"
#include "monitor/uFiltroMonitor.h"
#include "monitor/uGravacaoArquivo.h"

namespace {

// The radio group's items, each with the TIPO_KIND it selects: the kinds
// whose descriptor offers one, in the table's order, then "Todos" (none).
struct TItemTipo {
  std::string rotulo;
  // Becomes the radio button's object name in MontaTela.
  std::string objeto;
  std::optional<std::string> tipoKind;
};
// Built once, on first use. An item's position here is also its button id in rdgTipo_, which is
// how Consultar gets from the checked button back to the kind.
const std::vector<TItemTipo>& ItensTipo() {
  static const std::vector<TItemTipo> itens = [] {
    std::vector<TItemTipo> lista;
    for (const TDescritorTipoRequisicao& descritor : DescritoresTipoRequisicao())
      if (descritor.filtro) lista.push_back({descritor.filtro->rotulo, descritor.filtro->objeto, descritor.tipoKind});
    lista.push_back({"Todos", "rdbTodos", std::nullopt});
    return lista;
  }();
  return itens;
}
// The id of "Todos" in the radio group.
int ItemTodos() { return static_cast<int>(ItensTipo().size()) - 1; }

// The columns in the order of the kAnd constants. Those from kAndSequencia on carry data for the
// actions and get an empty title; MontaTela hides everything from that constant to the end, so a
// column meant to be seen has to come before it.
std::vector<ColunaRowSet> Colunas() {
  const Qt::Alignment centro = Qt::AlignCenter;
  const Qt::Alignment esquerda = Qt::AlignLeft | Qt::AlignVCenter;
  std::vector<ColunaRowSet> colunas(kColunasAndamento);
  colunas[kAndTipo] = {"Tipo", FormataTexto};
  colunas[kAndInstancia] = {Q("Instância"), FormataTexto};
  colunas[kAndBase] = {"Base", FormataTexto};
  colunas[kAndNota] = {"Nota Fiscal", FormataTexto, Qt::AlignRight | Qt::AlignVCenter, centro};
  colunas[kAndSerie] = {Q("Série"), FormataTexto, centro, centro};
  colunas[kAndChave] = {"Chave", FormataTexto};
  colunas[kAndEmitente] = {"CNPJ Emitente", FormataTexto, esquerda, centro};
  colunas[kAndDataHora] = {"Data/Hora", FormataDataHora, centro, centro};
  colunas[kAndStatus] = {"Status", FormataTexto, centro, centro};
  colunas[kAndDescricao] = {Q("Descrição"), FormataTexto};
  for (int oculta : {kAndSequencia, kAndTipoKind, kAndKind, kAndIdEnvio, kAndEmailEnvio, kAndSituacao})
    colunas[oculta] = {"", FormataTexto};
  return colunas;
}

// Shared by Reprocessar, Salva and DetalheErroSchema for a row that left the table after the list
// was read.
constexpr const char* kRequisicaoAusente = "A requisição não existe mais.";

}  // namespace

// What sets one save action apart from another; Salva does the work they have in common.
struct TfrmRimuAndamento::TSalvamento {
  // The work row's column that holds the text, read together with CHAVE_NFE.
  const char* coluna;
  const char* titulo;
  // Goes between the base name and the extension of the proposed file name.
  const char* sufixoNome;
  const char* ausente;  // the warning when the row has no such text
  bool txt;             // the ERP's TXT (Windows-1252) rather than an XML (stored bytes)
};

// AtualizaBotoes dereferences the buttons, the label and the menu action, so it follows MontaTela.
// With no row yet it starts the screen with those buttons disabled and no reason shown.
TfrmRimuAndamento::TfrmRimuAndamento(Prompter& prompter, const Clock& relogio, QWidget* pai)
    : TTelaMonitor(pai), prompter_(prompter), relogio_(relogio), cdsCadAndamento_(Colunas(), this) {
  MontaTela();
  AtualizaBotoes();
}

void TfrmRimuAndamento::MontaTela() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* filtro = new QGroupBox(Q("Filtro:"), this);
  auto* linhaFiltro = new QHBoxLayout(filtro);
  auto* campos = new QGridLayout;
  edtDataInicial_ = new OptionalDateEdit(filtro);
  edtDataInicial_->setObjectName("edtDataInicial");
  edtDataFinal_ = new OptionalDateEdit(filtro);
  edtDataFinal_->setObjectName("edtDataFinal");
  cbEmitente_ = new CheckComboBox(filtro);
  cbEmitente_->setObjectName("cbEmitente");
  cbEmitente_->setMinimumWidth(320);
  campos->addWidget(new QLabel(Q("Emissão:"), filtro), 0, 0);
  auto* datas = new QHBoxLayout;
  datas->addWidget(edtDataInicial_);
  datas->addWidget(new QLabel("a", filtro));
  datas->addWidget(edtDataFinal_);
  datas->addStretch();
  campos->addLayout(datas, 0, 1);
  campos->addWidget(new QLabel("Emitente:", filtro), 1, 0);
  campos->addWidget(cbEmitente_, 1, 1);
  linhaFiltro->addLayout(campos);

  auto* grupoTipo = new QGroupBox("Tipo:", filtro);
  grupoTipo->setObjectName("rdgTipo");
  auto* colunasTipo = new QGridLayout(grupoTipo);
  rdgTipo_ = new QButtonGroup(this);
  // The ids run from 0 to ItemTodos, and the grid fills downwards, four to a column: item 5 lands
  // in row 1 of column 1.
  for (int i = 0; i <= ItemTodos(); ++i) {
    auto* item = new QRadioButton(Q(ItensTipo()[i].rotulo), grupoTipo);
    item->setObjectName(Q(ItensTipo()[i].objeto));
    rdgTipo_->addButton(item, i);
    colunasTipo->addWidget(item, i % 4, i / 4);
  }
  rdgTipo_->button(ItemTodos())->setChecked(true);
  linhaFiltro->addWidget(grupoTipo);

  auto* botoesFiltro = new QVBoxLayout;
  auto* btnConsultar = new QPushButton("Consultar", filtro);
  btnConsultar->setObjectName("btnConsultar");
  auto* btnLimpar = new QPushButton("Limpar", filtro);
  btnLimpar->setObjectName("btnLimpar");
  botoesFiltro->addWidget(btnConsultar);
  botoesFiltro->addWidget(btnLimpar);
  botoesFiltro->addStretch();
  linhaFiltro->addLayout(botoesFiltro);
  linhaFiltro->addStretch();
  layout->addWidget(filtro);

  auto* barra = new QHBoxLayout;
  // Adds the button to the bar at once, so the order of the calls below is the order on the
  // screen.
  const auto botao = [&](const char* texto, const char* nome) {
    auto* b = new QPushButton(Q(texto), this);
    b->setObjectName(nome);
    barra->addWidget(b);
    return b;
  };
  btnReprocessar_ = botao("Reprocessar Requisição", "btnReprocessar");
  btnSalvaTXT_ = botao("Salvar TXT Recebido", "btnSalvaTXT");
  btnSalvaXMLRec_ = botao("Salvar XML Enviado", "btnSalvaXMLRec");
  btnSalvaXMLRet_ = botao("Salvar XML Retornado", "btnSalvaXMLRet");
  barra->addStretch();
  lblAviso_ = new QLabel(this);
  lblAviso_->setObjectName("lblAviso");
  barra->addWidget(lblAviso_);
  layout->addLayout(barra);
  lblReprocessamento_ = new QLabel(this);
  lblReprocessamento_->setObjectName("lblReprocessamento");
  lblReprocessamento_->setWordWrap(true);
  layout->addWidget(lblReprocessamento_);

  grdCadastro_ = new QTableView(this);
  grdCadastro_->setObjectName("grdCadastro");
  QFont fonte = grdCadastro_->font();
  fonte.setPointSizeF(fonte.pointSizeF() * 0.9);
  grdCadastro_->setFont(fonte);
  ConfiguraGradeSomenteLeitura(*grdCadastro_);
  // The model goes in before the columns are hidden or sized and before selectionModel() is used
  // below: without it the header has no such sections, and setting a model gives the view a new
  // selection model.
  grdCadastro_->setModel(&cdsCadAndamento_);
  for (int oculta = kAndSequencia; oculta < kColunasAndamento; ++oculta) grdCadastro_->setColumnHidden(oculta, true);
  QHeaderView& cabecalho = *grdCadastro_->horizontalHeader();
  cabecalho.setMinimumSectionSize(50);
  const QFontMetrics medida = grdCadastro_->fontMetrics();
  // Widths from the longest value of each column in the grid's font, so
  // the description keeps the rest of the line.
  const auto largura = [&](const char* exemplo) { return medida.horizontalAdvance(Q(exemplo)) + 10; };
  const struct {
    int coluna, largura;
  } larguras[] = {{kAndTipo, largura("Cancelamento/Inutilização")},
                  {kAndInstancia, largura("Instância")},
                  {kAndBase, largura("FILIAL_PR00")},
                  {kAndNota, largura("Nota Fiscal")},
                  {kAndSerie, largura("Série")},
                  {kAndChave, largura("00000000000000000000000000000000000000000000")},
                  {kAndEmitente, largura("00000000000000")},
                  {kAndDataHora, largura("00/00/0000 00:00:00")},
                  {kAndStatus, largura("Status")}};
  for (const auto& l : larguras) cabecalho.resizeSection(l.coluna, l.largura);
  cabecalho.setStretchLastSection(true);
  layout->addWidget(grdCadastro_, 1);

  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setObjectName("PopupMenu1");
  // Makes a menu entry that runs a member method through ExecutaProtegido, as liga does for the
  // buttons, so the actions can let their errors out.
  const auto item = [&](const char* texto, const char* nome, void (TfrmRimuAndamento::*acao)()) {
    QAction* a = PopupMenu1_->addAction(Q(texto));
    a->setObjectName(nome);
    connect(a, &QAction::triggered, this, [this, acao] { ExecutaProtegido([this, acao] { (this->*acao)(); }); });
    return a;
  };
  item("Salvar TXT", "SalvarTXT1", &TfrmRimuAndamento::SalvarTxt);
  item("Salvar XML Enviado", "SalvarXMLEnviado1", &TfrmRimuAndamento::SalvarXmlEnviado);
  item("Salvar XML Retornado", "SalvarXMLRetornado1", &TfrmRimuAndamento::SalvarXmlRetornado);
  // Kept in a member because AtualizaBotoes enables it together with btnReprocessar_.
  ReprocessarRequisicao1_ = item("Reprocessar Requisição", "ReprocessarRequisicao1", &TfrmRimuAndamento::Reprocessar);
  Detalhedoerrodeschema1_ =
      item("Detalhe do erro de schema", "Detalhedoerrodeschema1", &TfrmRimuAndamento::DetalheErroSchema);
  // Stays hidden until PopupMenu1Popup has looked at the current row's code.
  Detalhedoerrodeschema1_->setVisible(false);
  grdCadastro_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The point decides only whether a menu opens: a click below the last row opens none. The
  // entries themselves act on the grid's current row. The position comes in viewport coordinates,
  // hence the mapping through viewport().
  connect(grdCadastro_, &QWidget::customContextMenuRequested, this, [this](const QPoint& ponto) {
    if (!grdCadastro_->indexAt(ponto).isValid()) return;
    // Runs before the menu is shown, so that the schema entry already matches the row.
    PopupMenu1Popup();
    PopupMenu1_->popup(grdCadastro_->viewport()->mapToGlobal(ponto));
  });

  const auto liga = [this](QPushButton* b, void (TfrmRimuAndamento::*acao)()) {
    connect(b, &QPushButton::clicked, this, [this, acao] { ExecutaProtegido([this, acao] { (this->*acao)(); }); });
  };
  liga(btnConsultar, &TfrmRimuAndamento::Consultar);
  ConsultaComEnter(*btnConsultar, {edtDataInicial_, edtDataFinal_});
  liga(btnLimpar, &TfrmRimuAndamento::Limpar);
  liga(btnReprocessar_, &TfrmRimuAndamento::Reprocessar);
  liga(btnSalvaTXT_, &TfrmRimuAndamento::SalvarTxt);
  liga(btnSalvaXMLRec_, &TfrmRimuAndamento::SalvarXmlEnviado);
  liga(btnSalvaXMLRet_, &TfrmRimuAndamento::SalvarXmlRetornado);
  // Connected after setModel, as the selection model belongs to the model set there.
  connect(grdCadastro_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { AtualizaBotoes(); });
  // A model reset drops the current index without emitting currentRowChanged, so the buttons and
  // the reason would otherwise stay as they were for a row that is gone.
  connect(&cdsCadAndamento_, &QAbstractItemModel::modelReset, this, [this] { AtualizaBotoes(); });
}

// Protected here because no button handler stands around this call.
void TfrmRimuAndamento::onShown() { ExecutaProtegido([this] { CarregaEmpresas(); }); }

// The leading :: reaches the free function; without it the name would resolve to this method,
// which takes no argument.
void TfrmRimuAndamento::CarregaEmpresas() { ::CarregaEmpresas({cbEmitente_}); }

// The save buttons need just a row with a SEQUENCIA, while the two reprocessing controls also need
// the decision to offer it. The reason goes to both the tooltip and the line under the buttons, so
// a refused row still explains itself; without a row both texts are emptied.
void TfrmRimuAndamento::AtualizaBotoes() {
  const bool linha = SequenciaAtual().has_value();
  for (QPushButton* b : {btnSalvaTXT_, btnSalvaXMLRec_, btnSalvaXMLRet_}) b->setEnabled(linha);
  const std::optional<TReprocessamento> reprocessamento = ReprocessamentoAtual();
  const bool oferecido = reprocessamento && reprocessamento->oferecido;
  const QString motivo = reprocessamento ? QString::fromStdString(reprocessamento->motivo) : QString();
  btnReprocessar_->setEnabled(oferecido);
  ReprocessarRequisicao1_->setEnabled(oferecido);
  btnReprocessar_->setToolTip(motivo);
  lblReprocessamento_->setText(motivo);
}

// The gate of the actions on a row: nothing when the grid has no current cell, when its index lies
// past the rows the model now has, or when the row's SEQUENCIA is null.
std::optional<std::int64_t> TfrmRimuAndamento::SequenciaAtual() const {
  const QModelIndex atual = grdCadastro_->currentIndex();
  if (!atual.isValid() || atual.row() >= cdsCadAndamento_.rowCount()) return std::nullopt;
  const TValor& sequencia = cdsCadAndamento_.Linha(atual.row())[kAndSequencia];
  if (sequencia.IsNull()) return std::nullopt;
  return sequencia.AsLargeInt();
}

// SequenciaAtual has already checked the index against the model, so the row is taken without a
// second test. The code comes from the visible Status column, the state and kind from hidden ones.
// It drives the display; Reprocessar judges the row again on a fresh read.
std::optional<TReprocessamento> TfrmRimuAndamento::ReprocessamentoAtual() const {
  if (!SequenciaAtual()) return std::nullopt;
  const LinhaRowSet& linha = cdsCadAndamento_.Linha(grdCadastro_->currentIndex().row());
  return AvaliaReprocessamento(EstadoDaLinha(linha[kAndTipoKind].AsString(), linha[kAndSituacao], linha[kAndStatus]));
}

// The old list and its notice go first, so refused dates or a failing read leave an empty grid
// instead of rows that don't answer the filters on the screen.
void TfrmRimuAndamento::Consultar() {
  cdsCadAndamento_.Limpa();
  lblAviso_->clear();
  if (!ConfereDatas(prompter_, {edtDataInicial_, edtDataFinal_})) return;
  TFiltroAndamento filtro;
  filtro.empresas = cbEmitente_->Checked();
  filtro.tipoKind = ItensTipo()[rdgTipo_->checkedId() < 0 ? ItemTodos() : rdgTipo_->checkedId()].tipoKind;
  filtro.inicio = edtDataInicial_->Data();
  filtro.fim = edtDataFinal_->Data();
  TLeituraLista lista = LeRequisicoesComErro(ConexaoMonitor(), filtro);
  cdsCadAndamento_.SetLinhas(std::move(lista.linhas));
  lblAviso_->setText(lista.aviso);
}

// Runs no query: the list stays empty until the next Consultar.
void TfrmRimuAndamento::Limpar() {
  cdsCadAndamento_.Limpa();
  lblAviso_->clear();
  for (int i = 0; i < cbEmitente_->count(); ++i) cbEmitente_->SetMarcado(i, false);
  edtDataInicial_->Clear();
  edtDataFinal_->Clear();
  rdgTipo_->button(ItemTodos())->setChecked(true);
}

// Sets visibility and enabling apart: with code 215 and no schema folder the entry shows but is
// disabled, and with any code other than 215 or 225, or a null one, it is hidden.
void TfrmRimuAndamento::PopupMenu1Popup() {
  const QModelIndex atual = grdCadastro_->currentIndex();
  bool schema = false;
  if (atual.isValid() && atual.row() < cdsCadAndamento_.rowCount()) {
    const TValor& codigo = cdsCadAndamento_.Linha(atual.row())[kAndStatus];
    // The null test comes first so that the number is read only from a code that exists.
    schema = !codigo.IsNull() && (codigo.AsLargeInt() == 215 || codigo.AsLargeInt() == 225);
  }
  Detalhedoerrodeschema1_->setVisible(schema);
  Detalhedoerrodeschema1_->setEnabled(schema && ConfiguracaoNFe && !ConfiguracaoNFe->PastaSchema().empty());
}

// Reads the row, judges it, asks, then writes on condition that the row still equals what was
// judged. A row that is gone or no longer offered ends in a warning and a fresh list; a refused
// confirmation leaves the list untouched.
void TfrmRimuAndamento::Reprocessar() {
  const std::optional<std::int64_t> sequencia = SequenciaAtual();
  if (!sequencia) return;
  // The row as it is now, not as the list read it.
  const std::optional<TEstadoRequisicao> estado = LeEstadoRequisicao(ConexaoMonitor(), *sequencia);
  if (!estado) {
    prompter_.Avisa(kRequisicaoAusente);
    Consultar();
    return;
  }
  // The same rule that enabled the button, now applied to the fresh state: a row listed as 3 that
  // has since moved is turned down here.
  const TReprocessamento decisao = AvaliaReprocessamento(*estado);
  if (!decisao.oferecido) {
    prompter_.Avisa(decisao.motivo);
    Consultar();
    return;
  }
  // The row may still move while this question is open. Reprocessa covers that by comparing it
  // with estado, so estado must not be read again after the answer.
  if (!prompter_.Confirma("Confirme o reprocessamento da solicitação?")) return;
  // Tells apart two outcomes that GravaComAviso's result does not: false from it means the write
  // failed, while true with alterada still false means the write ran and found the row changed.
  bool alterada = false;
  if (!GravaComAviso(prompter_, "O reprocessamento não foi gravado.",
                     [&] { alterada = Reprocessa(ConexaoMonitor(), *sequencia, *estado); })) {
    // the list shows the row as it now stands
    ExecutaProtegido([this] { Consultar(); });
    return;
  }
  // No error happened, so nothing has been said yet; without this message the operator would take
  // the request as sent back.
  if (!alterada)
    prompter_.Avisa("A requisição foi tomada pelo servidor antes do reprocessamento e não foi alterada.");
  Consultar();
}

// Shares the "-envio" suffix with the sent XML; the extension keeps the two files apart.
void TfrmRimuAndamento::SalvarTxt() {
  Salva({"MSG_ENTRADA", "Salvar TXT", "-envio", "A requisição não tem TXT recebido.", true});
}

void TfrmRimuAndamento::SalvarXmlEnviado() {
  Salva({"XML_ENVIADO", "Salvar XML Enviado", "-envio", "A requisição não tem XML enviado.", false});
}

// Needs a suffix of its own, because the sent XML is also saved as .xml and the same key would
// propose the same name.
void TfrmRimuAndamento::SalvarXmlRetornado() {
  Salva({"XML_RETORNO", "Salvar XML Retornado", "-retorno", "A requisição não tem XML retornado.", false});
}

// Reads the text, proposes a name, asks before replacing a file and writes. A missing row and a
// row without that text get different warnings, both before the file dialog opens.
void TfrmRimuAndamento::Salva(const TSalvamento& salvamento) {
  const std::optional<std::int64_t> sequencia = SequenciaAtual();
  if (!sequencia) return;
  const std::optional<std::vector<std::string>> textos =
      LeTextosRequisicao(ConexaoMonitor(), *sequencia, {"CHAVE_NFE", salvamento.coluna});
  if (!textos) {
    prompter_.Avisa(kRequisicaoAusente);
    return;
  }
  // The texts come in the order the columns were asked for: the key first, then the action's
  // column.
  const std::string& chave = (*textos)[0];
  const std::string& conteudo = (*textos)[1];
  if (conteudo.empty()) {
    prompter_.Avisa(salvamento.ausente);
    return;
  }
  // Only an access key names a file; any other key text could reach
  // another folder or an odd name.
  const std::string base = ChaveAcessoValida(chave) ? chave : "Req" + std::to_string(*sequencia);
  // For SEQUENCIA 123 without a valid key, the TXT is proposed as Req123-envio and the returned
  // XML as Req123-retorno.
  const std::string arquivo =
      salvamento.txt
          ? prompter_.SalvaArquivo(salvamento.titulo, base + salvamento.sufixoNome, "Documento de Texto (*.txt)", "txt")
          : prompter_.SalvaArquivo(salvamento.titulo, base + salvamento.sufixoNome, "Documento XML (*.xml)", "xml");
  // An empty path means the operator closed the dialog without choosing.
  if (arquivo.empty()) return;
  if (!ConfirmaSubstituicao(prompter_, arquivo)) return;
  // The ERP reads its TXT in Windows-1252; an XML keeps the bytes it was
  // stored with (UTF-8, as its declaration says).
  try {
    // The conversion sits inside the try with the write, so an exception from either ends in the
    // warning that names the file.
    GravaBytes(arquivo, salvamento.txt ? Utf8ToAnsi(conteudo) + "\r\n" : conteudo);
  } catch (const std::exception&) {
    prompter_.Avisa("Não foi possível gravar o arquivo " + arquivo + ".");
  }
}

// Tests the row and the schema folder itself, since it can be called without the menu that
// disables its entry.
void TfrmRimuAndamento::DetalheErroSchema() {
  const std::optional<std::int64_t> sequencia = SequenciaAtual();
  if (!sequencia || !ConfiguracaoNFe || ConfiguracaoNFe->PastaSchema().empty()) return;
  const std::optional<std::vector<std::string>> textos =
      LeTextosRequisicao(ConexaoMonitor(), *sequencia, {"XML_ENVIADO", "VERSAO"});
  if (!textos) {
    prompter_.Avisa(kRequisicaoAusente);
    return;
  }
  const std::string& xml = (*textos)[0];
  const std::string& versao = (*textos)[1];
  if (xml.empty()) {
    prompter_.Avisa("A requisição não tem XML enviado.");
    return;
  }
  // Only the exact text "4.00" selects the 4.00 schema; any other VERSAO, an empty one included,
  // is checked against 3.10.
  const std::string texto = ValidaNfe(ConfiguracaoNFe->PastaSchema(),
                                      versao == "4.00" ? "nfe_v4.00.xsd" : "nfe_v3.10.xsd", xml, relogio_);
  // An empty result opens no dialog.
  if (!texto.empty()) prompter_.Informa(texto);
}
