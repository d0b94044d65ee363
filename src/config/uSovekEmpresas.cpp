/*
 * Builds the company form and keeps its unbound parts, the certificate labels and the logo, in
 * step with the current row. The header and tab builders create the editors and bind them to
 * columns of one shared dataset. Each row change then passes through dtsCadastroDataChange, which
 * redraws what has no binding. Buttons that change a row first put it in edit and then write its
 * fields, so nothing is stored until the navigator posts. At that point ValidaEmpresa runs, then
 * VinculaSenhas, and DesfazVinculoSenhas follows when the save is refused. The combo lists must be
 * filled before rows are shown, which FormShow takes care of.
 */
#include "config/uSovekEmpresas.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "config/uDelegateFormato.h"
#include "config/uListasCadastro.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uClock.h"
#include "desktop/uEditoresDados.h"
#include "desktop/uPrompter.h"
#include "desktop/uRowSetModel.h"
#include "desktop/uSeletorPasta.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/xml/uTitularCertificado.h"
#include "foundation/xml/uVorquelCertificado.h"

namespace {

// The order counts: the constructor refers to the first four columns by position and formats
// position 2 as a CNPJ, so a column inserted before them shifts both. CERTIF, LOGO and the
// certificate's password are not listed, which is why the code reaches them through the dataset
// and not through the model.
std::vector<CachedTableModel::Coluna> Colunas() {
  return {{"ID_SERVER", Q("Server")},
          {"ID_INSTANCIA", Q("Instância")},
          {"CNPJ", Q("CNPJ")},
          {"DES_EMPRESA", Q("Empresa")},
          {"COD_UF", Q("UF")},
          {"AMBIENTE_DFE", Q("Ambiente")},
          {"ENVIA_EMAIL", Q("Envia e-mail")},
          {"DFE_AUTOMATICO", Q("Manifesto automático")},
          {"USUARIO_EMAIL", Q("Usuário")},
          {"SENHA_EMAIL", Q("Senha")},
          {"SERVIDOR_EMAIL", Q("Host (SMTP)")},
          {"PORTA_EMAIL", Q("Porta")},
          {"EMAIL_ENVIO", Q("e-Mail do Remetente")},
          {"UTILIZA_SSL_EMAIL", Q("SSL")},
          {"UTILIZA_OFFICE_365", Q("Office 365")},
          {"ENVIA_DANFE", Q("Envia DANFE")},
          {"ASSUNTO_EMAIL", Q("Assunto")},
          {"MENSAGEM_EMAIL", Q("Mensagem")},
          {"DOWNLOAD_NFE", Q("Download de NFe")},
          {"PATH_ENTRADA", Q("Pasta de entrada")},
          {"AUT_DFE", Q("Distribuição DFe")},
          {"ULTIMO_NSU", Q("Último NSU")},
          {"ULTIMO_NSU_RES", Q("Último NSU Res")},
          {"DFE_RAIZ_CNPJ", Q("Raiz do CNPJ")}};
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> LeArquivoInteiro(const std::string& caminho) {
  // Binary mode keeps the bytes as they are on disk; a newline translation would damage a
  // certificate or a picture.
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  // Reaching the end of the file sets the eof and fail flags but not bad, so only a real read
  // error gives nothing. An empty file gives an empty string, which the callers then find unusable
  // when they try to open it.
  if (arquivo.bad()) return std::nullopt;
  return bytes;
}

QLineEdit* Numerico(QWidget* pai) {
  auto* campo = new QLineEdit(pai);
  campo->setAlignment(Qt::AlignRight);
  return campo;
}

QString Cnpj(const std::string& digitos) { return FormataCnpj(TValor::Texto(digitos)); }

// Text and colour are always set together, so a red state never keeps the green of the row shown
// before.
void Status(QLabel& rotulo, const char* texto, const char* cor) {
  rotulo.setText(Q(texto));
  rotulo.setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(Q(cor)));
}

}  // namespace

