/*
 * Lets a desktop program run just long enough to save one window as a PNG, and recognises the
 * command-line option that asks for it. The result is an exit status: 0 saved, 1 not saved, 2
 * wrong usage.
 */
#include "desktop/uCapturaJanela.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <iostream>

int SalvaPrimeiraPintura(QWidget& janela, const std::string& png, QSize tamanho) {
  if (tamanho.isValid()) janela.resize(tamanho);
  janela.show();
  bool salvou = false;
  // The zero timer fires only once exec below is running; exec returns after quit, so the locals
  // captured by reference are still alive.
  QTimer::singleShot(0, &janela, [&] {
    salvou = janela.window()->grab().save(QString::fromStdString(png), "PNG");
    QApplication::quit();
  });
  QApplication::exec();
  if (!salvou) std::cerr << "não foi possível gravar " << png << "\n";
  return salvou ? 0 : 1;
}

std::optional<int> TrataOpcaoCaptura(int argc, char* argv[], const std::string& programa, const std::string& telas,
                                     std::ostream& erro,
                                     const std::function<int(const std::string& tela, const std::string& png)>& captura) {
  if (argc < 2 || std::strcmp(argv[1], "--screenshot") != 0) return std::nullopt;
  // Program name, option, screen and file make four; "--screenshot TELA" alone gives 3 and the
  // usage text.
  if (argc != 4) {
    erro << "uso: " << programa << " --screenshot TELA ARQUIVO.png (telas: " << telas << ")\n";
    return 2;
  }
  return captura(argv[2], argv[3]);
}
