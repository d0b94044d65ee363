/*
 * Screen for the NF-e addressed to the companies, where a user records the recipient's
 * manifestation of a document and, separately, turns a received NF-e XML file into TXT. A query
 * reads the filter fields, fills the list model and selects its first row; the current row then
 * decides which manifestation buttons are enabled and supplies the data of the request. Manifesta
 * collects the confirmation, the justification and the web service record, and only then hands the
 * finished text to GravaEnvio for writing. The conversion uses neither the list nor the filter: it
 * works from a chosen file and folder.
 */
#include "monitor/uRimuEntrada.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <stdexcept>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCheckComboBox.h"
#include "desktop/uColunasFixas.h"
#include "desktop/uClock.h"
#include "desktop/uOptionalDateEdit.h"
#include "desktop/uPrompter.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/texto/uApara.h"
#include "monitor/uConexaoMonitor.h"
#include "monitor/uConversaoMonitor.h"
#include "monitor/uFiltroMonitor.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uProvaNfeRecebida.h"

namespace {

// Cells are set by their kEntrada index, so the order of these statements is free, but each index
// must match the cell the query fills. An index added to the enumeration and not set here keeps a
// default column without a title.
std::vector<ColunaRowSet> Colunas() {
  const Qt::Alignment centro = Qt::AlignCenter;
  const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
  std::vector<ColunaRowSet> colunas(kColunasEntrada);
  colunas[kEntradaServer] = {"Server", FormataTexto};
  colunas[kEntradaInstancia] = {Q("Instância"), FormataTexto};
  colunas[kEntradaOpcao] = {"", FormataTexto};
  colunas[kEntradaDestinatario] = {Q("CNPJ Destinatário"), FormataCnpj, centro, centro};
  colunas[kEntradaEmitente] = {"CNPJ Emitente", FormataCnpj, centro, centro};
  colunas[kEntradaRazaoSocial] = {Q("Razão Social"), FormataTexto};
  colunas[kEntradaNumero] = {"Documento", FormataTexto, direita, centro};
  colunas[kEntradaSerie] = {Q("Série"), FormataTexto, centro, centro};
  colunas[kEntradaDataEmissao] = {Q("Data Emissão"), FormataData, centro, centro};
  colunas[kEntradaChave] = {"Nfe", FormataChave};
  colunas[kEntradaValor] = {"Valor Total", FormataValor, direita, centro};
  // "3": its issuer cancelled it, as the distribution's summary or event tells.
  colunas[kEntradaStatus] = {"Status", FormataRotulo({{"1", "Uso autorizado"}, {"2", "Uso denegado"}, {"3", "Cancelada"}})};
  // The formatter changes only what is displayed. The cell keeps the code, and
  // dtsCadEntradaDataChange compares that code, such as "210210", with the one of each
  // manifestation.
  colunas[kEntradaEvento] = {"Evento", FormataRotulo({{"210210", Q("Ciência da Emissão")},
                                                      {"110111", "Cancelamento"},
                                                      {"210200", Q("Confirmação da Operação")},
                                                      {"210220", Q("Desconhecimento da Operação")},
                                                      {"210240", Q("Operação não Realizada")}})};
  // The whole NF-e the server's distribution received: awaited, delivered
  // into the entry folder, or refused (not proved, or not addressed to the
  // company; the server's log says why).
  colunas[kEntradaDownload] = {"NF-e", FormataRotulo({{"N", "Aguardando"}, {"S", "Entregue"}, {"R", "Recusada"}})};
  // Hidden in the grid but needed in the row: Manifesta reads it to choose the web service and to
  // fill the request.
  colunas[kEntradaAmbiente] = {"Ambiente", FormataTexto};
  return colunas;
}

// Turns a null cell into an empty string, so callers can compare, trim and concatenate without
// testing for null.
std::string Texto(const TValor& valor) { return valor.IsNull() ? std::string() : valor.AsString(); }

// Both arrays run parallel to TTipoManifesto: the constructor casts the same index to that type.
// Reordering one of them alone would make a button record a different manifestation from the one
// its title announces.
const char* const kNomesBotoes[] = {"btnCienciaOperacao", "btnConfOperacao", "btnDescOperacao",
                                    "btnOpeNaoRealizada"};
const char* const kTitulosBotoes[] = {"Ciência da operação", "Confirmação da operação",
                                      "Desconhecimento da operação", "Operação não realizada"};

}  // namespace