// The base class gets the dataset and the columns; everything specific to companies is built here.
// The signals are connected last, when the widgets their handlers use already exist.
TfrmSovekEmpresas::TfrmSovekEmpresas(Prompter& prompter, Clock& relogio, QWidget* pai)
    : TfrmTezmoNFePadrao(dmTezmoNFeConfiguracao->cdsEmpresas, Colunas(), {0, 1, 2, 3}, false, prompter, pai),
      relogio_(relogio) {
  setWindowTitle(Q("Cadastro de Empresas"));
  QHeaderView& cabecalho = *grdCadastro().horizontalHeader();
  cabecalho.resizeSection(0, 120);
  cabecalho.resizeSection(1, 120);
  cabecalho.setSectionResizeMode(0, QHeaderView::Fixed);
  cabecalho.setSectionResizeMode(1, QHeaderView::Fixed);
  cabecalho.resizeSection(2, 160);
  // The delegate changes only what the grid paints; the row keeps the bare digits, which
  // ValidaEmpresa and the password places rely on.
  grdCadastro().setItemDelegateForColumn(
      2, new TDelegateFormato([](const QString& cnpj) { return Cnpj(cnpj.toStdString()); },
                              Qt::AlignLeft | Qt::AlignVCenter, this));
  // The passwords are bound only after validation passes, because the company key they are bound
  // to must be complete by then. The returned text is the reason for refusing; an empty one lets
  // the save go on.
  Navegador().SetValidaGravacao([this] {
    std::string recusa = ValidaEmpresa();
    if (recusa.empty()) VinculaSenhas();
    return recusa;
  });
  Navegador().SetGravacaoRecusada([this] { DesfazVinculoSenhas(); });

  auto* layout = new QVBoxLayout(&Detalhe());
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(CriaCabecalho());
  abas_ = new QTabWidget(&Detalhe());
  // The tabs are added in the order of TAba, since its values serve as tab indexes below and in
  // HabilitaEmail and FormShow. A new tab needs its place in both.
  abas_->addTab(CriaAbaCertificado(), Q("Certificado Digital"));
  abas_->addTab(CriaAbaEmail(), Q("Configuração de envio de e-Mail"));
  abas_->addTab(CriaAbaFormatoEmail(), Q("Configuração do formato do e-Mail"));
  abas_->addTab(CriaAbaDfe(), Q("Download de NFe / Distribuição de DFe"));
  abas_->addTab(CriaAbaImpressao(), Q("Impressão"));
  // The tab stays built and bound while hidden, so the indexes of the tabs after it do not move.
  abas_->setTabVisible(tabFormatoEmail, false);
  layout->addWidget(abas_, 1);

  connect(this, &TfrmTezmoNFePadrao::RegistroAlterado, this, &TfrmSovekEmpresas::dtsCadastroDataChange);
  // The state signal comes for every change of state; only the entry into insert calls for the
  // proposed values.
  connect(&Modelo(), &CachedTableModel::EstadoAlterado, this, [this] {
    if (Modelo().State() == dsInsert) PropoeAmbienteNacional();
  });
  // Qt emits clicked for the user's action and not for setChecked, so this answers the operator at
  // once, while the value a row brings is handled by dtsCadastroDataChange.
  connect(enviaEmail_, &QCheckBox::clicked, this, [this](bool marcado) { HabilitaEmail(marcado); });
}

QWidget* TfrmSovekEmpresas::CriaCabecalho() {
  auto* painel = new QWidget(&Detalhe());
  auto* grade = new QGridLayout(painel);
  grade->setContentsMargins(0, 0, 0, 0);
  server_ = new QLineEdit(painel);
  instancia_ = new QLineEdit(painel);
  cnpj_ = new EditaDigitos(QStringLiteral("99.999.999/9999-99;_"), painel);
  razao_ = new QLineEdit(painel);
  uf_ = new ComboLookup(painel);
  ambiente_ = new GrupoRadio(Q("Ambiente:"), {{Q("Produção"), "1"}, {Q("Homologação"), "2"}}, 2, painel);
  enviaEmail_ = new CaixaSN(Q("Enviar e-Mail da NF-e"), painel);
  // Editors that no other method needs stay local variables; their parent widget owns them and
  // keeps them alive after the method returns.
  auto* automatico = new CaixaSN(Q("Manifesto do destinatário automaticamente (Ciência da Operação)"), painel);

  grade->addWidget(new QLabel(Q("Server:"), painel), 0, 0);
  grade->addWidget(server_, 0, 1);
  grade->addWidget(new QLabel(Q("Instância"), painel), 0, 2);
  grade->addWidget(instancia_, 0, 3);
  grade->addWidget(new QLabel(Q("CNPJ:"), painel), 0, 4);
  grade->addWidget(cnpj_, 0, 5);
  grade->addWidget(new QLabel(Q("Razão Social:"), painel), 1, 0);
  grade->addWidget(razao_, 1, 1, 1, 3);
  grade->addWidget(new QLabel(Q("UF:"), painel), 1, 4);
  grade->addWidget(uf_, 1, 5);
  grade->addWidget(ambiente_, 2, 0, 2, 2);
  grade->addWidget(enviaEmail_, 2, 2, 1, 4);
  grade->addWidget(automatico, 3, 2, 1, 4);

  Liga(*server_, "ID_SERVER", "text");
  Liga(*instancia_, "ID_INSTANCIA", "text");
  Liga(*cnpj_, "CNPJ");
  Liga(*razao_, "DES_EMPRESA", "text");
  Liga(*uf_, "COD_UF");
  Liga(*ambiente_, "AMBIENTE_DFE");
  // The group consists of several buttons, so each one is handed to the navigator separately,
  // besides the binding of the group's value.
  for (QAbstractButton* botao : ambiente_->Botoes()) Navegador().AcompanhaEditor(*botao);
  Liga(*enviaEmail_, "ENVIA_EMAIL");
  Liga(*automatico, "DFE_AUTOMATICO");
  return painel;
}

