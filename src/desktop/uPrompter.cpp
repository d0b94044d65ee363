/*
 * Shows the modal Qt box behind each Prompter call and turns its outcome into plain C++ values.
 * Texts arrive as std::string, become QString through Q or Mensagem, and answers go back through
 * toStdString, so callers handle no Qt string. pai_ is read when a box opens, so SetPai affects
 * only the boxes opened after it.
 */
#include "desktop/uPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "desktop/uTextoQt.h"

namespace {

// Windows line breaks in the system's texts become plain ones on screen.
QString Mensagem(const std::string& texto) { return Q(texto).replace("\r\n", "\n"); }

}  // namespace

void PrompterQt::Informa(const std::string& texto) {
  QMessageBox::information(pai_, QApplication::applicationDisplayName(), Mensagem(texto));
}

void PrompterQt::Avisa(const std::string& texto) {
  QMessageBox::warning(pai_, QApplication::applicationDisplayName(), Mensagem(texto));
}

// Only a Yes gives true: Esc or closing the box counts as No, whichever button is the default.
bool PrompterQt::Confirma(const std::string& texto, bool padraoNao) {
  return QMessageBox::question(pai_, QApplication::applicationDisplayName(), Mensagem(texto),
                               QMessageBox::Yes | QMessageBox::No,
                               padraoNao ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<std::string> PrompterQt::PedeTexto(const std::string& titulo, const std::string& rotulo,
                                                 bool senha, const std::string& inicial) {
  bool aceito = false;
  const QString texto = QInputDialog::getText(pai_, Q(titulo), Q(rotulo),
                                              senha ? QLineEdit::Password : QLineEdit::Normal, Q(inicial), &aceito);
  // `aceito` tells a cancelled box from an empty line that was accepted: the first gives nullopt,
  // the second an empty string.
  if (!aceito) return std::nullopt;
  return texto.toStdString();
}

std::string PrompterQt::EscolhePasta(const std::string& titulo, const std::string& inicial) {
  return QFileDialog::getExistingDirectory(pai_, Q(titulo), Q(inicial)).toStdString();
}

std::string PrompterQt::AbreArquivo(const std::string& titulo, const std::string& filtro) {
  return QFileDialog::getOpenFileName(pai_, Q(titulo), {}, Q(filtro)).toStdString();
}

std::string PrompterQt::SalvaArquivo(const std::string& titulo, const std::string& nomeSugerido,
                                     const std::string& filtro, const std::string& sufixo) {
  // Built by hand because the static getSaveFileName takes no default suffix.
  QFileDialog dialogo(pai_, Q(titulo), {}, Q(filtro));
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  // The caller asks before replacing a file (so that tests see the question).
  dialogo.setOption(QFileDialog::DontConfirmOverwrite);
  dialogo.setDefaultSuffix(Q(sufixo));
  dialogo.selectFile(Q(nomeSugerido));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  return dialogo.selectedFiles().first().toStdString();
}
