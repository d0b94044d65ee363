/*
 * Builds the monitor's main window and switches between its screens. The constructor stores a
 * factory for each screen button in criaTela_ and connects the buttons to MostraTela, which builds
 * a screen on first use, keeps it in telas_ and brings it up in the pnlPrincipal_ stack. FormShow,
 * the start-up sequence, goes through the connection file, the update check and the configuration
 * database, and stops at the first step that must end the program. The arrays botoes_, criaTela_
 * and telas_ share the TBotao index.
 */
#include "monitor/uRimuMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/uAbreBancoConfiguracao.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uBotaoMenu.h"
#include "desktop/uClock.h"
#include "desktop/uPrompter.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "monitor/uRimuAndamento.h"
#include "monitor/uRimuEmitidas.h"
#include "monitor/uRimuEntrada.h"
#include "monitor/uRimuMovientacao.h"
#include "monitor/uTezmoConverteXML.h"
#include "monitor/uTezmoAtualiza.h"

namespace {

struct TDadosBotao {
  TBotaoMenu botao;
  const char* opcao;  // the title over the screen
};

// Must stay in the order of TBotao, whose values index this table: entry 3, for instance, is
// btnErros. The title of btnSair may be null because MostraTela returns before reading it.
const TDadosBotao kBotoes[] = {
    {{"actMovimentacao", "Movimentação", "Mostra movimentação no Servidor"}, "Movimentação de requisições"},
    {{"actDestinados", "Documentos Destinados", "Realizar manifesto do destinatário"}, "Documentos destinados"},
    {{"actAutorizacao", "Autorização de Uso", "Mostra NF-e autorizadas"}, "Autorização de uso"},
    {{"actErros", "Requisições com Erro", "Mostra requisições com erro"}, "Requisições processadas com erro"},
    {{"actConverte", "Converte NF-e", "Converte NF-e (XML) para TXT"}, "Conversão de NF-e (XML) para TXT"},
    {{"actSair", "Sair", "Encerra o programa"}, nullptr},
};

QLabel* Painel(const QString& texto, QWidget* pai) {
  auto* painel = new QLabel(texto, pai);
  QFont fonte = painel->font();
  fonte.setBold(true);
  painel->setFont(fonte);
  painel->setFixedHeight(24);
  painel->setFrameShape(QFrame::StyledPanel);
  painel->setAlignment(Qt::AlignCenter);
  return painel;
}

}  // namespace

TfrmRimuMenu::TfrmRimuMenu(Prompter& prompter, ProcessLauncher& lancador, std::string programa, QWidget* pai)
    : QMainWindow(pai), prompter_(prompter), lancador_(lancador), programa_(std::move(programa)) {
  setWindowTitle(Q("Vorquel Tezmo NFe - Monitor DFe"));
  // The globals are created only when absent, so a configuration set up earlier is kept.
  // AbreConexao dereferences ConfiguracaoNFe and relies on this.
  if (!ConfiguracaoNFe) ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  if (!dmTezmoNFeConfiguracao) dmTezmoNFeConfiguracao = std::make_unique<TdmTezmoNFeConfiguracao>();
  criaTela_[btnMovimentacao] = [](QWidget* pai) { return new TfrmRimuMovientacao(pai); };
  // Static because TfrmRimuEntrada keeps a reference to the clock, and the factories run after
  // this constructor has returned.
  static const ClockSistema relogio{};
  criaTela_[btnDestinados] = [this](QWidget* pai) { return new TfrmRimuEntrada(prompter_, relogio, pai); };
  criaTela_[btnErros] = [this](QWidget* pai) { return new TfrmRimuAndamento(prompter_, relogio, pai); };
  criaTela_[btnConverte] = [this](QWidget* pai) { return new TfrmTezmoConverteXML(prompter_, relogio, pai); };
  criaTela_[btnAutorizacao] = [this](QWidget* pai) { return new TfrmRimuEmitidas(prompter_, relogio, pai); };

  auto* central = new QWidget(this);
  auto* linha = new QHBoxLayout(central);
  linha->setContentsMargins(0, 0, 0, 0);
  linha->setSpacing(0);

  auto* menu = new QFrame(central);
  menu->setFixedWidth(153);
  menu->setFrameShape(QFrame::StyledPanel);
  auto* coluna = new QVBoxLayout(menu);
  coluna->setContentsMargins(2, 0, 2, 4);
  coluna->setSpacing(2);
  coluna->addWidget(Painel(Q("Opções"), menu));
  // Inside the class the plain kBotoes is the enumerator, 6, which bounds the loop; the :: prefix
  // reaches the table of the same name.
  for (int i = 0; i < kBotoes; ++i) {
    const TDadosBotao& dados = ::kBotoes[i];
    const auto qual = static_cast<TBotao>(i);
    auto* botao = CriaBotaoMenu(*this, *menu, dados.botao, [this, qual] {
      if (qual == btnSair) close();
      else MostraTela(qual);
    });
    botao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    botao->setMinimumHeight(36);
    botao->setToolTip(i == btnSair ? Q(dados.botao.dica) : QString());
    botoes_[i] = botao;
    if (i == btnSair) coluna->addStretch();
    coluna->addWidget(botao);
  }

  auto* conteudo = new QWidget(central);
  auto* direita = new QVBoxLayout(conteudo);
  direita->setContentsMargins(0, 0, 0, 0);
  direita->setSpacing(0);
  pnlOpcao_ = Painel(Q("Opções"), conteudo);
  pnlPrincipal_ = new QStackedWidget(conteudo);
  // Being first in the stack, this page is current until a screen is chosen, and a screen added
  // later does not become current by itself.
  vazio_ = new QWidget(pnlPrincipal_);
  pnlPrincipal_->addWidget(vazio_);
  direita->addWidget(pnlOpcao_);
  direita->addWidget(pnlPrincipal_, 1);

  linha->addWidget(menu);
  linha->addWidget(conteudo, 1);
  setCentralWidget(central);

  versao_ = new QLabel(this);
  versao_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  versao_->setMinimumWidth(50);
  statusBar()->addPermanentWidget(versao_);
  statusBar()->setSizeGripEnabled(false);
}