QWidget* TfrmSovekEmpresas::CriaAbaCertificado() {
  // Created without a parent: addTab in the constructor gives the page to the tab widget, which
  // then owns it.
  auto* aba = new QWidget;
  auto* grade = new QGridLayout(aba);
  status_ = new QLabel(aba);
  subject_ = new QLabel(aba);
  issuer_ = new QLabel(aba);
  validade_ = new QLabel(aba);
  // Lets the operator select and copy the names and dates, which are only labels and not editors.
  for (QLabel* rotulo : {subject_, issuer_, validade_}) rotulo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  carregar_ = new QToolButton(aba);
  carregar_->setText(Q("Carregar certificado"));
  carregar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(carregar_, &QToolButton::clicked, this, &TfrmSovekEmpresas::SpeedButton1Click);
  grade->addWidget(new QLabel(Q("Status:"), aba), 0, 0);
  grade->addWidget(status_, 0, 1);
  grade->addWidget(carregar_, 0, 2, Qt::AlignRight);
  grade->addWidget(new QLabel(Q("SubjectName:"), aba), 1, 0);
  grade->addWidget(subject_, 1, 1, 1, 2);
  grade->addWidget(new QLabel(Q("IssuerName:"), aba), 2, 0);
  grade->addWidget(issuer_, 2, 1, 1, 2);
  grade->addWidget(new QLabel(Q("Validade:"), aba), 3, 0);
  grade->addWidget(validade_, 3, 1, 1, 2);
  grade->setColumnStretch(1, 1);
  grade->setRowStretch(4, 1);
  return aba;
}

QWidget* TfrmSovekEmpresas::CriaAbaEmail() {
  auto* aba = new QWidget;
  auto* formulario = new QFormLayout(aba);
  usuarioEmail_ = new QLineEdit(aba);
  // The editor gets a function and not a fixed place, because the place depends on the current
  // row. It asks for the key as read, since the row's passwords stay bound to that key until
  // VinculaSenhas moves them at the save.
  senhaEmail_ = new EditaSenha([this] { return LugarSenha(kColunaSenhaEmail, true); }, aba);
  servidorEmail_ = new QLineEdit(aba);
  portaEmail_ = Numerico(aba);
  remetente_ = new QLineEdit(aba);
  ssl_ = new CaixaSN(Q("Servidor utiliza comunicação SSL"), aba);
  auto* office = new CaixaSN(Q("Servidor utiliza Office 365"), aba);
  enviaDanfe_ = new CaixaSN(Q("Enviar PDF do DANFE"), aba);
  formulario->addRow(Q("Usuário:"), usuarioEmail_);
  formulario->addRow(Q("Senha:"), senhaEmail_);
  formulario->addRow(Q("Host (SMTP):"), servidorEmail_);
  formulario->addRow(Q("Porta:"), portaEmail_);
  formulario->addRow(Q("e-Mail do Remetente:"), remetente_);
  formulario->addRow(ssl_);
  auto* semSsl = new QLabel(Q("Sem SSL, com usuário e senha o envio exige STARTTLS (a senha nunca vai sem "
                              "criptografia); só sem usuário o e-mail segue sem criptografia."),
                            aba);
  semSsl->setWordWrap(true);
  formulario->addRow(semSsl);
  formulario->addRow(office);
  formulario->addRow(enviaDanfe_);
  Liga(*usuarioEmail_, "USUARIO_EMAIL", "text");
  Liga(*senhaEmail_, "SENHA_EMAIL");
  Liga(*servidorEmail_, "SERVIDOR_EMAIL", "text");
  Liga(*portaEmail_, "PORTA_EMAIL", "text");
  Liga(*remetente_, "EMAIL_ENVIO", "text");
  Liga(*ssl_, "UTILIZA_SSL_EMAIL");
  Liga(*office, "UTILIZA_OFFICE_365");
  Liga(*enviaDanfe_, "ENVIA_DANFE");
  return aba;
}

