// Every DANFE test runs on the offscreen platform, as the server does, with a
// QApplication (a QGuiApplication that also allows the preview's widgets).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace {

class AmbienteQt : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char nome[] = "test_danfe";
    static char* argv[] = {nome, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const registrado = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

}  // namespace