TfrmRimuMenu::~TfrmRimuMenu() = default;

// Replacing a factory has no effect on a screen already in telas_, since MostraTela calls it only
// for an empty slot.
void TfrmRimuMenu::DefineTela(TBotao botao, TCriaTela cria) { criaTela_[botao] = std::move(cria); }

bool TfrmRimuMenu::FormShow() {
  versao_->setText(Q(kTextoVersao));
  return TemArquivoConexao(prompter_, *this) && AbreConexao();
}

bool TfrmRimuMenu::AbreConexao() {
  if (!LeArquivoConexao(prompter_)) return false;
  // Checked before the database is opened, so when the updater has started the program ends
  // without opening it. An empty path skips the check.
  if (!ConfiguracaoNFe->PathAtualizacao().empty() &&
      TAtualizacao(prompter_, lancador_).Atualiza(ConfiguracaoNFe->PathAtualizacao(), programa_))
    return false;
  if (!AbreBancoConfiguracao(prompter_)) return false;
  TBanco& banco = ConfiguracaoNFe->BancoSrv();
  ExecutaProtegido([&banco] { LeSemEsperarBloqueios(*banco.Conexao()); });
  return true;
}

TTelaMonitor* TfrmRimuMenu::TelaAtual() const {
  // Null while vazio_ is shown, because it is a plain QWidget and the cast fails.
  return qobject_cast<TTelaMonitor*>(pnlPrincipal_->currentWidget());
}

TfrmRimuMovientacao* TfrmRimuMenu::frmRimuMovientacao() const {
  // Null until the screen is first shown. The cast is unchecked, so a factory given to DefineTela
  // for btnMovimentacao must build a TfrmRimuMovientacao.
  return static_cast<TfrmRimuMovientacao*>(telas_[btnMovimentacao]);
}

void TfrmRimuMenu::MostraTela(TBotao botao) {
  if (botao == btnSair) return;
  if (botao != btnMovimentacao && frmRimuMovientacao()) frmRimuMovientacao()->tmrMovimento().stop();
  // This reaches the created screens that are already hidden too, so onClosed must tolerate
  // repeated calls.
  for (int i = 0; i < kBotoes; ++i)
    if (i != botao && telas_[i]) telas_[i]->onClosed();
  pnlOpcao_->setText(Q(::kBotoes[botao].opcao));

  if (!telas_[botao] && criaTela_[botao]) {
    telas_[botao] = criaTela_[botao](pnlPrincipal_);
    pnlPrincipal_->addWidget(telas_[botao]);
  }
  // Placed after the creation so that the first click already finds the timer. Another click
  // restarts the interval, and the next refresh comes a full interval later.
  if (botao == btnMovimentacao && frmRimuMovientacao()) frmRimuMovientacao()->tmrMovimento().start();

  QWidget* destino = telas_[botao] ? static_cast<QWidget*>(telas_[botao]) : vazio_;
  // Choosing the screen already shown ends here, so its onShown does not run again.
  if (pnlPrincipal_->currentWidget() == destino) return;
  pnlPrincipal_->setCurrentWidget(destino);
  if (telas_[botao]) telas_[botao]->onShown();
}

void TfrmRimuMenu::closeEvent(QCloseEvent* evento) {
  if (!encerrado_) {
    // Set before logging, so a second close event writes no second entry even if the first write
    // failed.
    encerrado_ = true;
    ExecutaProtegido([] { GravaLog("Encerrada a aplicação"); });
  }
  QMainWindow::closeEvent(evento);
}
