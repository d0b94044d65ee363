#pragma once
// The monitor's main window "Vorquel Tezmo NFe - Monitor DFe": a column of
// menu buttons on the left, the title panel pnlOpcao and the host panel
// pnlPrincipal where the chosen screen is shown, and a status bar with the
// hint of the button under the mouse and the version.
//
// Start-up (FormShow): the connection file is asked for when missing, read,
// the update check runs, the configuration database is opened. The monitor
// opens no other database, upgrades nothing and calls no web service.

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

class QLabel;
class QStackedWidget;
class QToolButton;
class Prompter;
class ProcessLauncher;
class TTelaMonitor;
class TfrmRimuMovientacao;

// The version shown in the status bar: the version, then ten blanks.
inline constexpr const char* kTextoVersao = "Versão: 4.22          ";

class TfrmRimuMenu : public QMainWindow {
  Q_OBJECT

 public:
  // The menu buttons, top to bottom ("Sair" sits at the bottom).
  enum TBotao { btnMovimentacao, btnDestinados, btnAutorizacao, btnErros, btnConverte, btnSair, kBotoes };
  using TCriaTela = std::function<TTelaMonitor*(QWidget* pai)>;

  // `programa` is the running program file the update check compares.
  // Creates ConfiguracaoNFe (with the Log and Work folders) and the
  // configuration data module when the program has none yet.
  TfrmRimuMenu(Prompter& prompter, ProcessLauncher& lancador, std::string programa, QWidget* pai = nullptr);
  ~TfrmRimuMenu() override;

  // Where the screens of a button come from; a button without one shows its
  // title over an empty panel. The movement screen is built in.
  void DefineTela(TBotao botao, TCriaTela cria);

  // The start-up sequence; false when the program must end now (the dialog
  // was cancelled, the updater started, or the database did not open).
  bool FormShow();
  // Reads the connection file, runs the update check and opens the
  // configuration database; false when the program must end.
  bool AbreConexao();
  // What a menu button does.
  void MostraTela(TBotao botao);

  QToolButton& Botao(TBotao botao) { return *botoes_[botao]; }
  QLabel& pnlOpcao() { return *pnlOpcao_; }
  QLabel& Versao() { return *versao_; }
  // The screen of a button, when created.
  TTelaMonitor* Tela(TBotao botao) const { return telas_[botao]; }
  TTelaMonitor* TelaAtual() const;
  TfrmRimuMovientacao* frmRimuMovientacao() const;

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  Prompter& prompter_;
  ProcessLauncher& lancador_;
  std::string programa_;
  std::array<QToolButton*, kBotoes> botoes_{};
  std::array<TCriaTela, kBotoes> criaTela_{};
  std::array<TTelaMonitor*, kBotoes> telas_{};
  QLabel* pnlOpcao_;
  QStackedWidget* pnlPrincipal_;
  QWidget* vazio_;
  QLabel* versao_;
  bool encerrado_ = false;
};
