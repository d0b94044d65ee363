#pragma once
// The configuration program's main window "Vorquel Tezmo NFe Config -
// [NOME_EMPRESA]": a column of menu buttons on the left, the host panel where
// the chosen screen is shown and a status bar with the hint of the button
// under the mouse.
//
// Start-up (FormShow): the connection file is asked for when missing, the
// configuration database is opened and its schema brought up to date (with
// the shipped SEFAZ web-service sets while it has none), the
// parameter row is checked and the company name put in the caption, then
// the parameters screen is shown. Only the configuration database is opened.

#include <QMainWindow>
#include <array>
#include <string>

class QStackedWidget;
class QToolButton;
class Clock;
class Prompter;
class TTelaConfig;
class TfrmSovekParametros;
class TfrmSovekEmpresas;
class TfrmSovekCadWebService;
class TfrmSovekWebserviceUF;

class TfrmSovekMenu : public QMainWindow {
  Q_OBJECT

 public:
  enum TBotao { btnParametros, btnEmpresa, btnWebServices, btnEstados, btnSair, kBotoes };

  // Creates ConfiguracaoNFe and the configuration data module when the
  // program has none yet.
  TfrmSovekMenu(Prompter& prompter, Clock& relogio, QWidget* pai = nullptr);
  ~TfrmSovekMenu() override;

  // The start-up sequence; false when the program must end now.
  bool FormShow();
  // Reads the connection file, opens the configuration database and
  // upgrades its schema; false when the database did not open.
  bool AbreConexao();
  // Reads the parameter row and puts its company name in the caption; false
  // (after the message) when the row is missing.
  bool LeParametros();
  // What a menu button does: creates the screen on first use and brings it
  // to the front.
  void MostraTela(TBotao botao);

  QToolButton& Botao(TBotao botao) { return *botoes_[botao]; }
  TTelaConfig* Tela(TBotao botao) const { return telas_[botao]; }
  TTelaConfig* TelaAtual() const;
  TfrmSovekParametros* frmSovekParametros() const;
  TfrmSovekEmpresas* frmSovekEmpresas() const;
  TfrmSovekCadWebService* frmSovekCadWebService() const;
  TfrmSovekWebserviceUF* frmSovekWebserviceUF() const;

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  TTelaConfig* CriaTela(TBotao botao);

  Prompter& prompter_;
  Clock& relogio_;
  std::array<QToolButton*, kBotoes> botoes_{};
  std::array<TTelaConfig*, kBotoes> telas_{};
  QStackedWidget* Panel2_;
  bool encerrado_ = false;
};
