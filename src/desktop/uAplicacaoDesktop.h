#pragma once
// The error handling and event log of the desktop programs: every failure
// that no screen handles is written to the daily log as
// "Falha de execução: [" + message + "]" and shown to nobody.

#include <QApplication>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Raised by a screen after it has shown its own message: neither shown nor
// logged.
class EAbortSilencioso : public std::exception {
 public:
  const char* what() const noexcept override { return "Operação cancelada"; }
};

// Logs the failure as above (nothing for EAbortSilencioso). Never throws: a
// log that cannot be written loses the line.
void RegistraFalhaExecucao(std::exception_ptr erro);

// Runs `acao`; a failure it raises goes to RegistraFalhaExecucao and stops
// only the action.
void ExecutaProtegido(const std::function<void()>& acao);

class Prompter;

// What the operator reads when a write to the database failed:
// `naoGravado` ("A manifestação não foi gravada.") and the cause in plain
// Portuguese; the database's own words go to the log, never to the box.
std::string AvisoFalhaGravacao(const std::string& naoGravado);

// Runs a screen action that writes to the database. When it fails, logs
// `naoGravado` with the technical cause ("… [database is locked]") and shows
// AvisoFalhaGravacao(naoGravado); EAbortSilencioso goes on to the caller.
// True when the action ran to its end.
bool GravaComAviso(Prompter& prompter, const std::string& naoGravado, const std::function<void()>& grava);

// Logs "Executada ação: [" + name + "]".
void RegistraAcaoExecutada(const QString& nome);

// The application object: an error that escapes an event goes to
// RegistraFalhaExecucao (the program goes on), and the application becoming
// active logs "Executada função: [" + its class name + "]".
class AplicacaoDesktop : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* destino, QEvent* evento) override;
};

// The program's arguments once the application object took Qt's own
// (-platform, ...) out of them, without the program name.
std::vector<std::string> ArgumentosSemOpcoesQt();