QWidget* TfrmSovekEmpresas::CriaAbaFormatoEmail() {
  auto* aba = new QWidget;
  auto* formulario = new QFormLayout(aba);
  auto* assunto = new QLineEdit(aba);
  mensagem_ = new QPlainTextEdit(aba);
  mensagem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  formulario->addRow(Q("Assunto:"), assunto);
  formulario->addRow(Q("Mensagem:"), mensagem_);
  Liga(*assunto, "ASSUNTO_EMAIL", "text");
  Liga(*mensagem_, "MENSAGEM_EMAIL", "plainText");
  // The text also changes when the binding fills it from another row. Only a change made while the
  // editor has the focus counts as typing; without that test, moving through the rows would put
  // them in edit.
  connect(mensagem_, &QPlainTextEdit::textChanged, this, [this] {
    if (mensagem_->hasFocus()) EditaRegistro();
  });
  return aba;
}

QWidget* TfrmSovekEmpresas::CriaAbaDfe() {
  auto* aba = new QWidget;
  auto* formulario = new QFormLayout(aba);
  downloadNfe_ = new ComboLookup(aba);
  autDfe_ = new ComboLookup(aba);
  pathEntrada_ = new SeletorPasta(prompter_, Q("Selecione a pasta para download de NFe de entrada"), aba);
  auto* nsu = Numerico(aba);
  auto* nsuRes = Numerico(aba);
  auto* raiz = new CaixaSN(Q("Download de NF-e de fornecedor com mesma raiz de CNPJ"), aba);
  formulario->addRow(Q("Webservice de Download de NFe:"), downloadNfe_);
  formulario->addRow(Q("Pasta para download de NFe de entrada:"), pathEntrada_);
  formulario->addRow(Q("Distribuição DFe:"), autDfe_);
  formulario->addRow(Q("Último NSU Download Nfe:"), nsu);
  formulario->addRow(Q("Último NSU Doc Destinados:"), nsuRes);
  formulario->addRow(raiz);
  Liga(*downloadNfe_, "DOWNLOAD_NFE");
  Liga(pathEntrada_->Campo(), "PATH_ENTRADA", "text");
  Liga(*autDfe_, "AUT_DFE");
  Liga(*nsu, "ULTIMO_NSU", "text");
  Liga(*nsuRes, "ULTIMO_NSU_RES", "text");
  Liga(*raiz, "DFE_RAIZ_CNPJ");
  // the picker has set the folder by now (its own handler runs first)
  connect(&pathEntrada_->Botao(), &QToolButton::clicked, this, [this] {
    // The row goes into edit only when the chosen folder differs from the stored one, so picking
    // the same folder again leaves it in browse. With no current row there is nothing to compare
    // or edit.
    const int coluna = Modelo().ColunaDoCampo("PATH_ENTRADA");
    const int linha = Modelo().LinhaAtual();
    if (linha >= 0 && Modelo().data(Modelo().index(linha, coluna)).toString() != pathEntrada_->Campo().text())
      EditaRegistro();
  });
  return aba;
}

