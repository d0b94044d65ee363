// The sending step of an emission (TPexoEnvio::ExecutaEnvio) against the
// SEFAZ stand-in over real TLS with the company's test certificate, on a
// real SQLite configuration database: every case ends with the work row,
// qzevnotas and qzevsaida checked.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/envio/uNfeCarregada.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRequisicaoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

class Envio : public ::testing::Test {
 protected:
  void SetUp() override { estrada.InsereEmpresa(kCnpjEmpresa); }

  // The requests of one service group, in order.
  std::vector<TRequisicaoSefaz> Requisicoes(const std::string& raiz) {
    std::vector<TRequisicaoSefaz> r;
    // The root element of the message is what tells the services apart: consSitNFe is the
    // consultation of a key, enviNFe the authorisation. The matches are copied out, so a caller
    // may keep them while more requests arrive.
    for (const auto& requisicao : estrada.Sefaz().Requisicoes())
      if (requisicao.RaizMensagem == raiz) r.push_back(requisicao);
    return r;
  }

  // GoogleTest builds a new fixture for each TEST_F, so every case has its own instance. Within
  // one case rows and recorded requests add up, which matters to the cases that send more than
  // once.
  TEstradaEnvio estrada;
};

TEST_F(Envio, SynchronousAuthorisationStoresTheNfeProcAndMovesTheRowTo4) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  ASSERT_TRUE(resultado.sucesso) << resultado.cStat.Texto() << " " << resultado.xMotivo;

  // The stand-in saw a consultation, then one authorisation; the envelope,
  // the schema of enviNFe and the signature all passed its checks, and the
  // company's certificate came over TLS.
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  const auto consultas = Requisicoes("consSitNFe");
  const auto autorizacoes = Requisicoes("enviNFe");
  // ASSERT rather than EXPECT, because the checks below index element 0 and an empty list would be
  // read out of bounds.
  ASSERT_EQ(consultas.size(), 1u);
  ASSERT_EQ(autorizacoes.size(), 1u);
  EXPECT_EQ(autorizacoes[0].Ambiente, "hom");
  EXPECT_EQ(autorizacoes[0].Conjunto, "aut");
  EXPECT_FALSE(autorizacoes[0].TemCabecalho);
  // Lot number 1 is the first one drawn, and indSinc 1 asks for the protocol in the same answer.
  // Searching for both tags as one string also fixes their order and the absence of white space
  // between them.
  EXPECT_NE(autorizacoes[0].Mensagem.find("<idLote>1</idLote><indSinc>1</indSinc>"), std::string::npos);
  // The expected fingerprint is that of the first certificate loaded, so this check relies on the
  // issuer's being first in that map.
  EXPECT_EQ(autorizacoes[0].ImpressaoCertificado,
            tezmo::fakes::FakeSefaz::ImpressaoDigital(Certificados().begin()->second->CertificadoPem()));

  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"), "Autorizado o uso da NF-e");
  EXPECT_NE(estrada.Coluna(sequencia, "XML_RETORNO").find("<protNFe"), std::string::npos);
  const std::string assinado = estrada.Coluna(sequencia, "XML_ENVIADO");
  EXPECT_NE(assinado.find("<Signature"), std::string::npos);

  const std::string nfeProc = estrada.XmlNota();
  std::string erros;
  EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v4.00.xsd", erros)) << erros;
  // Position 0, not merely found: nothing, not even a blank, may come before the XML declaration.
  EXPECT_EQ(nfeProc.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\""), 0u);
  // The digest SEFAZ returns in the protocol must be the one in the signature, which ties this
  // protocol to this exact document.
  EXPECT_EQ(SeparaTagXml(nfeProc, "digVal", false), SeparaTagXml(assinado, "DigestValue", false));
  // The signed NFe has to go into the nfeProc as it was sent, since a change in the signed content
  // would invalidate the signature.
  EXPECT_EQ(SeparaTagXml(nfeProc, "NFe", true), SeparaTagXml(assinado, "NFe", true));
  EXPECT_EQ(estrada.Instalacao().Valor("select ID_NFCAPA from qzevnotas"), "10203040");
  EXPECT_EQ(estrada.Instalacao().Valor("select NRO_DOCUMENTO from qzevnotas"), "1234");
  // Authorised documents are answered to the ERP by the finalisation.
  EXPECT_TRUE(estrada.Linhas().empty());
}

