// Layout 3.10 on the emission road: the services with the nfeCabecMsg
// header (cUF before versaoDados), against the SEFAZ stand-in; and a TXT
// request of layout 3.10 from the inbox to the answer to the ERP.

#include <gtest/gtest.h>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRequisicaoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

// Checks that the 3.10 services are called with their own suffixes and header values, first by
// running the operation's steps directly on an inserted row, then by one timer tick of the whole
// server. SetUp selects the 3.10 addresses after inserting the company and before any operation is
// built. The steps share nothing but the database row: ExecutaEnvio leaves it at 4, or at 2 with a
// receipt, and ExecutaRetorno takes it from 2 onwards. The tick goes further and leaves an
// authorised row at 9, once the ERP has its answer.
class Envio310 : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpj310);
    estrada.ConfiguraEnderecos("3.10");
  }

  // Returns a pointer into the member list, which every call fills again, so a pointer from an
  // earlier call must not be used afterwards. Callers finish checking one request before asking
  // for the next, and test for null when none matches.
  const TRequisicaoSefaz* Primeira(const std::string& raiz) {
    requisicoes = estrada.Sefaz().Requisicoes();
    for (const auto& r : requisicoes)
      if (r.RaizMensagem == raiz) return &r;
    return nullptr;
  }

  TEstradaEnvio estrada;
  std::vector<TRequisicaoSefaz> requisicoes;
};

TEST_F(Envio310, AuthorisationSendsTheHeaderAndStoresAValidNfeProc) {
  const auto sequencia = estrada.InsereEnvio(Nfe310(), 1, "3.10", kChave310, kCnpj310);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  ASSERT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty())
      << ::testing::PrintToString(estrada.Sefaz().Violacoes());

  const TRequisicaoSefaz* consulta = Primeira("consSitNFe");
  ASSERT_NE(consulta, nullptr);
  EXPECT_EQ(consulta->Sufixo, "NfeConsulta2");
  EXPECT_TRUE(consulta->TemCabecalho);
  EXPECT_EQ(consulta->cUF, "35");
  EXPECT_EQ(consulta->versaoDados, "3.10");
  const TRequisicaoSefaz* autorizacao = Primeira("enviNFe");
  ASSERT_NE(autorizacao, nullptr);
  EXPECT_EQ(autorizacao->Sufixo, "NfeAutorizacao");
  EXPECT_EQ(autorizacao->Ambiente, "pro");  // the NF-e's own tpAmb 1
  EXPECT_TRUE(autorizacao->TemcUF);
  EXPECT_EQ(autorizacao->cUF, "35");
  EXPECT_EQ(autorizacao->versaoDados, "3.10");

  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  const std::string nfeProc = estrada.XmlNota(kCnpj310);
  std::string erros;
  EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v3.10.xsd", erros)) << erros;
  EXPECT_NE(nfeProc.find("<nfeProc versao=\"3.10\""), std::string::npos);
  // Equal digests show that the stored protocol belongs to the document that was signed and sent.
  EXPECT_EQ(SeparaTagXml(nfeProc, "digVal", false),
            SeparaTagXml(estrada.Coluna(sequencia, "XML_ENVIADO"), "DigestValue", false));
}

TEST_F(Envio310, ReceiptPollingSendsTheHeaderOnEveryCall) {
  // The first receipt query is answered as still in processing, the second with the result.
  estrada.Sefaz().DefineConsultasEmProcessamento(1);
  TRoteiroSefaz roteiro;
  // A 776 to the synchronous request makes the step send again asynchronously, which is how this
  // case obtains a receipt to poll.
  roteiro.CStat = "776";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
  const auto sequencia = estrada.InsereEnvio(Nfe310(), 1, "3.10", kChave310, kCnpj310);
  // The result is dropped because the situation asserted next is the real precondition: without 2
  // there is no receipt to query.
  static_cast<void>(estrada.Operacao(sequencia)->ExecutaEnvio());
  ASSERT_EQ(estrada.Situacao(sequencia), 2);

  // The lot in processing, then processed: one call per step.
  for (const int situacao : {2, 4}) {
    // A new operation is built for each query, so everything it needs has to come from the stored
    // row. The first query leaves the row at 2, the second moves it to 4.
    EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaRetorno().sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), situacao);
  }
  int chamadas = 0;
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    if (r.RaizMensagem != "consReciNFe") continue;
    ++chamadas;
    EXPECT_EQ(r.Sufixo, "NfeRetAutorizacao");
    EXPECT_EQ(r.cUF, "35");
    EXPECT_EQ(r.versaoDados, "3.10");
  }
  // Counting matters, since the loop above would also pass with no receipt query at all.
  EXPECT_EQ(chamadas, 2);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty())
      << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// The server's own pipeline: one tick takes the inbox row, builds the NF-e