QWidget* TfrmSovekEmpresas::CriaAbaImpressao() {
  auto* aba = new QWidget;
  auto* layout = new QHBoxLayout(aba);
  auto* grupo = new QGroupBox(Q("Logotipo"), aba);
  auto* linha = new QHBoxLayout(grupo);
  logo_ = new QLabel(grupo);
  // The fixed size is also the box MostraLogo scales to, so a picture never changes the layout.
  logo_->setFixedSize(120, 112);
  logo_->setFrameShape(QFrame::StyledPanel);
  logo_->setAlignment(Qt::AlignCenter);
  auto* botoes = new QVBoxLayout;
  auto* seleciona = new QToolButton(grupo);
  seleciona->setText(QStringLiteral("..."));
  seleciona->setToolTip(Q("Selecionar logotipo"));
  auto* limpa = new QToolButton(grupo);
  limpa->setText(QStringLiteral("X"));
  limpa->setToolTip(Q("Limpar logotipo"));
  connect(seleciona, &QToolButton::clicked, this, &TfrmSovekEmpresas::btnSelLogoEmpresaClick);
  connect(limpa, &QToolButton::clicked, this, &TfrmSovekEmpresas::btnLimpaLogoEmpresaClick);
  botoes->addWidget(seleciona);
  botoes->addWidget(limpa);
  botoes->addStretch();
  linha->addWidget(logo_);
  linha->addLayout(botoes);
  layout->addWidget(grupo, 0, Qt::AlignTop | Qt::AlignLeft);
  layout->addStretch();
  return aba;
}

void TfrmSovekEmpresas::CarregaListas() {
  uf_->DefineItens(ListaEstados());
  downloadNfe_->DefineItens(ListaWebServicesDfe(true));
  autDfe_->DefineItens(ListaWebServicesDfe(false));
}

void TfrmSovekEmpresas::FormShow() {
  abas_->setCurrentIndex(tabCertificado);
  // The combos get their items before the dataset is opened, so the codes of the first row shown
  // already have captions to match.
  CarregaListas();
  TClientDataSet& empresas = dmTezmoNFeConfiguracao->cdsEmpresas;
  // The dataset belongs to the data module and may be open already; opening is skipped then, but
  // the model is reloaded either way.
  if (!empresas.Active()) empresas.Open();
  Modelo().Recarrega();
}

void TfrmSovekEmpresas::FormClose() { dmTezmoNFeConfiguracao->cdsEmpresas.Close(); }

// The two tabs are enabled together although the constructor hides the second, so its state is
// already right if it is ever shown.
void TfrmSovekEmpresas::HabilitaEmail(bool habilita) {
  abas_->setTabEnabled(tabEmail, habilita);
  abas_->setTabEnabled(tabFormatoEmail, habilita);
}

// Starts an edit only from browse. A row already in edit or insert stays as it is, so the button
// handlers can call this before each change without checking the state.
void TfrmSovekEmpresas::EditaRegistro() {
  if (Modelo().State() == dsBrowse) Modelo().Edita();
}

// A new company gets its DF-e from the national environment, as every one does.
void TfrmSovekEmpresas::PropoeAmbienteNacional() {
  // Runs as the row enters insert. A column that already has a value is left alone, so the
  // proposal never replaces one.
  const int linha = Modelo().LinhaAtual();
  if (linha < 0) return;
  const std::pair<const char*, ComboLookup*> listas[] = {{"DOWNLOAD_NFE", downloadNfe_}, {"AUT_DFE", autDfe_}};
  for (const auto& [campo, lista] : listas) {
    // The code is proposed only when the combo offers it: findData gives -1 for a missing item,
    // and the column then stays empty instead of holding a code the list cannot show.
    const QModelIndex indice = Modelo().index(linha, Modelo().ColunaDoCampo(campo));
    if (Modelo().data(indice).toString().isEmpty() && lista->findData(kWebServiceAmbienteNacional) >= 0)
      Modelo().setData(indice, kWebServiceAmbienteNacional);
  }
}

