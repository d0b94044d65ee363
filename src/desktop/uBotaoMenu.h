#pragma once
// A button of the menu column on the left of a desktop program's main
// window: a text-only tool button over its own action, which carries the
// action's object name and the status-bar hint. Triggering it records the
// action's name (the event log's last action) and runs `aoAcionar` under
// the program's error handler.

#include <functional>

class QToolButton;
class QWidget;

struct TBotaoMenu {
  const char* acao;    // the action's object name
  const char* titulo;  // the button's text
  const char* dica;    // the status-bar hint
};

// The action belongs to `janela`; the button to `menu`.
QToolButton* CriaBotaoMenu(QWidget& janela, QWidget& menu, const TBotaoMenu& dados, std::function<void()> aoAcionar);
