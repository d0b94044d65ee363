// Receipt polling (TPexoEnvio::ExecutaRetorno) against the SEFAZ stand-in:
// a lot accepted asynchronously (a 776 answer, then 103 with nRec) is asked
// for once per step.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

class Retorno : public ::testing::Test {
 protected:
  void SetUp() override { estrada.InsereEmpresa(kCnpjEmpresa); }

  // A row at 2 with a real receipt: the synchronous answer is refused with
  // 776, the asynchronous retry is accepted.
  std::int64_t LoteAceito(int consultasEmProcessamento) {
    estrada.Sefaz().DefineConsultasEmProcessamento(consultasEmProcessamento);
    TRoteiroSefaz roteiro;
    roteiro.CStat = "776";
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    static_cast<void>(estrada.Operacao(sequencia)->ExecutaEnvio());
    EXPECT_EQ(estrada.Situacao(sequencia), 2);
    recibo = estrada.Coluna(sequencia, "RECIBO_ENVIO");
    return sequencia;
  }

  int ChamadasRetorno() {
    int chamadas = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) chamadas += r.RaizMensagem == "consReciNFe";
    return chamadas;
  }

  TEstradaEnvio estrada;
  std::string recibo;
};

// Each step asks once: a lot still in processing (105) leaves the row at 2
// with 105 for its next attempt, nothing answered; the step after the
// processing stores the authorisation.
TEST_F(Retorno, EachStepAsksOnceAndALotInProcessingWaitsAt2) {
  const auto sequencia = LoteAceito(2);
  for (int chamada = 1; chamada <= 2; ++chamada) {
    EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaRetorno().sucesso);
    EXPECT_EQ(ChamadasRetorno(), chamada);
    EXPECT_EQ(estrada.Situacao(sequencia), 2);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "105");
    EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"),
              std::string(kTextoLoteEmProcessamento) + kChave400 + "] - Req: [" + std::to_string(sequencia) +
                  "] - [105-Lote em processamento - Recibo: [" + recibo + "]]");
    EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), recibo);
  }
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaRetorno().sucesso);
  EXPECT_EQ(ChamadasRetorno(), 3);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), recibo);
  const std::string nfeProc = estrada.XmlNota();
  std::string erros;
  EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v4.00.xsd", erros)) << erros;
  EXPECT_EQ(SeparaTagXml(nfeProc, "digVal", false),
            SeparaTagXml(estrada.Coluna(sequencia, "XML_ENVIADO"), "DigestValue", false));
  EXPECT_TRUE(estrada.Linhas().empty());
}

// A lot still in processing once the row has waited its time for the
// receipt: the row goes back to 0 with 9013, for the key's consultation to
// settle it; until then, and after it, nothing is answered.
TEST_F(Retorno, ALotInProcessingPastItsWaitIsSettledByTheKey) {
  const auto sequencia = LoteAceito(10);
  const TDateTime agora = EncodeDate(2026, 12, 15) + EncodeTime(12, 0, 0);
  estrada.Agendador().agora = agora;
  const struct {
    const char* caso;
    int minutos;  // waited since the first attempt
    int situacao;
    const char* codigo;
  } casos[] = {
      {"within its wait", kMinutosEsperaLote - 1, 2, "105"},
      {"past its wait", kMinutosEsperaLote, 0, "9013"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TContextoOperacao pedido = estrada.Pedido(sequencia);
    pedido.aguardaDesde = agora - caso.minutos / (24.0 * 60.0);
    TPexoEnvio operacao(AbreContexto(std::move(pedido), TCertificadoExigido::Sempre), kSemEspera);
    EXPECT_TRUE(operacao.ExecutaRetorno().sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), caso.situacao);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), caso.codigo);
  }
  EXPECT_EQ(ChamadasRetorno(), 2);
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"),
            std::string(kTextoLoteSemResultado) + kChave400 + "] - Req: [" + std::to_string(sequencia) +
                "] - [105-Lote em processamento - Recibo: [" + recibo + "]]");
  EXPECT_FALSE(estrada.Coluna(sequencia, "XML_ENVIADO").empty()) << "the sending pass consults the key first";
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
}