// Builds the widgets, then the grid, then the connections. The order matters in the grid part: the
// font comes before the measuring, and the model before anything that touches columns or the
// selection model.
TfrmRimuEntrada::TfrmRimuEntrada(Prompter& prompter, const Clock& relogio, QWidget* pai)
    : TTelaMonitor(pai),
      prompter_(prompter),
      relogio_(relogio),
      cdsCadEntrada_(Colunas(), this),
      grdCadastro_(new QTableView(this)),
      cbDestinatario_(new CheckComboBox(this)),
      edtCnpjEmitente_(new QLineEdit(this)),
      edtRazaoSocial_(new QLineEdit(this)),
      edtEmissaoInicial_(new OptionalDateEdit(this)),
      edtEmissaoFinal_(new OptionalDateEdit(this)),
      lblAviso_(new QLabel(this)) {
  grdCadastro_->setObjectName("grdCadastro");
  cbDestinatario_->setObjectName("cbDestinatario");
  edtCnpjEmitente_->setObjectName("edtCnpjEmitente");
  edtRazaoSocial_->setObjectName("edtRazaoSocial");
  edtEmissaoInicial_->setObjectName("edtEmissaoInicial");
  edtEmissaoFinal_->setObjectName("edtEmissaoFinal");
  lblAviso_->setObjectName("lblAviso");
  lblAviso_->hide();
  // With a mask set, text() also returns the separators, even when nothing was typed, so the query
  // strips the field to its digits instead of testing it for emptiness.
  edtCnpjEmitente_->setInputMask("99.999.999/9999-99;_");
  edtRazaoSocial_->setMaxLength(100);

  auto* filtro = new QGroupBox(Q("Filtro:"), this);
  auto* campos = new QGridLayout(filtro);
  campos->addWidget(new QLabel(Q("Destinatário:"), filtro), 0, 0);
  campos->addWidget(cbDestinatario_, 0, 1, 1, 3);
  campos->addWidget(new QLabel(Q("CNPJ Emitente:"), filtro), 0, 4);
  campos->addWidget(edtCnpjEmitente_, 0, 5);
  campos->addWidget(new QLabel(Q("Razão Social Emitente:"), filtro), 1, 0);
  campos->addWidget(edtRazaoSocial_, 1, 1, 1, 3);
  campos->addWidget(new QLabel(Q("Emissão:"), filtro), 1, 4);
  auto* datas = new QHBoxLayout;
  datas->addWidget(edtEmissaoInicial_);
  datas->addWidget(new QLabel("a", filtro));
  datas->addWidget(edtEmissaoFinal_);
  campos->addLayout(datas, 1, 5);
  auto* consultar = new QPushButton("Consultar", filtro);
  consultar->setObjectName("BitBtn1");
  auto* limpar = new QPushButton("Limpar", filtro);
  limpar->setObjectName("BitBtn2");
  campos->addWidget(consultar, 0, 6);
  campos->addWidget(limpar, 1, 6);
  campos->setColumnStretch(1, 1);

  auto* barra = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    botoes_[i] = new QPushButton(Q(kTitulosBotoes[i]), this);
    botoes_[i]->setObjectName(kNomesBotoes[i]);
    barra->addWidget(botoes_[i]);
    // A constant local to each pass, captured by value, so each button keeps its own kind after
    // the loop has ended.
    const auto tipo = static_cast<TTipoManifesto>(i);
    connect(botoes_[i], &QPushButton::clicked, this, [this, tipo] { ExecutaProtegido([this, tipo] { Manifesta(tipo); }); });
  }
  barra->addStretch();
  auto* converte = new QPushButton(Q("Converte XML -> TXT"), this);
  converte->setObjectName("btnSalvaNFe");
  barra->addWidget(converte);

  // Must precede the metrics taken below; otherwise the column widths would be measured with the
  // larger font.
  QFont fonte = grdCadastro_->font();
  fonte.setPointSizeF(fonte.pointSizeF() * 0.9);
  grdCadastro_->setFont(fonte);
  ConfiguraGradeSomenteLeitura(*grdCadastro_);
  // Installing the model creates the header sections and a new selection model, so hiding,
  // resizing and the currentRowChanged connection have to come after it.
  grdCadastro_->setModel(&cdsCadEntrada_);
  grdCadastro_->setColumnHidden(kEntradaOpcao, true);
  grdCadastro_->setColumnHidden(kEntradaAmbiente, true);
  QHeaderView& cabecalho = *grdCadastro_->horizontalHeader();
  cabecalho.setSectionsMovable(false);
  const QFontMetrics medida = grdCadastro_->fontMetrics();
  // Width of a sample text in the grid's font plus 16 pixels: a sample measuring 80 pixels gives a
  // column of 96.
  const auto largura = [&](const char* exemplo) { return medida.horizontalAdvance(Q(exemplo)) + 16; };
  const struct {
    int coluna;
    int largura;
  } larguras[] = {{kEntradaServer, largura("ERP01")},
                  {kEntradaInstancia, largura("FILIAL_PR")},
                  {kEntradaDestinatario, largura("00.000.000/0000-00")},
                  {kEntradaEmitente, largura("00.000.000/0000-00")},
                  {kEntradaRazaoSocial, largura("DISTRIBUIDORA DE ALIMENTOS SE")},
                  {kEntradaNumero, largura("Documento")},
                  {kEntradaSerie, largura("Série")},
                  {kEntradaDataEmissao, largura("Data Emissão")},
                  {kEntradaChave, largura("00.0000.00000000000000.00.000.000000000.0.00000000.0")},
                  {kEntradaValor, largura("999.999.999,99")},
                  {kEntradaStatus, largura("Uso autorizado")},
                  {kEntradaEvento, largura("Desconhecimento da Operação")},
                  {kEntradaDownload, largura("Aguardando")}};
  for (const auto& l : larguras) cabecalho.resizeSection(l.coluna, l.largura);
  cabecalho.setStretchLastSection(true);
  // The columns, the key's mask whole, pass the width of a 1366-pixel
  // screen: the grid scrolls sideways keeping whose document each row is.
  FixaPrimeirasColunas(*grdCadastro_, kEntradaRazaoSocial + 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(filtro);
  layout->addLayout(barra);
  layout->addWidget(lblAviso_);
  layout->addWidget(grdCadastro_, 1);

  connect(consultar, &QPushButton::clicked, this, [this] { ExecutaProtegido([this] { BitBtn1Click(); }); });
  ConsultaComEnter(*consultar, {edtCnpjEmitente_, edtRazaoSocial_, edtEmissaoInicial_, edtEmissaoFinal_});
  connect(limpar, &QPushButton::clicked, this, [this] { ExecutaProtegido([this] { BitBtn2Click(); }); });
  connect(converte, &QPushButton::clicked, this, [this] { ExecutaProtegido([this] { btnSalvaNFeClick(); }); });
  connect(grdCadastro_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { dtsCadEntradaDataChange(); });
  // A model reset clears the current index without emitting currentRowChanged, so without this
  // connection the buttons would keep the state of a row that is gone.
  connect(&cdsCadEntrada_, &QAbstractItemModel::modelReset, this, [this] { dtsCadEntradaDataChange(); });
  dtsCadEntradaDataChange();
}

