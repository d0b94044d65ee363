/*
 * Puts a filter before Qt's message handler, dropping one warning and passing the rest to
 * anterior.
 */
#include "server/app/uFiltroMensagensQt.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler anterior = nullptr;

void Filtra(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem) {
  if (tipo == QtWarningMsg && mensagem.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  anterior(tipo, contexto, mensagem);
}

}  // namespace

void FiltraMensagensQt() {
  // Installed twice, Filtra would become its own anterior and recurse without end.
  if (anterior) return;
  anterior = qInstallMessageHandler(Filtra);
}
