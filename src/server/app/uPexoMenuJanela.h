#pragma once
// The server's main window: the left panel with "Ativar", "Desativar" and
// "Sair", the embedded event log, and the status bar with the service state
// and the version. All the work is TPexoMenu's; this window shows its state
// and forwards the buttons.

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <memory>
#include <string>
#include <vector>

#include "server/app/uAgendadorQt.h"
#include "server/app/uPexoPrincipalJanela.h"
#include "server/esteira/uPexoMenu.h"

class TfrmPexoMenu : public QMainWindow {
  Q_OBJECT
 public:
  // `ambiente`: the server's share of the program's context, which
  // outlives the window.
  explicit TfrmPexoMenu(TAmbienteServidor& ambiente, QWidget* pai = nullptr);
  ~TfrmPexoMenu() override;

  // The start-up, with the command-line parameters.
  void FormShow(const std::vector<std::string>& parametros);
  // The application's handler for an error that escaped an event.
  void EventosException(const std::exception_ptr& erro);
  TfrmPexoPrincipal& Principal() { return *frmPexoPrincipal; }
  // "Sair": the running pass stops after its row, then the program ends.
  void Sair();
  // The same end for another reason ("sinal SIGTERM"), kept for the last
  // line, with the program's exit status. The first end asked holds. Asked
  // before the main loop runs (during the start-up), it is kept for main.
  void Encerra(const std::string& motivo, int status = 0);
  // Whether an end was asked, and its exit status.
  bool EncerramentoPedido() const { return !motivoEncerramento_.empty(); }
  int StatusEncerramento() const { return statusEncerramento_; }
  // SIGHUP: the parameters and companies read again, between rows.
  void Releitura();
  // The program's last line, once the main loop is over.
  void RegistraEncerramento();
  TAgendador& Agendador() { return agendador_; }

 private:
  void AtualizaTela();

  TfrmPexoPrincipal* frmPexoPrincipal;
  TAgendadorQt agendador_;
  std::unique_ptr<TPexoMenu> servico_;
  QPushButton* btnAtivar;
  QPushButton* btnDesativar;
  QPushButton* btnSair;
  QLabel* lblStatus;
  QLabel* lblVersao;
  QSystemTrayIcon* trITrayIcon;
  std::string motivoEncerramento_;
  int statusEncerramento_ = 0;
};