// Called for each change of row and by SpeedButton1Click after it writes a certificate. It only
// reads the row, so it never starts an edit.
void TfrmSovekEmpresas::dtsCadastroDataChange() {
  TDataSet& empresas = Modelo().DataSet();
  const bool temLinha = Modelo().LinhaAtual() >= 0;
  HabilitaEmail(temLinha && empresas.FieldByName("ENVIA_EMAIL").AsString() == "S");
  // The display starts as "not loaded" with empty labels, so every early return below leaves a
  // correct picture and nothing of the previous row remains.
  Status(*status_, "Certificado não carregado", "red");
  subject_->clear();
  issuer_->clear();
  validade_->clear();
  MostraLogo();
  if (!temLinha) return;
  const std::string pfx = empresas.FieldByName("CERTIF").AsBytes();
  if (pfx.empty()) return;
  std::shared_ptr<TCertificado> certificado;
  try {
    // The password is opened at the place of the key as read. If the operator has already changed
    // the Server in the editor, the stored value is still bound to the old one and would not open
    // at the new.
    certificado = Certificado(pfx, RevelaSenha(empresas.FieldByName(kColunaSenhaCertificado).AsString(),
                                                LugarSenha(kColunaSenhaCertificado, true)))
                      .valor;
  } catch (const ESenhaProtegida&) {
    return;  // a password of another place or installation: the certificate does not open
  }
  // No object means the bytes did not open with this password; the red "not loaded" status set
  // above stands.
  if (!certificado) return;
  subject_->setText(QString::fromStdString(certificado->SubjectName()));
  issuer_->setText(QString::fromStdString(certificado->IssuerName()));
  validade_->setText(QString::fromStdString(FormatDateTime("dd/mm/yyyy", certificado->ValidFromDate()) + " a " +
                                            FormatDateTime("dd/mm/yyyy", certificado->ValidToDate())));
  // The order decides the wording: once a missing key and a future start are ruled out, a failed
  // Valido is reported as expired. With a validity starting on 10/03 and the clock on 09/03, the
  // second test answers before the third can call it expired.
  if (!certificado->ChavePrivada()) Status(*status_, "Certificado sem chave privada", "red");
  else if (relogio_.Agora() < certificado->ValidFromDate()) Status(*status_, "Certificado ainda não válido", "red");
  else if (!certificado->Valido(relogio_.Agora())) Status(*status_, "Certificado vencido", "red");
  else Status(*status_, "Certificado carregado", "green");
}

// All questions and checks come before EditaRegistro, so a cancelled dialog or a refused
// certificate leaves the row and its state untouched.
void TfrmSovekEmpresas::SpeedButton1Click() {
  if (Modelo().LinhaAtual() < 0) return;
  const std::string arquivo = prompter_.AbreArquivo("Carregar certificado", "Certificados (*.pfx *.p12)");
  if (arquivo.empty()) return;
  // Only a cancelled dialog gives no value; an empty password is passed on, as a PKCS#12 file may
  // have one.
  const std::optional<std::string> senha = prompter_.PedeTexto("Informe a senha do certificado", "Senha", true);
  if (!senha) return;
  std::string erro;
  std::shared_ptr<TCertificado> certificado;
  const std::optional<std::string> pfx = LeArquivoInteiro(arquivo);
  if (!pfx) erro = "Arquivo não encontrado ou sem permissão de leitura: " + arquivo;
  else if (const auto carregado = Certificado(*pfx, *senha); carregado.sucesso) certificado = carregado.valor;
  else erro = carregado.xMotivo;
  // These tests apply to a certificate that opened, and the first failing one gives the message.
  // When the file could not be read or opened, certificado is null and the earlier reason in erro
  // is kept.
  if (certificado && !certificado->ChavePrivada())
    erro = "O arquivo não contém a chave privada do certificado.";
  else if (certificado && relogio_.Agora() < certificado->ValidFromDate())
    erro = "Certificado ainda não válido: válido a partir de " +
           FormatDateTime("dd/mm/yyyy hh:nn", certificado->ValidFromDate()) + ".";
  else if (certificado && !certificado->Valido(relogio_.Agora()))
    erro = "Certificado vencido em " + FormatDateTime("dd/mm/yyyy", certificado->ValidToDate()) + ".";
  // Both conditions are needed: a certificate without its key or outside its dates is still an
  // object, and only erro tells that it was refused.
  if (!certificado || !erro.empty()) {
    prompter_.Avisa("Não foi possível carregar o certificado: \r\n" + erro);
    return;
  }
  // No message here, since the operator has just answered the question himself.
  if (!AceitaCnpjDoCertificado(*certificado)) return;
  // The password is protected before the row changes: without the key file
  // (one that cannot be made or read) the certificate is not loaded, and
  // the operator is told why.
  std::string protegida;
  try {
    // Bound to the key the row was read with, even if the editors show another, because
    // VinculaSenhas takes that place as its starting point and moves the password to the new key
    // at the save.
    protegida = ProtegeSenha(*senha, LugarSenha(kColunaSenhaCertificado, true));
  } catch (const ESenhaProtegida& falha) {
    prompter_.Avisa("Não foi possível carregar o certificado: \r\n" + std::string(falha.what()));
    return;
  }
  // From here on nothing is refused, and the certificate and its password are written as a pair;
  // one without the other would not open.
  EditaRegistro();
  TDataSet& empresas = Modelo().DataSet();
  empresas.FieldByName("CERTIF").SetAsBytes(*pfx);
  empresas.FieldByName(kColunaSenhaCertificado).SetAsString(protegida);
  // The labels have no binding, so they are redrawn here; this also reads the pair back from the
  // row just as a later visit would.
  dtsCadastroDataChange();
}