// Starts from an empty list and reloads the recipients; the other filter fields keep what was
// typed before.
void TfrmRimuEntrada::onShown() {
  cdsCadEntrada_.Limpa();
  lblAviso_->clear();
  lblAviso_->hide();
  CarregaEmpresas({cbDestinatario_});
}

void TfrmRimuEntrada::onClosed() {
  cdsCadEntrada_.Limpa();
  lblAviso_->clear();
  lblAviso_->hide();
}

// The old rows go first, so a rejected date or a failing query leaves an empty list rather than
// rows that do not belong to the filter on screen.
void TfrmRimuEntrada::BitBtn1Click() {
  cdsCadEntrada_.Limpa();
  lblAviso_->clear();
  lblAviso_->hide();
  if (!ConfereDatas(prompter_, {edtEmissaoInicial_, edtEmissaoFinal_})) return;
  TFiltroEntrada filtro;
  filtro.destinatarios = cbDestinatario_->Checked();
  // "11.111.111/1111-11" becomes "11111111111111", and an untouched field becomes an empty string.
  filtro.emitente = SomenteDigitos(edtCnpjEmitente_->text());
  filtro.razaoSocial = edtRazaoSocial_->text().toStdString();
  filtro.inicio = edtEmissaoInicial_->Data();
  filtro.fim = edtEmissaoFinal_->Data();
  TLeituraLista lista = LeDocumentosDestinados(ConexaoMonitor(), ConfiguracaoNFe->BancoSrv().Tipo(), filtro);
  // Only the rows are moved out; lista.aviso is still intact for the label below.
  cdsCadEntrada_.SetLinhas(std::move(lista.linhas));
  // Making the first row current lets the buttons follow it at once. An empty list has no row 0 to
  // select.
  if (cdsCadEntrada_.rowCount() > 0) grdCadastro_->setCurrentIndex(cdsCadEntrada_.index(0, kEntradaDestinatario));
  lblAviso_->setText(lista.aviso);
  lblAviso_->setVisible(!lista.aviso.isEmpty());
}

