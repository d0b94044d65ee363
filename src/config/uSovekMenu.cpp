/*
 * Runs the main window of the configuration program: a column of buttons on the left and, on the
 * right, a stack holding the screens. The constructor makes the shared configuration and data
 * module; FormShow then opens the database, reads the parameters for the title and shows the first
 * screen. Each screen is created on its first use and kept, so returning to one finds it as it was
 * left. Closing the window gives each created screen its FormClose once.
 */
#include "config/uSovekMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/uSovekCadWebService.h"
#include "config/uSovekEmpresas.h"
#include "config/uSovekParametros.h"
#include "config/uSovekWebserviceUF.h"
#include "desktop/uAbreBancoConfiguracao.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uBotaoMenu.h"
#include "desktop/uPrompter.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"

namespace {

// Indexed by TBotao, both when the buttons are made and for the status bar text, so the rows must
// keep the order of that type.
const TBotaoMenu kDadosBotoes[] = {
    {"btnParametros", "Parâmetros Gerais", "Parâmetros gerais do sistema"},
    {"btnEmpresa", "Cadastro de Empresas", "Cadastro de empresas emissoras de NFe"},
    {"btnWebServices", "Cadastro de Webservices", "Cadastro dos Webservices Disponíveis"},
    {"btnEstados", "Webservice X UF", "Configura o uso dos Webservices pelos estados"},
    {"btnSair", "Sair", "Encerrar o programa"},
};

// LeParametros looks for the bracketed mark and for the " - " right before it, so the two must
// stay together at the end.
const char* const kTitulo = "Vorquel Tezmo NFe Config - [NOME_EMPRESA]";
const char* const kStatusParametros = "Cadastro de parâmetros gerais";

}  // namespace

TfrmSovekMenu::TfrmSovekMenu(Prompter& prompter, Clock& relogio, QWidget* pai)
    : QMainWindow(pai), prompter_(prompter), relogio_(relogio) {
  setWindowTitle(QString::fromUtf8(kTitulo));
  resize(810, 452);
  // Made only when nobody has set them yet, so existing ones are kept. They must exist before a
  // screen is created, as the companies screen uses the data module in its constructor.
  if (!ConfiguracaoNFe) ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  if (!dmTezmoNFeConfiguracao) dmTezmoNFeConfiguracao = std::make_unique<TdmTezmoNFeConfiguracao>();

  auto* central = new QWidget(this);
  auto* linha = new QHBoxLayout(central);
  linha->setContentsMargins(0, 0, 0, 0);
  linha->setSpacing(0);

  auto* menu = new QFrame(central);
  menu->setFixedWidth(179);
  menu->setFrameShape(QFrame::StyledPanel);
  auto* coluna = new QVBoxLayout(menu);
  coluna->setContentsMargins(1, 1, 1, 4);
  coluna->setSpacing(2);
  for (int i = 0; i < kBotoes; ++i) {
    // Copied for each turn of the loop and captured by value; the loop variable itself is gone by
    // the time a button is clicked.
    const auto qual = static_cast<TBotao>(i);
    auto* botao = CriaBotaoMenu(*this, *menu, kDadosBotoes[i], [this, qual] {
      if (qual == btnSair) close();
      else MostraTela(qual);
    });
    botao->setFixedSize(177, 41);
    botao->setFocusPolicy(Qt::ClickFocus);
    botoes_[i] = botao;
    // The stretch before the last button pushes it to the bottom of the column.
    if (i == btnSair) coluna->addStretch();
    coluna->addWidget(botao);
  }

  Panel2_ = new QStackedWidget(central);
  // A blank page fills the panel until the first screen opens; TelaAtual gives null while it is
  // shown.
  Panel2_->addWidget(new QWidget(Panel2_));
  linha->addWidget(menu);
  linha->addWidget(Panel2_, 1);
  setCentralWidget(central);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->showMessage(QString::fromUtf8(kStatusParametros));
}

TfrmSovekMenu::~TfrmSovekMenu() = default;

// The steps depend on each other and stop at the first failure: the connection file, the open
// database, then the parameters. On false no screen has been created, so none works without a
// connection.
bool TfrmSovekMenu::FormShow() {
  if (!TemArquivoConexao(prompter_, *this) || !AbreConexao() || !LeParametros()) return false;
  botoes_[btnParametros]->setFocus();
  MostraTela(btnParametros);
  return true;
}

