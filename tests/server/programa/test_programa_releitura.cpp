// The running server program and the companies registered after it
// started: a company's first request is served without a restart, and a
// reload (SIGHUP, what "systemctl reload" sends) reads the parameters and
// the companies again and goes on serving.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

using namespace tezmo::test;

namespace {

constexpr const char* kCnpjBeta = "11222333000181";

class ProgramaReleitura : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    // The NF-e's company is not registered yet; Beta is, so the service
    // starts.
    ops.Instalacao().Executa("delete from QZEV_EMPRESAS");
    const CertificadoTeste beta = ops.Estrada().Autoridade().EmiteEmpresa("EMPRESA BETA", kCnpjBeta);
    ops.Instalacao().InsereEmpresa(kCnpjBeta, "1", "1", "Beta", 35, beta.pfx, beta.senha, 2);
    pid_ = IniciaPrograma(ops.Instalacao());
    ASSERT_TRUE(AguardaEstado([&] { return Saida().find("Verificando requisição") != std::string::npos; }))
        << Saida();
  }
  void TearDown() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string Saida() { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); }
  // The NF-e of the fixtures served to its one line, cStat 100.
  void ServeANfe() {
    const std::int64_t sequencia = ops.Estrada().InsereEnvio(Nfe400(), 0, "4.00", kChave400, kCnpjEmpresa);
    ASSERT_TRUE(AguardaEstado([&] {
      return ops.Estrada().Linhas().size() == 1 && ops.Estrada().Coluna(sequencia, "SITUACAO") == "9";
    })) << Saida();
    const auto campos = Campos(ops.Estrada().Linhas().front());
    ASSERT_GT(campos.size(), 7u);
    EXPECT_EQ(campos[7], "100") << ops.Estrada().Linhas().front();
  }
  void Para() {
    kill(pid_, SIGTERM);
    const int status = AguardaFimPrograma(pid_);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Saida();
  }

  TOperacoesSefaz ops;
  pid_t pid_ = -1;
};

TEST_F(ProgramaReleitura, ACompanyRegisteredWhileTheServerRunsHasItsFirstRequestServed) {
  ops.Estrada().InsereEmpresa(kCnpjEmpresa, false);
  ServeANfe();
  EXPECT_NE(Saida().find(std::string("Empresa sem certificado carregado: [") + kCnpjEmpresa + "@1@1]"),
            std::string::npos)
      << Saida();
  Para();
}

TEST_F(ProgramaReleitura, ASighupReadsTheCompaniesAgainAndTheServerGoesOn) {
  ops.Estrada().InsereEmpresa(kCnpjEmpresa, false);
  kill(pid_, SIGHUP);
  ASSERT_TRUE(AguardaEstado([&] {
    return Saida().find("Parâmetros e empresas lidos de novo (SIGHUP) - Serviço ativado") != std::string::npos;
  })) << Saida();
  EXPECT_NE(Saida().find("Empresa: Empresa Teste - Certificado carregado"), std::string::npos) << Saida();
  ServeANfe();
  // Loaded by the reload: the row found its certificate at once.
  EXPECT_EQ(Saida().find("Empresa sem certificado carregado"), std::string::npos) << Saida();
  Para();
}

}  // namespace