// Resets the list, the notice and each filter field, without running a query.
void TfrmRimuEntrada::BitBtn2Click() {
  cdsCadEntrada_.Limpa();
  lblAviso_->clear();
  lblAviso_->hide();
  for (int i = 0; i < cbDestinatario_->count(); ++i) cbDestinatario_->SetMarcado(i, false);
  edtCnpjEmitente_->clear();
  edtRazaoSocial_->clear();
  edtEmissaoInicial_->Clear();
  edtEmissaoFinal_->Clear();
}

// Returns -1 when there is no current row, as an invalid index has row -1, or when the index lies
// outside the model. Callers must test for it before reading a row.
int TfrmRimuEntrada::LinhaAtual() const {
  const int linha = grdCadastro_->currentIndex().row();
  return linha >= 0 && linha < cdsCadEntrada_.rowCount() ? linha : -1;
}

// Disables the button whose event the current row already carries: on a row with "210210", the
// kind with that tpEvento is disabled and the others stay enabled. Without a row the event is
// taken as empty, so an enabled button does not prove that a row exists; Manifesta checks that
// itself.
void TfrmRimuEntrada::dtsCadEntradaDataChange() {
  const int linha = LinhaAtual();
  const std::string evento = linha < 0 ? std::string() : Texto(cdsCadEntrada_.Linha(linha)[kEntradaEvento]);
  for (int i = 0; i < 4; ++i)
    botoes_[i]->setEnabled(evento != DadosManifesto(static_cast<TTipoManifesto>(i)).tpEvento);
}

// Each check or prompt can end the method early, and writing is the last step, so a refusal, a
// cancelled prompt or an absent web service leaves nothing recorded.
void TfrmRimuEntrada::Manifesta(TTipoManifesto tipo) {
  const int atual = LinhaAtual();
  if (atual < 0) return;
  const LinhaRowSet& linha = cdsCadEntrada_.Linha(atual);
  const TDadosManifesto& dados = DadosManifesto(tipo);
  const std::string chave = Texto(linha[kEntradaChave]);
  // An empty result means the key is valid; otherwise the result is the message to show. Checking
  // here spares the user a confirmation that could not be carried out.
  if (const std::string aviso = ValidaChaveManifesto(chave); !aviso.empty()) {
    prompter_.Avisa(aviso);
    return;
  }
  if (!prompter_.Confirma(std::string("Confirme a emissão do manifesto do destinatário:") + "\r\n" +
                          dados.textoConfirmacao + "\r\n" + "Nota: [" + Texto(linha[kEntradaNumero]) + "-" +
                          Texto(linha[kEntradaSerie]) + "]"))
    return;

  TPedidoManifesto pedido;
  // Only kinds with a title here ask for a justification. A dismissed prompt ends quietly, while a
  // text that was entered, even an empty one, goes through ValidaJustificativa and may produce a
  // warning.
  if (dados.tituloJustificativa) {
    const std::optional<std::string> justificativa =
        prompter_.PedeTexto(dados.tituloJustificativa, "Justificativa:", false);
    if (!justificativa) return;
    if (const std::string aviso = ValidaJustificativa(*justificativa); !aviso.empty()) {
      prompter_.Avisa(aviso);
      return;
    }
    pedido.justificativa = *justificativa;
  }

  // The same trimmed values serve the web service lookup and the company label, and the recipient
  // also goes into the request, so all of them name the same company.
  const std::string destinatario = Apara(Texto(linha[kEntradaDestinatario]));
  const std::string server = Apara(Texto(linha[kEntradaServer]));
  const std::string instancia = Apara(Texto(linha[kEntradaInstancia]));
  // A null environment goes on as 0 to both the lookup and the request.
  pedido.ambiente = linha[kEntradaAmbiente].IsNull() ? 0 : static_cast<int>(linha[kEntradaAmbiente].AsInteger());
  // A record left from an earlier request must never lend this one its
  // version or state.
  oPvWebService_ = TWebService();
  if (!dmTezmoNFeConfiguracao->LeWebService(pedido.ambiente, TConjuntoServicos::Eventos, destinatario, server,
                                            instancia, oPvWebService_)) {
    prompter_.Avisa("Não há web service de eventos configurado para a empresa: [" +
                    FormataEmissor(destinatario, server, instancia) +
                    "] (estado ou conjunto de web services). A manifestação não foi gravada.");
    return;
  }
  // The version and the state code come from the record just read, so these lines may run only
  // after LeWebService has succeeded.
  pedido.versao = oPvWebService_.Versao(TColunaWeb::RecepcaoEvento);
  pedido.codigoUf = oPvWebService_.CodigoUf();
  pedido.destinatario = destinatario;
  pedido.chave = chave;
  pedido.quando = relogio_.Agora();
  pedido.offsetUtcMinutos = relogio_.OffsetUtcMinutos();
  GravaEnvio(TextoManifesto(tipo, pedido), FormataEmissor(destinatario, server, instancia));
}

