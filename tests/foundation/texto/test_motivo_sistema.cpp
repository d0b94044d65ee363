// The system's reason for a refused write names the unit's setting only
// where systemd runs the program and the refusal is one its confinement
// makes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/texto/uMotivoSistema.h"

namespace {

// The variables systemd sets, as they stand around one case.
class AmbienteSystemd {
 public:
  explicit AmbienteSystemd(const char* variavel) {
    for (const char* nome : kNomes) {
      if (const char* valor = getenv(nome)) salvos_.emplace_back(nome, valor);
      unsetenv(nome);
    }
    if (variavel) setenv(variavel, "1", 1);
  }
  ~AmbienteSystemd() {
    for (const char* nome : kNomes) unsetenv(nome);
    for (const auto& [nome, valor] : salvos_) setenv(nome.c_str(), valor.c_str(), 1);
  }

 private:
  static constexpr const char* kNomes[] = {"INVOCATION_ID", "JOURNAL_STREAM"};
  std::vector<std::pair<std::string, std::string>> salvos_;
};

TEST(MotivoSistema, NamesReadWritePathsOnlyForARefusalUnderSystemd) {
  const struct {
    int erro;
    const char* variavel;  // set for the case; none: not under systemd
    bool nomeiaUnidade;
  } casos[] = {
      {EROFS, "INVOCATION_ID", true}, {EACCES, "INVOCATION_ID", true}, {EROFS, "JOURNAL_STREAM", true},
      {EROFS, nullptr, false},        {EACCES, nullptr, false},        {ENOSPC, "INVOCATION_ID", false},
  };
  for (const auto& caso : casos) {
    AmbienteSystemd ambiente(caso.variavel);
    const std::string motivo = MotivoDoSistema(caso.erro);
    SCOPED_TRACE(motivo);
    EXPECT_EQ(motivo.rfind(std::strerror(caso.erro), 0), 0u);
    EXPECT_EQ(motivo.find("ReadWritePaths=") != std::string::npos, caso.nomeiaUnidade);
  }
}

}  // namespace