// 3.10, signs it and has it authorised through the 3.10 header form, stores
// the nfeProc and its DANFE and answers the ERP.
TEST(Estrada310, ATxtRequestRunsFromTheInboxToAuthorisedAndAnswered) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpj310, false);
  estrada.ConfiguraEnderecos("3.10");
  // The key the server must compute from the TXT: state 35, year and month 2612, the issuer's
  // 14-digit CNPJ, model 55, series 001, number 000003101, emission type 1, code 00003101 and
  // check digit 6, 44 digits in all.
  const std::string chave = "35261211222333000181550010000031011000031016";
  const std::string requisicao = LeArquivo(PastaFontes() + "/tests/fixtures/txt310/venda-st.txt");
  const std::int64_t entrada =
      estrada.Instalacao().InsereEntrada(requisicao.c_str(), std::string(kCnpj310) + "@1@1");

  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, agendador, ambiente);
  menu.FormShow({"/AUTO"});
  // Kept in a local so that the offscreen application stays alive through the tick, which also
  // produces the DANFE.
  const auto aplicacao = AplicacaoOffscreen();
  // The handler is called directly, once and without waiting for a timer; everything checked below
  // must come from this single call.
  menu.Principal().tmProcessaRequisicaoTimer();

  EXPECT_EQ(estrada.Instalacao().StatusEntrada(entrada), 7);
  // The server created the work row itself, so its sequence has to be looked up. The ASSERT that
  // follows also keeps std::stoll from throwing on an empty text.
  const std::string sequencia =
      estrada.Instalacao().Valor("select SEQUENCIA from QZEV_REQANDAMENTO");
  ASSERT_FALSE(sequencia.empty());
  EXPECT_EQ(estrada.Coluna(std::stoll(sequencia), "VERSAO"), "3.10");
  EXPECT_EQ(estrada.Coluna(std::stoll(sequencia), "CHAVE_NFE"), chave);
  // An authorised note ends at 9 here, not at 4, because the tick also answered the ERP. Situation
  // 9 alone therefore does not mean refusal.
  EXPECT_EQ(estrada.Situacao(std::stoll(sequencia)), 9);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty())
      << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  // Without this flag the loop would pass even if no authorisation had been sent.
  bool autorizacao = false;
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    if (r.RaizMensagem != "enviNFe") continue;
    autorizacao = true;
    EXPECT_EQ(r.Sufixo, "NfeAutorizacao");
    EXPECT_TRUE(r.TemCabecalho);
    EXPECT_EQ(r.cUF, "35");
    EXPECT_EQ(r.versaoDados, "3.10");
  }
  EXPECT_TRUE(autorizacao);

  const std::string nfeProc = estrada.XmlNota(kCnpj310);
  std::string erros;
  EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v3.10.xsd", erros)) << erros << nfeProc;
  const std::string danfe =
      estrada.Instalacao().Valor("select danfe_nfe from qzevnotas where ID_EMPRESA = :EMPRESA",
                                 {{"EMPRESA", TValor::Texto(FormataEmissor(kCnpj310, "1", "1"))}});
  ASSERT_EQ(danfe.rfind("%PDF-", 0), 0u);
  PastaTemporaria pasta;
  GravaArquivo(pasta / "danfe.pdf", danfe);
  std::string texto;
  // The error output is joined to the text, so a failing pdftotext shows its message in the
  // assertions below.
  Executa("pdftotext -layout '" + (pasta / "danfe.pdf") + "' - 2>&1", &texto);
  EXPECT_NE(texto.find("PARAFUSO SEXTAVADO ACO 10MM"), std::string::npos) << texto;
  // The DANFE prints the key in eleven groups of four digits with dots between them, so the plain
  // key would not be found.
  EXPECT_NE(texto.find("3526.1211.2223.3300.0181.5500.1000.0031.0110.0003.1016"), std::string::npos)
      << texto;
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  // Index 7 is the status code, the same place where a refused note carries its rejection code.
  EXPECT_EQ(Campos(linhas[0])[7], "100");
  EXPECT_NE(linhas[0].find(chave), std::string::npos);
}

}  // namespace
