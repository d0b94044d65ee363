// What the running server reads again: on a reload (SIGHUP) the
// parameters, the companies and their certificates, as a deactivation and
// an activation do, once no pass serves a row; and the companies, once per
// row, before a row whose company has no certificate loaded is refused
// (9011).

#include <gtest/gtest.h>

#include <string>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

constexpr const char* kCnpjBeta = "11222333000181";

class Releitura : public ::testing::Test, protected TServidorNaEstrada<> {
 protected:
  // A company registered on the configuration screens while the server
  // runs: its row and its certificate, straight into the table.
  void InsereBeta() {
    const CertificadoTeste beta = estrada.Autoridade().EmiteEmpresa("EMPRESA BETA", kCnpjBeta);
    estrada.Instalacao().InsereEmpresa(kCnpjBeta, "1", "1", "Beta", 35, beta.pfx, beta.senha, 2);
  }
  void Ativa() {
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
    saida.eventos.clear();
  }
};

TEST_F(Releitura, AReloadWaitsForThePassThenReadsTheParametersAndCompaniesAgain) {
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  Ativa();
  ASSERT_EQ(Certificados().size(), 1u);
  InsereBeta();
  estrada.Instalacao().Executa("update QZEV_PARAMETROS set VAL_INTERVALO_VERIFICACAO = 12");

  // Asked while a pass serves a row (its event log pumps the loop): the
  // row is not ended, nothing is read yet.
  ProcessandoVerificacao = true;
  menu.PedeReleitura();
  Teste(menu.tmrReleitura()).Dispara();
  EXPECT_EQ(saida.Conta("Parando serviço"), 0);
  EXPECT_EQ(Certificados().size(), 1u);
  EXPECT_TRUE(menu.tmrReleitura().Enabled());

  ProcessandoVerificacao = false;
  Teste(menu.tmrReleitura()).Dispara();
  EXPECT_EQ(saida.Conta("Parando serviço"), 1);
  EXPECT_EQ(saida.Conta("Parâmetros e empresas lidos de novo (SIGHUP) - Serviço ativado"), 1)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Certificados().size(), 2u);
  EXPECT_EQ(menu.Principal().tmProcessaRequisicao().Interval(), 12000);
  EXPECT_TRUE(menu.DesativarVisivel());
  EXPECT_FALSE(menu.tmrReleitura().Enabled());
}

TEST_F(Releitura, AServiceStoppedByHandOnlyReadsTheParameters) {
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  Ativa();
  menu.btnDesativarClick();
  InsereBeta();
  estrada.Instalacao().Executa("update QZEV_PARAMETROS set VAL_INTERVALO_VERIFICACAO = 12");
  menu.PedeReleitura();
  Teste(menu.tmrReleitura()).Dispara();
  EXPECT_EQ(saida.Conta("Parâmetros e empresas lidos de novo (SIGHUP) - Serviço parado"), 1);
  EXPECT_EQ(menu.Principal().tmProcessaRequisicao().Interval(), 12000);
  EXPECT_EQ(Certificados().size(), 1u);
  EXPECT_TRUE(menu.AtivarVisivel());
}

// The NF-e's company is registered after the activation: its row is served
// (authorised, one line 100), the companies read once for it. A row of a
// company that has no certificate at all is still refused with 9011, after
// one reading of its own.
TEST_F(Releitura, ARowOfACompanyRegisteredAfterTheActivationIsServed) {
  InsereBeta();
  Ativa();
  ASSERT_EQ(Certificados().size(), 1u);
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  const std::int64_t sequencia = estrada.InsereEnvio(Nfe400(), 0);
  const auto aplicacao = AplicacaoOffscreen();
  menu.Principal().tmProcessaRequisicaoTimer();

  EXPECT_EQ(estrada.Situacao(sequencia), 9) << estrada.Coluna(sequencia, "DESCR_STATUS");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], "100") << linhas[0];
  EXPECT_EQ(saida.Conta(std::string("Empresa sem certificado carregado: [") + kCnpjEmpresa + "@1@1]"), 1)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Certificados().size(), 2u);
}

TEST_F(Releitura, ARowOfACompanyWithoutCertificateIsRefusedAfterOneReading) {
  InsereBeta();
  Ativa();
  const std::int64_t sequencia = estrada.InsereEnvio(Nfe400(), 0);  // a company not registered
  menu.Principal().tmProcessaRequisicaoTimer();

  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), std::to_string(Numero(TCodigoPexo::cpSemCertificado)));
  EXPECT_EQ(saida.Conta("Empresa sem certificado carregado: ["), 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Certificados().size(), 1u);
}

}  // namespace