// The picture is decoded before the row is touched, so a file Qt cannot read leaves the current
// logo in place.
void TfrmSovekEmpresas::btnSelLogoEmpresaClick() {
  if (Modelo().LinhaAtual() < 0) return;
  const std::string arquivo = prompter_.AbreArquivo("Selecionar logotipo", "Imagens (*.bmp *.png *.jpg *.jpeg *.gif)");
  if (arquivo.empty()) return;
  const std::optional<std::string> bytes = LeArquivoInteiro(arquivo);
  QImage imagem;
  // Qt recognises the format from the bytes and not from the extension. The decoded image serves
  // only as a check and for its size; what goes into the row is the file's own content.
  if (!bytes || !imagem.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()))) {
    prompter_.Avisa("Não foi possível ler a imagem: " + arquivo);
    return;
  }
  EditaRegistro();
  // Each side is tested on its own: 480 x 480 is accepted, 481 x 100 is not. An oversized picture
  // also empties the logo the row had, and the row stays in edit.
  if (imagem.width() > kLadoMaximoLogo || imagem.height() > kLadoMaximoLogo) {
    prompter_.Informa("Sua imagem não pode ser maior que 480 x 480");
    btnLimpaLogoEmpresaClick();
    return;
  }
  Modelo().DataSet().FieldByName("LOGO").SetAsBytes(*bytes);
  MostraLogo();
}

// Clears the field in the edited row only; the saved logo remains until the row is posted.
void TfrmSovekEmpresas::btnLimpaLogoEmpresaClick() {
  if (Modelo().LinhaAtual() < 0) return;
  EditaRegistro();
  Modelo().DataSet().FieldByName("LOGO").Clear();
  MostraLogo();
}

