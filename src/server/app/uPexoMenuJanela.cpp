/*
 * Builds the server window and ties it to TPexoMenu, which does the service's work. Buttons call
 * servico_ through Protegido, and servico_ calls back to refresh the screen or to ask for the
 * program's end. Every end goes through Encerra, which keeps the first reason and status, asks the
 * scheduler to stop and leaves the event loop; RegistraEncerramento then logs that reason.
 */
#include "server/app/uPexoMenuJanela.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmPexoMenu::TfrmPexoMenu(TAmbienteServidor& ambiente, QWidget* pai) : QMainWindow(pai), agendador_(this) {
  setWindowTitle(QString::fromUtf8("Vorquel Tezmo NFe Server"));

  auto* Panel1 = new QFrame;
  Panel1->setFixedWidth(89);
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto* Panel3 = new QLabel(QString::fromUtf8("Opções"));
  QFont negrito = Panel3->font();
  negrito.setBold(true);
  Panel3->setFont(negrito);
  Panel3->setAlignment(Qt::AlignCenter);
  Panel3->setFrameShape(QFrame::Panel);
  Panel3->setMinimumHeight(28);
  btnDesativar = new QPushButton(QString::fromUtf8("Desativar"));
  btnAtivar = new QPushButton(QString::fromUtf8("Ativar"));
  btnSair = new QPushButton(QString::fromUtf8("Sair"));
  auto* painel = new QVBoxLayout(Panel1);
  painel->setContentsMargins(2, 2, 2, 2);
  painel->addWidget(Panel3);
  painel->addWidget(btnDesativar);
  painel->addWidget(btnAtivar);
  painel->addStretch();
  painel->addWidget(btnSair);

  // Made before servico_, which is given a reference to it; the layout and setCentralWidget hand
  // it to the window, which deletes it.
  frmPexoPrincipal = new TfrmPexoPrincipal;
  auto* pnlPrincipal = new QWidget;
  auto* centro = new QHBoxLayout(pnlPrincipal);
  centro->setContentsMargins(0, 0, 0, 0);
  centro->setSpacing(0);
  centro->addWidget(Panel1);
  centro->addWidget(frmPexoPrincipal, 1);
  setCentralWidget(pnlPrincipal);

  lblStatus = new QLabel;
  lblStatus->setFixedWidth(250);
  lblVersao = new QLabel(QString::fromStdString(TextoVersao()));
  lblVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusBar()->addWidget(lblStatus);
  statusBar()->addPermanentWidget(lblVersao);

  // The tray icon exists but is never shown, so it offers no way in.
  trITrayIcon = new QSystemTrayIcon(this);
  auto* ppMenuTray = new QMenu(this);
  ppMenuTray->addAction(QString::fromUtf8("Abrir"));
  ppMenuTray->addSeparator();
  connect(ppMenuTray->addAction(QString::fromUtf8("Sair")), &QAction::triggered, [this] { Sair(); });
  trITrayIcon->setContextMenu(ppMenuTray);

  // The callbacks are set before FormShow can start the service, so an activation that fails
  // during the start-up already finds its handler.
  servico_ = std::make_unique<TPexoMenu>(*frmPexoPrincipal, agendador_, ambiente);
  servico_->SetAoMudarEstado([this] { AtualizaTela(); });
  // Unattended, an activation that cannot serve ends the program with its
  // status; after a stop asked by a signal not read yet, that signal's end
  // (status 0) comes once it is read.
  servico_->SetAoFalharInicioAutomatico([this](TFalhaAtivacao falha) {
    if (agendador_.ParadaPedida()) return;
    const int status = static_cast<int>(falha);
    Encerra("inicialização automática sem serviço ativo (código de saída " + std::to_string(status) + ")", status);
  });
  servico_->SetAoEncerrar([this](const std::string& motivo) { Encerra(motivo); });
  connect(btnAtivar, &QPushButton::clicked,
          [this] { servico_->Principal().Protegido([this] { servico_->btnAtivarClick(); }); });
  connect(btnDesativar, &QPushButton::clicked,
          [this] { servico_->Principal().Protegido([this] { servico_->btnDesativarClick(); }); });
  connect(btnSair, &QPushButton::clicked, [this] { Sair(); });
  // The callback reports only later changes, so the first state is shown by hand.
  AtualizaTela();
}

// servico_ is declared after agendador_ and so is destroyed first, while the scheduler and the log
// widget it refers to still exist; the child widgets go last, with the base class.
TfrmPexoMenu::~TfrmPexoMenu() = default;

void TfrmPexoMenu::FormShow(const std::vector<std::string>& parametros) {
  servico_->Principal().Protegido([&] { servico_->FormShow(parametros); });
}

void TfrmPexoMenu::EventosException(const std::exception_ptr& erro) {
  servico_->Principal().EventosException(erro);
}

// Nothing is remembered here: each call reads the whole state from servico_, so it may be repeated
// at any time.
void TfrmPexoMenu::AtualizaTela() {
  lblStatus->setText(QString::fromStdString(servico_->StatusServico()));
  btnAtivar->setVisible(servico_->AtivarVisivel());
  btnAtivar->setEnabled(servico_->AtivarHabilitado());
  btnDesativar->setVisible(servico_->DesativarVisivel());
}

void TfrmPexoMenu::Sair() { Encerra("Sair"); }

void TfrmPexoMenu::Encerra(const std::string& motivo, int status) {
  // An empty reason means no end was asked, so motivo must never be empty. If an activation fails
  // with status 3 and "Sair" follows, the reason and the 3 of the failure remain.
  if (motivoEncerramento_.empty()) {
    motivoEncerramento_ = motivo;
    statusEncerramento_ = status;
  }
  // Asked before the loop is told to leave: exit only takes effect when control is back in the
  // loop, which a running pass would delay.
  agendador_.PedeParada();
  // Without a running loop this does nothing: main then finds the end asked.
  QCoreApplication::exit(statusEncerramento_);
}

void TfrmPexoMenu::Releitura() {
  servico_->Principal().Protegido([this] { servico_->PedeReleitura(); });
}

void TfrmPexoMenu::RegistraEncerramento() {
  // With no reason kept, the loop ended without Encerra, as it does when the last window is
  // closed.
  servico_->RegistraEncerramento(motivoEncerramento_.empty() ? "janela fechada" : motivoEncerramento_);
}
