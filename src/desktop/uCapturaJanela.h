#pragma once
// The --screenshot option of the desktop programs: shows a window, waits
// for its first paint and saves it as a PNG.

#include <QSize>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

class QWidget;

// The option as the program's first argument: "PROGRAMA --screenshot TELA
// ARQUIVO.png" gives the status of `captura(TELA, ARQUIVO.png)`; the option
// without exactly those two words writes its usage, with the screens
// `telas`, on `erro` and gives 2. Without the option, nothing.
std::optional<int> TrataOpcaoCaptura(int argc, char* argv[], const std::string& programa, const std::string& telas,
                                     std::ostream& erro,
                                     const std::function<int(const std::string& tela, const std::string& png)>& captura);

// Shows `janela` (resized to `tamanho` when valid), saves the paint of its
// window to `png` and leaves the event loop. Needs a running QApplication;
// returns the program's exit status (0 when the PNG was written).
int SalvaPrimeiraPintura(QWidget& janela, const std::string& png, QSize tamanho = QSize(1280, 800));