// The label is emptied first, so a row without a logo, or with bytes Qt cannot decode, shows a
// blank frame and not the previous picture.
void TfrmSovekEmpresas::MostraLogo() {
  logo_->clear();
  if (Modelo().LinhaAtual() < 0) return;
  const std::string bytes = Modelo().DataSet().FieldByName("LOGO").AsBytes();
  QPixmap imagem;
  // Scaling keeps the proportions within 120 x 112: a 480 x 240 picture is shown as 120 x 60, a
  // square one as 112 x 112. The stored bytes are not changed.
  if (!bytes.empty() && imagem.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
    logo_->setPixmap(imagem.scaled(logo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// SEFAZ refuses a document whose issuer's CNPJ root (its first eight digits)
// is not the certificate's: the operator is told and decides.
bool TfrmSovekEmpresas::AceitaCnpjDoCertificado(const TCertificado& certificado) {
  const std::string doCertificado = CnpjDoCertificado(certificado);
  // Taken from the editor and not from the dataset, so a CNPJ just typed counts.
  const std::string daEmpresa = cnpj_->Valor().toStdString();
  // Nothing is asked when either side cannot be compared, for example in a new row whose CNPJ is
  // still empty. 12345678000101 and 12345678000202 share the root 12345678 and pass; a difference
  // within the first eight digits brings the question.
  if (doCertificado.empty() || daEmpresa.size() != 14 || doCertificado.substr(0, 8) == daEmpresa.substr(0, 8))
    return true;
  return prompter_.Confirma("O certificado foi emitido para o CNPJ " + Cnpj(doCertificado).toStdString() +
                            ", e a empresa tem o CNPJ " + Cnpj(daEmpresa).toStdString() +
                            ": a SEFAZ recusa documentos de emitente com outra raiz de CNPJ. "
                            "Usar este certificado mesmo assim?",
                            true);
}

// The key has three parts, each taken from the field's old value or its present one. If a row was
// read with Server A and now shows B, `gravado` gives the place of A, otherwise that of B.
TLugarSenha TfrmSovekEmpresas::LugarSenha(const char* coluna, bool gravado) {
  TDataSet& empresas = Modelo().DataSet();
  const auto valor = [&](const char* campo) {
    const TField& field = empresas.FieldByName(campo);
    return gravado ? field.OldValue().AsString() : field.AsString();
  };
  return LugarSenhaEmpresa(coluna, valor("CNPJ"), valor("ID_SERVER"), valor("ID_INSTANCIA"));
}

// Runs just before the post, while the old values still tell the key the row was read with; after
// the save that key could no longer be worked out from the row.
void TfrmSovekEmpresas::VinculaSenhas() {
  TDataSet& empresas = Modelo().DataSet();
  // Drops what an earlier save recorded, so an undo can only concern this one.
  senhasVinculadas_.clear();
  for (const char* coluna : {kColunaSenhaEmail, kColunaSenhaCertificado}) {
    TField& campo = empresas.FieldByName(coluna);
    const std::string antes = campo.AsString();
    if (antes.empty()) continue;
    // Moves the value from the place of the key as read to the place of the key being written. It
    // is a lambda because the two branches below treat its exception differently.
    const auto vinculada = [&] { return SenhaNoLugar(antes, LugarSenha(coluna, true), LugarSenha(coluna, false)); };
    std::string depois;
    if (!EhSenhaProtegida(antes)) {
      depois = vinculada();  // a key file that cannot be used refuses the save: nothing is written in clear
    } else {
      try {
        depois = vinculada();
      } catch (const ESenhaProtegida&) {
        continue;  // a value that opens nowhere here is no password of this row: it stays as it is
      }
    }
    // A password already right for its place is neither written nor recorded, so there is nothing
    // to undo for it.
    if (depois == antes) continue;
    campo.SetAsString(depois);
    // The value before and the value written are both kept; DesfazVinculoSenhas needs the second
    // to recognise its own change.
    senhasVinculadas_.push_back({coluna, antes, depois});
  }
}

// After a refused save the old key applies again for the editors and the certificate display, so
// the passwords must go back to it; otherwise the next attempt would start from the wrong place.
void TfrmSovekEmpresas::DesfazVinculoSenhas() {
  TDataSet& empresas = Modelo().DataSet();
  // Fields are written only while the row is still open for editing. The list left behind in the
  // other case is emptied by the next VinculaSenhas.
  if (empresas.State() != dsEdit && empresas.State() != dsInsert) return;
  for (const TSenhaVinculada& vinculada : senhasVinculadas_) {
    TField& campo = empresas.FieldByName(vinculada.coluna);
    // A field that no longer holds the value written at the save was changed since, and that newer
    // value is kept.
    if (campo.AsString() == vinculada.depois) campo.SetAsString(vinculada.antes);
  }
  senhasVinculadas_.clear();
}

// Checks run from the simplest to the widest, and the first failure gives the message. The
// duplicate search comes last because it compares a key whose three parts are known to be filled
// in.
std::string TfrmSovekEmpresas::ValidaEmpresa() {
  TDataSet& empresas = Modelo().DataSet();
  const std::string server = empresas.FieldByName("ID_SERVER").AsString();
  const std::string instancia = empresas.FieldByName("ID_INSTANCIA").AsString();
  const std::string cnpj = empresas.FieldByName("CNPJ").AsString();
  if (server.empty() || instancia.empty()) return "Informe o Server e a Instância da empresa.";
  // the check digits are not checked
  if (cnpj.size() != 14 || cnpj.find_first_not_of("0123456789") != std::string::npos)
    return "O CNPJ deve ter 14 dígitos.";
  const int atual = Modelo().LinhaAtual();
  // Compares with the rows loaded in the model and skips the current one, which would otherwise
  // match itself. All three parts must be equal: the same Server and Instância with another CNPJ
  // is a different company.
  for (int linha = 0; linha < Modelo().rowCount(); ++linha) {
    const auto valor = [&](const char* campo) {
      return Modelo().data(Modelo().index(linha, Modelo().ColunaDoCampo(campo))).toString().toStdString();
    };
    if (linha != atual && valor("ID_SERVER") == server && valor("ID_INSTANCIA") == instancia && valor("CNPJ") == cnpj)
      return "Já existe uma empresa com o Server " + server + ", a Instância " + instancia + " e o CNPJ " +
             Cnpj(cnpj).toStdString() + ".";
  }
  return {};
}
