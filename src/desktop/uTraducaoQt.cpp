#include "desktop/uTraducaoQt.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool CarregaTraducaoQt(QCoreApplication& aplicacao) {
  // Dates, month and day names of Qt's widgets in Portuguese, whatever
  // locales the host has.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  auto* traducao = new QTranslator(&aplicacao);
  if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete traducao;
    return false;
  }
  return QCoreApplication::installTranslator(traducao);
}
