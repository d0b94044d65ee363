// A company certificate near its end or past it, under the test's clock:
// from 30 days before its end it is said at start-up, at a reload and once
// a day; an expired one is said at start-up and not loaded, and its
// company's requests wait in the inbox instead of each failing at SEFAZ.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EstradaEnvioTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

constexpr const char* kCnpjBeta = "11222333000181";
constexpr const char* kCnpjGama = "22333444000172";
constexpr const char* kVence = "Server/Instância: [1/1]  - Empresa: Beta - Certificado vence em ";
constexpr const char* kVencido = "Server/Instância: [1/1]  - Empresa: Gama - Certificado vencido em ";

class ValidadeCertificado : public ::testing::Test, protected TServidorNaEstrada<> {
 protected:
  void SetUp() override { agendador.agora = Now(); }
  // A company whose certificate ends `diasFim` days from now.
  TDateTime InsereEmpresa(const std::string& cnpj, const std::string& nome, int diasInicio, int diasFim) {
    OpcoesCertificado opcoes;
    opcoes.nome = "EMPRESA " + nome + ":" + cnpj;
    opcoes.diasInicio = diasInicio;
    opcoes.diasFim = diasFim;
    const CertificadoTeste certificado = estrada.Autoridade().Emite(opcoes);
    estrada.Instalacao().InsereEmpresa(cnpj, "1", "1", nome, 35, certificado.pfx, certificado.senha, 2);
    return Certificado(certificado.pfx, certificado.senha).valor->ValidToDate();
  }
  std::string Log() { return estrada.Instalacao().LogDoDia(); }

};

TEST_F(ValidadeCertificado, TwentyDaysLeftAreSaidAtStartAtAReloadAndOnceADay) {
  const TDateTime fim = InsereEmpresa(kCnpjBeta, "Beta", -300, 20);
  // The clock exactly 20 days before the end: the certificate's end is cut
  // to the second, so "now" a fraction later would read 19 days.
  agendador.agora = fim - 20;
  const std::string aviso = kVence + FormatDateTime("dd/mm/yyyy hh:nn", fim) + " (20 dia(s)) - CNPJ: " + kCnpjBeta +
                            " - carregue o novo certificado no TezmoNFeConfig";
  menu.FormShow({"/AUTO"});
  ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
  EXPECT_EQ(saida.Conta(aviso), 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_NE(Log().find(aviso), std::string::npos);
  EXPECT_EQ(Certificados().size(), 1u) << "a certificate near its end still serves";

  // The same day the backup timer's ticks say nothing more; the next day once.
  for (int tique = 0; tique < 3; ++tique) Teste(menu.tmrBackup()).Dispara();
  EXPECT_EQ(saida.Conta(kVence), 1);
  agendador.agora += 1;
  for (int tique = 0; tique < 3; ++tique) Teste(menu.tmrBackup()).Dispara();
  EXPECT_EQ(saida.Conta(kVence), 2);
  EXPECT_EQ(saida.Conta(kVence + FormatDateTime("dd/mm/yyyy hh:nn", fim) + " (19 dia(s))"), 1)
      << ::testing::PrintToString(saida.Mensagens());

  // A reload says it again.
  menu.PedeReleitura();
  Teste(menu.tmrReleitura()).Dispara();
  EXPECT_EQ(saida.Conta(kVence), 3);

  // Past its end, the daily look says so and unloads it.
  agendador.agora = fim + 1;
  Teste(menu.tmrBackup()).Dispara();
  EXPECT_EQ(saida.Conta("Server/Instância: [1/1]  - Empresa: Beta - Certificado vencido em " +
                        FormatDateTime("dd/mm/yyyy", fim) +
                        ": as requisições da empresa aguardam um certificado válido"),
            1)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Certificados().size(), 0u);
}

TEST_F(ValidadeCertificado, AnExpiredCertificateIsSaidAtStartAndItsCompanysRequestsWait) {
  InsereEmpresa(kCnpjBeta, "Beta", -300, 200);
  const TDateTime fim = InsereEmpresa(kCnpjGama, "Gama", -400, -2);
  const std::int64_t entrada =
      estrada.Instalacao().InsereEntrada("0000;4.00;CONSULTA\r\n", std::string(kCnpjGama) + "@1@1");
  const int status = estrada.Instalacao().StatusEntrada(entrada);
  menu.FormShow({"/AUTO"});
  ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
  const std::string vencido = kVencido + FormatDateTime("dd/mm/yyyy", fim) +
                              ": as requisições da empresa aguardam um certificado válido - carregue-o no"
                              " TezmoNFeConfig e recarregue o servidor - CNPJ: " + kCnpjGama;
  EXPECT_EQ(saida.Conta(vencido), 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_NE(Log().find(vencido), std::string::npos);
  EXPECT_EQ(saida.Conta("Requisições aguardando certificado - Empresa: " + std::string(kCnpjGama) +
                        "@1@1 (Gama): 1 requisição(ões) - ID_ENVIO: " + std::to_string(entrada)),
            1)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Certificados().size(), 1u);

  // Ticks leave its inbox row as it is: no work row, no refusal.
  for (int tique = 0; tique < 3; ++tique) menu.Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(estrada.Instalacao().StatusEntrada(entrada), status);
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO"), "0");
}

TEST_F(ValidadeCertificado, OnlyAnExpiredCertificateStartsNothingAndSaysWhy) {
  const TDateTime fim = InsereEmpresa(kCnpjGama, "Gama", -400, -2);
  menu.FormShow({"/AUTO"});
  EXPECT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::certificados);
  EXPECT_EQ(saida.Conta("Nenhum certificado carregado. Empresas sem certificado: CNPJ " + std::string(kCnpjGama) +
                        " (Gama): certificado vencido em " + FormatDateTime("dd/mm/yyyy", fim)),
            1)
      << ::testing::PrintToString(saida.Mensagens());
}

}  // namespace