// The connection is obtained inside the callback, so a failure to get it falls under GravaComAviso
// like a failure to write. The success message depends on its result being true.
void TfrmRimuEntrada::GravaEnvio(const std::string& texto, const std::string& empresa) {
  if (GravaComAviso(prompter_, "A manifestação não foi gravada.",
                    [&] { GravaManifesto(ConexaoMonitor(), texto, empresa); }))
    prompter_.Informa("Manifestação gravada: o servidor a envia à SEFAZ na próxima verificação.");
}

// An empty path from either dialog ends the conversion before anything is read or written.
void TfrmRimuEntrada::btnSalvaNFeClick() {
  const std::string arquivo = prompter_.AbreArquivo("Abrir", "Xml (*.xml)");
  if (arquivo.empty()) return;
  const std::string pasta = prompter_.EscolhePasta("Selecione a pasta para gravar o TXT", "");
  if (pasta.empty()) return;
  // Read outside the try block, so a reading error goes to the caller and does not get the TXT
  // error message below.
  const std::string xml = LeArquivoXml(arquivo);
  xml2txt::ResultadoEntrada resultado;
  try {
    const xml2txt::TProvaNfe prova = xml2txt::ProvaNfeRecebida(xml, ConfiguracaoNFe->PathCa());
    // Thrown to reach the catch below, so a document failure is reported as an error in building
    // the TXT, while other failed proofs are reported as a refused NF-e.
    if (prova.falha == xml2txt::TFalhaProva::Documento) throw std::runtime_error(prova.motivo);
    if (!prova.Aceita()) {
      prompter_.Avisa("NF-e recusada: [" + arquivo + "] - " + prova.motivo);
      return;
    }
    // prova.nfe is dereferenced only after Aceita() has held. The layout is taken from the XML
    // text itself.
    resultado = xml2txt::ConverteNfeRecebida(*prova.nfe, xml2txt::LayoutDoTexto(xml), xml2txt::Variant::SingleFile);
  } catch (const std::exception& erro) {
    prompter_.Avisa(std::string("Erro ao montar TXT da nota - ") + erro.what());
    return;
  }
  // The conversion can also fail without throwing; its own reason is shown when it has one,
  // otherwise a general message.
  if (!resultado.Sucesso) {
    prompter_.Avisa(resultado.XMotivo.empty() ? "Erro ao montar TXT da nota - nenhum registro gerado"
                                              : resultado.XMotivo);
    return;
  }
  // Success is announced only when the file was written, with the path GravaTxtEntrada returned.
  const TTxtEntrada txt = GravaTxtEntrada(prompter_, pasta, resultado.Chave, resultado.Linhas, relogio_.Agora());
  if (txt.gravado) prompter_.Informa("TXT montado com sucesso: \r\n[" + txt.arquivo + "]");
}
