// The emission road through the server's own pipeline and catalogue: the
// server activates with "/AUTO" (certificates from QZEV_EMPRESAS) and one
// tick sends the work row to the SEFAZ stand-in, draws and stores the DANFE,
// answers the ERP and mails XML and PDF to a real SMTP server.

#include <gtest/gtest.h>

#include <cstdint>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlExterno.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

// The parses of one emission, from the request to the mail: each step reads
// each text it needs once. Sending: the request's NF-e (its model, and to
// sign it), the signed NF-e (for its schema and for what the protocol must
// name of it), each answer (its envelope, its document: two calls) and its
// protocol for the nfeProc; printing, finalisation and mail: the stored
// nfeProc, once each. The messages sent are the system's own and go unread.
constexpr std::uint64_t kLeiturasPorEmissao = 11;

TEST(EnvioPipeline, AnEmissionRowEndsAt9AnsweredStoredAndMailed) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  tezmo::fakes::FakeSmtp smtp({});
  estrada.Instalacao().Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())}});
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 0);

  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, agendador, ambiente);
  menu.FormShow({"/AUTO"});
  ASSERT_EQ(Certificados().size(), 1u);

  const auto aplicacao = AplicacaoOffscreen();
  // The tick runs on the program's clock, fixed here, and its waits are
  // the program's too: recorded, not slept.
  agendador.agora = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
  const std::uint64_t antes = LeiturasXmlExterno();
  menu.Principal().tmProcessaRequisicaoTimer();
  EXPECT_LE(LeiturasXmlExterno() - antes, kLeiturasPorEmissao);

  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], "100");
  // 7 s before authorising, 1 s before the mail.
  EXPECT_EQ(agendador.esperas, (std::vector<int>{7000, 1000}));
  EXPECT_EQ(estrada.Instalacao().Valor("select DATA_EMISSAO from qzevnotas"), "15/12/2026 10:30:00");
  const auto mensagens = smtp.Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Para, std::vector<std::string>{kEmailDestinatario});
  ASSERT_EQ(mensagens[0].Anexos.size(), 2u);
  EXPECT_EQ(mensagens[0].Anexos[0].Conteudo, estrada.XmlNota());
  EXPECT_EQ(mensagens[0].Anexos[1].Conteudo.rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(saida.Contem(std::string("Finalizando Nfe: [") + kChave400 + "]"));
}

}  // namespace

namespace {

TEST(EnvioPipeline, AnNfeTheRoadCannotServeIsAnsweredAsARefusalInTheSameTick) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  std::string xml = Nfe400();
  xml.replace(xml.find("<cUF>35</cUF>"), 13, "<cUF>SP</cUF>");
  const auto sequencia = estrada.InsereEnvio(xml, 0);

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9008");
  EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find("UF (cUF) ou ambiente (tpAmb) inválido na NF-e: [SP]"),
            std::string::npos)
      << estrada.Coluna(sequencia, "DESCR_STATUS");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(Campos(linhas[0])[8].find("inválido na NF-e"), std::string::npos);
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
}

}  // namespace