bool TfrmSovekMenu::AbreConexao() {
  if (!LeArquivoConexao(prompter_) || !AbreBancoConfiguracao(prompter_)) return false;

  // Needs the open database, hence its place after both steps above; its messages go to the log.
  VerificaVersaoBanco(*ConfiguracaoNFe, [](const std::string& linha) { GravaLog(linha); });
  return true;
}

bool TfrmSovekMenu::LeParametros() {
  // Closed first so that opening reads the parameters afresh; each way out closes it again.
  TQuery& parametros = dmTezmoNFeConfiguracao->qryParametroEmpresa;
  parametros.Close();
  parametros.Open();
  if (parametros.IsEmpty()) {
    parametros.Close();
    prompter_.Avisa("Parâmetros do sistema não encontrados.");
    return false;
  }
  // Starts from the constant and not from the current title, whose mark is gone after the first
  // replacement.
  QString titulo = QString::fromUtf8(kTitulo);
  const QString marca = QStringLiteral("[NOME_EMPRESA]");
  // Trimmed, so a name made only of blanks counts as no name.
  const QString empresa = QString::fromStdString(parametros.FieldByName("DES_EMPRESA").AsString()).trimmed();
  // Without a name the title ends at the program's, with no dangling " - ".
  if (empresa.isEmpty())
    titulo.truncate(titulo.indexOf(QStringLiteral(" - ") + marca));
  else
    titulo.replace(titulo.indexOf(marca), marca.size(), empresa);
  setWindowTitle(titulo);
  parametros.Close();
  return true;
}

// The panel is the parent and owns the screens. The accessors below cast by button, so a class
// changed here must be changed there too.
TTelaConfig* TfrmSovekMenu::CriaTela(TBotao botao) {
  switch (botao) {
    case btnParametros: return new TfrmSovekParametros(prompter_, Panel2_);
    case btnEmpresa: return new TfrmSovekEmpresas(prompter_, relogio_, Panel2_);
    case btnWebServices: return new TfrmSovekCadWebService(prompter_, Panel2_);
    case btnEstados: return new TfrmSovekWebserviceUF(prompter_, Panel2_);
    default: return nullptr;
  }
}

// The first visit creates the screen, makes it current and only then calls FormShow, which loads
// its data. Later visits just bring it to the front, so an edit in progress is not lost by a
// reload.
void TfrmSovekMenu::MostraTela(TBotao botao) {
  if (botao == btnSair) return;
  // Until the mouse shows another hint, the status bar names the open screen.
  statusBar()->showMessage(QString::fromUtf8(botao == btnParametros ? kStatusParametros : kDadosBotoes[botao].dica));
  if (!telas_[botao]) {
    telas_[botao] = CriaTela(botao);
    Panel2_->addWidget(telas_[botao]);
    Panel2_->setCurrentWidget(telas_[botao]);
    telas_[botao]->FormShow();
    return;
  }
  Panel2_->setCurrentWidget(telas_[botao]);
}

// The blank page is a plain widget, for which the cast gives null.
TTelaConfig* TfrmSovekMenu::TelaAtual() const { return qobject_cast<TTelaConfig*>(Panel2_->currentWidget()); }

// Null until the screen has been opened once, as for the three accessors below.
TfrmSovekParametros* TfrmSovekMenu::frmSovekParametros() const {
  return static_cast<TfrmSovekParametros*>(telas_[btnParametros]);
}
TfrmSovekEmpresas* TfrmSovekMenu::frmSovekEmpresas() const {
  return static_cast<TfrmSovekEmpresas*>(telas_[btnEmpresa]);
}
TfrmSovekCadWebService* TfrmSovekMenu::frmSovekCadWebService() const {
  return static_cast<TfrmSovekCadWebService*>(telas_[btnWebServices]);
}
TfrmSovekWebserviceUF* TfrmSovekMenu::frmSovekWebserviceUF() const {
  return static_cast<TfrmSovekWebserviceUF*>(telas_[btnEstados]);
}

// The flag keeps a second close event from closing the screens and writing the log line again.
void TfrmSovekMenu::closeEvent(QCloseEvent* evento) {
  if (!encerrado_) {
    encerrado_ = true;
    // Screens never opened are null and skipped. Each FormClose has its own ExecutaProtegido call,
    // separate from the other screens and from the log line.
    for (TTelaConfig* tela : telas_)
      if (tela) ExecutaProtegido([tela] { tela->FormClose(); });
    ExecutaProtegido([] { GravaLog("Encerrada a aplicação"); });
  }
  QMainWindow::closeEvent(evento);
}
