#pragma once
// The --screenshot option of the desktop programs: shows a window, waits
// for its first paint and saves it as a PNG.

#include <QSize>
#include <string>

class QWidget;

// Shows `janela` (resized to `tamanho` when valid), saves the paint of its
// window to `png` and leaves the event loop. Needs a running QApplication;
// returns the program's exit status (0 when the PNG was written).
int SalvaPrimeiraPintura(QWidget& janela, const std::string& png, QSize tamanho = QSize(1280, 800));
