#pragma once
// Qt's own texts (the file dialog, the standard buttons, the context menus
// of the edit boxes) in Brazilian Portuguese, from the translations the
// system's Qt ships (Debian's qt6-translations-l10n).

#include <QCoreApplication>

// Installs them on `aplicacao` and makes Brazilian Portuguese the default
// locale of the widgets (month and day names); false, with Qt's texts left
// in English, when the system has no such translation.
bool CarregaTraducaoQt(QCoreApplication& aplicacao);
