#include "ContextoTeste.h"

#include <gtest/gtest.h>

#include <memory>

namespace tezmo::test {
namespace {

// Starts before the test's fixture is made and ends after it is gone.
class ContextoPorTeste : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { contexto_ = std::make_unique<ContextoTeste>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { contexto_.reset(); }

 private:
  std::unique_ptr<ContextoTeste> contexto_;
};

[[maybe_unused]] const bool registrado = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ContextoPorTeste);
  return true;
}();

}  // namespace
}  // namespace tezmo::test
