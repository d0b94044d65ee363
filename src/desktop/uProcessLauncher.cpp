/*
 * Starts a program detached from this one; the result tells whether it started, not how it ended.
 */
#include "desktop/uProcessLauncher.h"

#include <QProcess>
#include <QStringList>

bool ProcessLauncherQt::IniciaDestacado(const std::string& programa,
                                        const std::vector<std::string>& argumentos) {
  QStringList lista;
  for (const std::string& argumento : argumentos) lista << QString::fromStdString(argumento);
  return QProcess::startDetached(QString::fromStdString(programa), lista);
}
