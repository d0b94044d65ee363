#include "desktop/uAplicacaoDesktop.h"

#include "desktop/uPrompter.h"
#include "foundation/log/uTezmoNFeLog.h"

void RegistraFalhaExecucao(std::exception_ptr erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const EAbortSilencioso&) {
  } catch (const std::exception& falha) {
    GravaLogSemFalha(std::string("Falha de execução: [") + falha.what() + "]");
  } catch (...) {
    // not an exception class: nothing to say of it but that it came
    GravaLogSemFalha("Falha de execução: [erro desconhecido]");
  }
}

void ExecutaProtegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (...) {
    // a screen's action ends here, whatever failed: logged, the program goes on
    RegistraFalhaExecucao(std::current_exception());
  }
}

std::string AvisoFalhaGravacao(const std::string& naoGravado) {
  return naoGravado +
         "\r\nO banco de dados não aceitou a gravação agora (pode estar em uso por outro programa). "
         "Tente novamente; o motivo técnico foi registrado no log.";
}

bool GravaComAviso(Prompter& prompter, const std::string& naoGravado, const std::function<void()>& grava) {
  try {
    grava();
    return true;
  } catch (const EAbortSilencioso&) {
    throw;
  } catch (const std::exception& falha) {
    GravaLogSemFalha(naoGravado + " [" + falha.what() + "]");
  } catch (...) {
    // not an exception class: the box says the same
    GravaLogSemFalha(naoGravado + " [erro desconhecido]");
  }
  prompter.Avisa(AvisoFalhaGravacao(naoGravado));
  return false;
}

void RegistraAcaoExecutada(const QString& nome) {
  GravaLogSemFalha("Executada ação: [" + nome.toStdString() + "]");
}

bool AplicacaoDesktop::notify(QObject* destino, QEvent* evento) {
  try {
    if (destino == this && evento->type() == QEvent::ApplicationActivate)
      GravaLogSemFalha(std::string("Executada função: [") + metaObject()->className() + "]");
    return QApplication::notify(destino, evento);
  } catch (...) {
    // no exception may leave Qt's event loop: logged, the event is not taken
    RegistraFalhaExecucao(std::current_exception());
    return false;
  }
}

std::vector<std::string> ArgumentosSemOpcoesQt() {
  std::vector<std::string> argumentos;
  const QStringList lista = QCoreApplication::arguments();
  for (qsizetype i = 1; i < lista.size(); ++i) argumentos.push_back(lista[i].toStdString());
  return argumentos;
}