TEST_F(Envio, ARejectedProtocolWritesTheRefusalLineWithTheProtocolsCode) {
  TRoteiroSefaz roteiro;
  // Only the protocol inside the answer is given a refusal code. This 539 is what must reach
  // CODIGO_STATUS and the ERP line, not the code of the lot around it.
  roteiro.CStatInterno = "539";
  // The reason carries a semicolon and a CR LF on purpose: one separates fields in the ERP line,
  // the other would split it in two.
  roteiro.XMotivoInterno = "Rejeição: Duplicidade de NF-e; com diferença na Chave\r\nde Acesso";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  // A refusal still counts as success of the step: SEFAZ gave a definite answer and it was
  // recorded. A caller must read the situation, not sucesso, to know whether the note was
  // authorised.
  EXPECT_TRUE(resultado.sucesso);

  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "539");
  EXPECT_NE(estrada.Coluna(sequencia, "XML_RETORNO").find("<protNFe"), std::string::npos);
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  // The semicolon of the reason has become a comma, and CR and LF one blank each, hence the two
  // blanks before "de Acesso".
  EXPECT_EQ(linhas[0], std::string(";2;TezmoNFe 4.22;") + kChave400 +
                           ";;;;539;Rejeição: Duplicidade de NF-e, com diferença na Chave  de Acesso;1;;");
  // Eleven separators make twelve fields, the empty ones included. A semicolon left in the reason
  // would make thirteen and shift what follows it.
  EXPECT_EQ(Campos(linhas[0]).size(), 12u);
  EXPECT_EQ(estrada.Instalacao().Valor("select ID_EMPRESA from qzevsaida"), std::string(kCnpjEmpresa) + "@1@1");
  EXPECT_EQ(estrada.Instalacao().Valor("select KIND || '/' || STATUS from qzevsaida"), "0/0");
}

TEST_F(Envio, A776IsRetriedExactlyOnceAsynchronouslyWithANewLot) {
  TRoteiroSefaz roteiro;
  roteiro.CStat = "776";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  EXPECT_TRUE(resultado.sucesso);

  const auto autorizacoes = Requisicoes("enviNFe");
  ASSERT_EQ(autorizacoes.size(), 2u);
  EXPECT_NE(autorizacoes[0].Mensagem.find("<idLote>1</idLote><indSinc>1</indSinc>"), std::string::npos);
  // The retry draws a new lot number and turns indSinc to 0, so its answer brings a receipt
  // instead of a protocol.
  EXPECT_NE(autorizacoes[1].Mensagem.find("<idLote>2</idLote><indSinc>0</indSinc>"), std::string::npos);
  EXPECT_EQ(estrada.Situacao(sequencia), 2);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "103");
  EXPECT_FALSE(estrada.Coluna(sequencia, "RECIBO_ENVIO").empty());
  // The receipt kept must be the one of the second answer, as the later return step depends on it
  // to fetch the result.
  EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), SeparaTagXml(autorizacoes[1].Resposta, "nRec", false));
  EXPECT_TRUE(estrada.Linhas().empty());
  // The table holds the last number used, not the next one: two lots were sent, so it reads 2.
  EXPECT_EQ(estrada.Instalacao().Valor("select SEQUENCIA from QZEV_SEQLOTE"), "2");
}

