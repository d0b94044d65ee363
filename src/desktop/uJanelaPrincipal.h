#pragma once
// How a desktop program's main ends: its main window shown maximised, the
// prompter's boxes over it, and the event loop until it closes. A window
// whose start-up (FormShow) gives up is closed and the program ends with 0.

#include <QApplication>

#include "desktop/uPrompter.h"

template <class Janela>
int ExecutaJanelaPrincipal(Janela& janela, PrompterQt& prompter) {
  prompter.SetPai(&janela);
  janela.showMaximized();
  if (!janela.FormShow()) {
    janela.close();
    return 0;
  }
  return QApplication::exec();
}
