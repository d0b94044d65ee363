// Every DANFE test runs with a QGuiApplication on the offscreen platform, as
// the server does.
#include <gtest/gtest.h>

#include <QGuiApplication>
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
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};

const auto* const registrado = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

}  // namespace