// SEFAZ holds this very NF-e authorised (an earlier request of it, whose
// document is no longer here): its protocol, of the same key and digest, is
// stored from the consultation.
TEST_F(Envio, AKeyAlreadyAuthorisedIsStoredFromTheConsultationAndNeverSent) {
  ASSERT_TRUE(estrada.Operacao(estrada.InsereEnvio(Nfe400(), 1))->ExecutaEnvio().sucesso);
  // With the stored note gone, whatever XmlNota returns below can only have been written by the
  // second run.
  estrada.Instalacao().Executa("delete from qzevnotas");
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  EXPECT_TRUE(resultado.sucesso);

  EXPECT_EQ(Requisicoes("enviNFe").size(), 1u);  // the earlier request's alone
  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
  const std::string nfeProc = estrada.XmlNota();
  EXPECT_NE(nfeProc.find("<NFe"), std::string::npos);
  EXPECT_NE(nfeProc.find("<protNFe"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty());
}

// Each of these may have reached SEFAZ: the row waits for the next tick's
// consultation of the key instead of being refused.
TEST_F(Envio, TransportFailuresAfterSendingWaitForTheConsultationAt0) {
  for (const TFalhaFake falha : {TFalhaFake::Http500, TFalhaFake::Reset, TFalhaFake::Atraso}) {
    TRoteiroSefaz roteiro;
    roteiro.Falha = falha;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    auto operacao = estrada.Operacao(sequencia, kTemposCurtos);
    const TResultadoOperacao resultado = operacao->ExecutaEnvio();
    EXPECT_FALSE(resultado.sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    const std::string texto = estrada.Coluna(sequencia, "DESCR_STATUS");
    // rfind starting at 0 can match only at the beginning, so this is a prefix test. The text
    // after the last bracket depends on the kind of failure and is left open.
    EXPECT_EQ(texto.rfind(std::string(kTextoEnvioSemResposta) + kChave400 + "] - Req: [" + std::to_string(sequencia) +
                              "] - [",
                          0),
              0u)
        << texto;
    EXPECT_EQ(estrada.QuantidadeNotas(), 0);
    EXPECT_TRUE(estrada.Linhas().empty());
  }
}

// An answer whose code, or its protocol's, is not a number is not SEFAZ's:
// the NF-e may be authorised, so the row waits for the consultation, never
// answered as refused.
TEST_F(Envio, AnAnswerWithoutANumericCodeWaitsForTheConsultationAt0) {
  struct TCaso {
    const char* nome;
    const char* cStat;
    const char* cStatInterno;
  };
  // The codes hold the letter O in place of a zero. In the first case the lot's code is already
  // unreadable; in the second the lot's 104 is good and only the protocol's code fails.
  for (const TCaso& caso : {TCaso{"the lot's", "1O4", ""}, TCaso{"the protocol's", "104", "1OO"}}) {
    SCOPED_TRACE(caso.nome);
    TRoteiroSefaz roteiro;
    roteiro.CStat = caso.cStat;
    roteiro.CStatInterno = caso.cStatInterno;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    EXPECT_FALSE(estrada.Operacao(sequencia, kTemposCurtos)->ExecutaEnvio().sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find("Resposta SOAP inválida: cStat"), std::string::npos)
        << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(estrada.QuantidadeNotas(), 0);
    EXPECT_TRUE(estrada.Linhas().empty());
  }
}

// Nothing is sent before SEFAZ has said what it holds of the key: the row
// waits at 0 for its next attempt, which asks again.
TEST_F(Envio, AFailedConsultationIsLoggedAndNothingIsSent) {
  TRoteiroSefaz roteiro;
  roteiro.Falha = TFalhaFake::Http500;
  // The failure is scripted on the consultation group, so the authorisation service would have
  // answered normally had it been called.
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, roteiro);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_TRUE(Requisicoes("enviNFe").empty());
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  // 9012 marks a failed consultation and 9013 a sending without a usable answer. Both leave the
  // row at 0, so the code is what tells them apart.
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9012");
  EXPECT_NE(estrada.Instalacao().LogDoDia().find(std::string("Erro ao consulta situação da NFe: [") + kChave400),
            std::string::npos);
}

TEST_F(Envio, ContingencyEmissionTypesGoToTheStatesSvcAddresses) {
  const auto sequencia = estrada.InsereEnvio(NfeSvc400(), 1, "4.00", kChaveSvc400);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  EXPECT_TRUE(resultado.sucesso);
  const auto autorizacoes = Requisicoes("enviNFe");
  ASSERT_EQ(autorizacoes.size(), 1u);
  EXPECT_EQ(autorizacoes[0].Conjunto, "svc");
  // Confirms that the request really carries emission type 6, so that the "svc" address set above,
  // against "aut" in the ordinary case, is due to it.
  EXPECT_EQ(CarregaNfe(operacao->Requisicao()).tpEmis, 6);
}

TEST_F(Envio, TheRowEndsAt3WhenItCannotBeSent) {
  // No certificate loaded for the issuer.
  const auto semCertificado = estrada.InsereEnvio(Nfe400(), 1, "4.00", kChave400, "99888777000166");
  // The row's issuer is not the company SetUp inserted.
  EXPECT_FALSE(estrada.Executa(&TTipoRequisicao::envio, semCertificado).sucesso);
  EXPECT_EQ(estrada.Situacao(semCertificado), 3);
  EXPECT_EQ(estrada.Coluna(semCertificado, "CODIGO_STATUS"), "9011");
  EXPECT_EQ(estrada.Coluna(semCertificado, "DESCR_STATUS"),
            std::string("Nenhum certificado localizado para o emitente: [99888777000166] - Nfe: [") + kChave400 + "]");

  // Nothing to sign.
  const auto semInfNFe = estrada.InsereEnvio("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>", 1);
  EXPECT_FALSE(estrada.Executa(&TTipoRequisicao::envio, semInfNFe).sucesso);
  EXPECT_EQ(estrada.Situacao(semInfNFe), 3);
  EXPECT_EQ(estrada.Coluna(semInfNFe, "CODIGO_STATUS"), "9007");
  EXPECT_EQ(estrada.Coluna(semInfNFe, "DESCR_STATUS").rfind("Erro ao assinar XML da nota: Erro ao assinar XML", 0), 0u);

  // No such row.
  const TResultadoOperacao semLinha = estrada.Executa(&TTipoRequisicao::envio, 999);
  // With no row there is nowhere to store a status, so the error can be seen only in the returned
  // result.
  EXPECT_FALSE(semLinha.sucesso);
  EXPECT_EQ(semLinha.cStat.Texto(), "9005");
  EXPECT_EQ(semLinha.xMotivo, "Erro ler requisição - Seq: [999] - []");

  // All three failures come before any contact with SEFAZ, even the consultation.
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
  EXPECT_TRUE(estrada.Linhas().empty());
}

TEST(LinhaRetorno, NoFieldCanAddFieldsOrLines) {
  // Fields are joined by semicolons, not ended by them: the last one here only introduces the
  // empty fourth field. Tabs, like CR and LF, become one blank each.
  EXPECT_EQ(MontaLinhaRetorno({"a;b", "c\r\nd", "e\tf", ""}), "a,b;c  d;e f;");
  EXPECT_EQ(FormataMilhar(1234567), "1.234.567");
  EXPECT_EQ(FormataMilhar(12), "12");
}

}  // namespace