// The receipt's own refusal (a query SEFAZ would not read) says nothing of
// the NF-e, which SEFAZ took in the lot: the row is settled by the key's
// consultation, never refused with the query's code.
TEST_F(Retorno, AReceiptRefusedAsAQueryIsSettledByTheKeysConsultation) {
  const auto sequencia = LoteAceito(0);
  TRoteiroSefaz roteiro;
  roteiro.CStat = "215";
  roteiro.XMotivo = "Rejeição: Falha no schema XML";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, roteiro);
  auto operacao = estrada.Operacao(sequencia);
  static_cast<void>(operacao->ExecutaRetorno());
  EXPECT_EQ(ChamadasRetorno(), 1);
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"),
            std::string(kTextoReciboSemProtocolo) + kChave400 + "] - Req: [" + std::to_string(sequencia) +
                "] - [215-Rejeição: Falha no schema XML - Recibo: [" + recibo + "]]");
  EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), recibo);
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
}

TEST_F(Retorno, AProcessedLotWithARejectedProtocolWritesTheProtocolsCode) {
  const auto sequencia = LoteAceito(0);
  TRoteiroSefaz roteiro;
  roteiro.CStatInterno = "778";
  roteiro.XMotivoInterno = "Rejeição: Informado NCM inexistente";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, roteiro);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaRetorno();
  EXPECT_TRUE(resultado.sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "778");
  EXPECT_NE(estrada.Coluna(sequencia, "XML_RETORNO").find("<protNFe"), std::string::npos);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], "778");
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
}

TEST_F(Retorno, AFailedCallLeavesTheRowAt2For9012AndTheNextTickSucceeds) {
  const auto sequencia = LoteAceito(0);
  for (const TFalhaFake falha : {TFalhaFake::Http500, TFalhaFake::Atraso}) {
    TRoteiroSefaz roteiro;
    roteiro.Falha = falha;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, roteiro);
    auto operacao = estrada.Operacao(sequencia, kTemposCurtos);
    const TResultadoOperacao resultado = operacao->ExecutaRetorno();
    EXPECT_TRUE(resultado.sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), 2);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9012");
    EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS")
                  .rfind(std::string("Erro ao consultar requisição de envio NFe: [") + kChave400 + "] - Req: [" +
                             std::to_string(sequencia) + "] - [",
                         0),
              0u);
    EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), recibo);
  }
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaRetorno().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  EXPECT_TRUE(estrada.Linhas().empty());
}

TEST_F(Retorno, WithoutAReceiptTheKeyIsConsulted) {
  // Authorised at SEFAZ: stored, and printed next.
  TRoteiroSefaz autorizada;
  autorizada.CStat = "100";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, autorizada);
  const auto encontrada = estrada.InsereEnvio(Nfe400(), 2);
  // A row that reached 2 was signed before it was sent.
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set XML_ENVIADO = XML_ORIGINAL");
  EXPECT_TRUE(estrada.Operacao(encontrada)->ExecutaRetorno().sucesso);
  EXPECT_EQ(estrada.Situacao(encontrada), 4);
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
  EXPECT_NE(estrada.XmlNota().find("<NFe"), std::string::npos);

  // Unknown at SEFAZ (217), for now: its lot was taken, so the row waits
  // at 0 with 9013 for the consultation of the next tick, never ended.
  std::string outra = Nfe400();
  outra.replace(outra.find(kChave400), 44, "35241212345678000195550010000012351102030409");
  const auto perdida =
      estrada.InsereEnvio(outra, 2, "4.00", "35241212345678000195550010000012351102030409");
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set XML_ENVIADO = XML_ORIGINAL where SEQUENCIA = :S",
                               {{"S", TValor::Inteiro(perdida)}});
  EXPECT_FALSE(estrada.Executa(&TTipoRequisicao::retorno, perdida).sucesso);
  EXPECT_EQ(estrada.Situacao(perdida), 0);
  EXPECT_EQ(estrada.Coluna(perdida, "CODIGO_STATUS"), "9013");
  EXPECT_NE(estrada.Coluna(perdida, "DESCR_STATUS").find("217-"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(ChamadasRetorno(), 0);
}

TEST_F(Retorno, NoCertificateEndsTheRowIn9011) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 2, "4.00", kChave400, "99888777000166", "351000000000001");
  EXPECT_FALSE(estrada.Executa(&TTipoRequisicao::retorno, sequencia).sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), 3);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9011");
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
}

}  // namespace
