#include "desktop/uCapturaJanela.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <iostream>

int SalvaPrimeiraPintura(QWidget& janela, const std::string& png, QSize tamanho) {
  if (tamanho.isValid()) janela.resize(tamanho);
  janela.show();
  bool salvou = false;
  QTimer::singleShot(0, &janela, [&] {
    salvou = janela.window()->grab().save(QString::fromStdString(png), "PNG");
    QApplication::quit();
  });
  QApplication::exec();
  if (!salvou) std::cerr << "não foi possível gravar " << png << "\n";
  return salvou ? 0 : 1;
}
