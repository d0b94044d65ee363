#pragma once
// The Qt application the DANFE needs, on the offscreen platform as the
// server runs it; none is made when the process already has one.

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace tezmo::test {

inline std::unique_ptr<QGuiApplication> AplicacaoOffscreen() {
  if (QCoreApplication::instance()) return nullptr;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char nome[] = "teste_servidor";
  static char* argv[] = {nome, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace tezmo::test
