#pragma once
// Include in one source of a test program whose tests drive widgets: a
// QApplication for the whole run, on the offscreen platform unless CTest
// has already chosen one.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace tezmo::test {

class AmbienteQt : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char nome[] = "test_widgets";
    static char* argv[] = {nome, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline const auto* const registroAmbienteQt = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

}  // namespace tezmo::test
