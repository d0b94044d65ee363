#pragma once
// What the tests of the received documents and folder conversion screens
// share: the monitor's program folder with its configuration database open
// as the running monitor has it, and the real NF-e documents they convert.
#include <gtest/gtest.h>

#include <string>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"

namespace tezmo::test {

// A real NF-e document of another issuer.
inline std::string DocumentoReal(const std::string& nome) {
  return LeArquivo(TEZMO_SOURCE_DIR "/../shared/realdocs/" + nome);
}

class TelaEntradaTeste : public ::testing::Test {
 protected:
  InstalacaoMonitor instalacao;
  PrompterRoteiro prompter;
  ClockFixo relogio;

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao()); }

  void InsereEmpresa(const std::string& server, const std::string& instancia, const std::string& cnpj,
                     const std::string& nome, int codUf, const std::string& pastaEntrada) {
    instalacao.Executa("insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, PATH_ENTRADA)"
                       " values ('" + server + "', '" + instancia + "', '" + cnpj + "', '" + nome + "', " +
                       std::to_string(codUf) + ", '" + pastaEntrada + "')");
  }
};

}  // namespace tezmo::test
