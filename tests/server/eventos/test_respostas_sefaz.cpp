// SEFAZ's answers on the roads of events, voidings and cancel-or-void, as
// the running server meets them tick by tick (the program's clock, no real
// waiting) against the SEFAZ stand-in over real TLS:
// - a cancellation homologated out of time (155) is the NF-e's
//   cancellation: stored, and shown and printed as cancelled;
// - a key SEFAZ holds cancelled out of time (151) is cancelled: a
//   cancel-or-void answers the cancellation and never voids its number;
// - a cancel-or-void whose consultation does not say the key is unknown (a
//   paused service, a refusal) voids nothing and asks again;
// - an event lot or a voiding answered by a paused service (108, 109) or by
//   SEFAZ's own failure (999, "Erro não catalogado") is not ended: it is
//   sent again on the waits of the next attempts, and the operator is told
//   once (but of a short pause, 108).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "danfe/uKelvoDanfe.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/xml/uXmlFramework.h"
#include "monitor/uConsultaEmitidas.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoMenu.h"
#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

const TDateTime kInicio = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
// What a request waiting out SEFAZ's own failure (999) says, as its row of
// the table of meanings has it.
const char* const kTextoErroNaoCatalogado = EsperaSefaz(TCodigoStatus(999), false).texto;
const char* const kAvisoErroNaoCatalogado = EsperaSefaz(TCodigoStatus(999), false).aviso;
constexpr int kTique = 20;  // seconds between the ticks the tests play

// The cancellation of the fixtures' NF-e as the ERP asks it with an event
// request.
std::string PedidoCancelamento() {
  const std::string chave = kChave400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110111" + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;110111;1;1.00\n3100;1.00;Cancelamento;135240000000001;Erro de digitacao\n";
}

// A request of one kind, on the services of its generation.
struct TPedido {
  const char* nome;
  const char* tipoKind;
  std::string texto;
  bool servicos310;  // cancel-or-void works on the 3.10 services
};

const TPedido kCancelamentoEvento{"cancelamento", "EVENTO", PedidoCancelamento(), false};
const TPedido kCanInuCancelamento{"cancinut cancelamento", "CANCINUT", PedidoCanInu(kChave400), true};

class RespostasSefaz : public ::testing::Test {
 protected:
  void SetUp() override {
    ops.AutorizaNfe();
    agendador.agora = kInicio;
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente);
    menu->FormShow({"/AUTO"});
    ASSERT_EQ(menu->StatusServico(), kTextoServicoAtivado);
    Tique(-kTique);  // the NF-e printed and answered
    linhasDaNfe = ops.Estrada().Linhas().size();
    ASSERT_EQ(linhasDaNfe, 1u);
  }
  // The ERP's lines of the requests the test made.
  std::vector<std::string> Linhas() {
    const std::vector<std::string> todas = ops.Estrada().Linhas();
    return {todas.begin() + static_cast<std::ptrdiff_t>(linhasDaNfe), todas.end()};
  }
  // One tick of the running server `segundos` after the start.
  void Tique(int segundos) {
    agendador.agora = kInicio + segundos / 86400.0;
    menu->Principal().tmProcessaRequisicaoTimer();
  }
  // The work row of the request, as the intake writes it.
  std::int64_t Requisicao(const TPedido& pedido) {
    ops.Servicos(pedido.servicos310 ? "3.10" : "4.00");
    const std::string tipoKind = pedido.tipoKind;
    if (tipoKind == "EVENTO") {
      TEventoXML leitor;
      return ops.Requisicao(pedido.texto, tipoKind, leitor);
    }
    if (tipoKind == "INUTILIZACAO") {
      TInutilizaXML leitor;
      return ops.Requisicao(pedido.texto, tipoKind, leitor);
    }
    TCanInuXML leitor;
    return ops.Requisicao(pedido.texto, tipoKind, leitor);
  }
  void Roteiriza(TGrupoSefaz grupo, const std::string& cStat, const std::string& cStatInterno = "") {
    TRoteiroSefaz roteiro;
    roteiro.CStat = cStat;
    roteiro.CStatInterno = cStatInterno;
    ops.Sefaz().Roteiriza(grupo, roteiro);
  }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return ops.Estrada().Coluna(sequencia, coluna); }
  std::size_t Pedidos(const char* raiz) { return ops.Pedidos(raiz).size(); }
  void SemViolacoes() {
    EXPECT_TRUE(ops.Sefaz().Violacoes().empty()) << ::testing::PrintToString(ops.Sefaz().Violacoes());
  }

  // The request's cancellation registered out of time at the first tick:
  // the row, the stored document, the ERP's line, the monitor and the DANFE.
  void CancelaForaDePrazo(const TPedido& pedido) {
    Roteiriza(TGrupoSefaz::Evento, "", "155");
    const std::int64_t sequencia = Requisicao(pedido);
    Tique(0);
    SemViolacoes();
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "155");
    const std::string proc = Coluna(sequencia, "XML_RETORNO");
    std::string erros;
    EXPECT_TRUE(ValidaSchema(proc, "procEventoNFe_v1.00.xsd", erros)) << erros << proc;
    EXPECT_EQ(ops.Nota("XML_CANC"), proc);
    EXPECT_EQ(StatusNota(ops.Nota("XML"), ops.Nota("XML_CANC")), "NF-e Cancelada");
    EXPECT_TRUE(DanfeCancelado(ops.Nota("XML_CANC")));
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(ops.KindUltimaLinha(), "1");
    const auto campos = Campos(linhas[0]);
    const std::string protocolo = SeparaTagXml(SeparaTagXml(proc, "retEvento", true), "nProt", false);
    EXPECT_FALSE(protocolo.empty());
    EXPECT_NE(std::find(campos.begin(), campos.end(), "155"), campos.end()) << linhas[0];
    EXPECT_NE(std::find(campos.begin(), campos.end(), protocolo), campos.end()) << linhas[0];
  }

  // The request ended as the NF-e's cancellation (`codigo`) and its number
  // was never voided: `eventos` cancellation events sent in all, its line
  // the last of `linhas`.
  void ConfereCancelamento(std::int64_t sequencia, const char* codigo, std::size_t eventos, std::size_t linhas) {
    EXPECT_EQ(Pedidos("inutNFe"), 0u);
    EXPECT_EQ(Pedidos("envEvento"), eventos);
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), codigo);
    ASSERT_EQ(Linhas().size(), linhas);
    EXPECT_EQ(ops.KindUltimaLinha(), "1");
  }

  TOperacoesSefaz ops;
  std::size_t linhasDaNfe = 0;
  const std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  // Made once the NF-e is authorised, as the server is started on an
  // installation that has it.
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(RespostasSefaz, ACancellationEventHomologatedOutOfTimeIsStoredAsTheNfesCancellation) {
  CancelaForaDePrazo(kCancelamentoEvento);
}
TEST_F(RespostasSefaz, ACancelOrVoidHomologatedOutOfTimeIsStoredAsTheNfesCancellation) {
  CancelaForaDePrazo(kCanInuCancelamento);
}

// The ERP asks to cancel or void an NF-e SEFAZ already cancelled out of
// time: the key's situation (151, with the 155 event) makes it the
// cancellation, answered with the event SEFAZ registered; nothing is sent.
TEST_F(RespostasSefaz, ACancelOrVoidOfAnNfeCancelledOutOfTimeIsAnsweredCancelledAndVoidsNothing) {
  CancelaForaDePrazo(kCancelamentoEvento);
  const std::string protocolo = ops.UltimaLinha()[13];
  const std::int64_t sequencia = Requisicao(kCanInuCancelamento);
  Tique(kTique);
  SemViolacoes();
  EXPECT_EQ(SeparaTagXml(ops.Pedidos("consSitNFe").back().Resposta, "cStat", false), "151");
  ConfereCancelamento(sequencia, "155", 1, 2);
  const auto campos = ops.UltimaLinha();
  EXPECT_EQ(campos[1], "155");
  EXPECT_EQ(campos[3], kChave400);
  EXPECT_EQ(campos[5], protocolo);
  EXPECT_EQ(StatusNota(ops.Nota("XML"), ops.Nota("XML_CANC")), "NF-e Cancelada");
}

// A cancel-or-void whose consultation SEFAZ answers with anything that does
// not say the key is unknown (its service paused, 108 or 109; a refusal of
// the consultation; an authorisation without its protocol) may be of an
// authorised NF-e: nothing is cancelled or voided, nothing answered, and the
// key is asked again on the waits of the next attempts; all but a short
// pause (108) are told to the operator once. Once SEFAZ answers the NF-e
// authorised with its protocol, it is cancelled.
struct TConsultaSemDesfecho {
  const char* nome;
  const char* codigo;
  bool semProtocolo;  // the answer without the NF-e's protNFe
  const char* texto;  // the row's text begins so
  const char* aviso;  // what the operator is told once; none for 108
};

const TConsultaSemDesfecho kConsultasSemDesfecho[] = {
    {"paralisado", "108", false, kTextoServicoParalisado, nullptr},
    {"paralisado_sem_previsao", "109", false, kTextoServicoParalisado, kTextoServicoParalisadoSemPrevisao},
    {"erro_nao_catalogado", "999", false, kTextoErroNaoCatalogado, kAvisoErroNaoCatalogado},
    {"recusada", "215", false, kTextoSituacaoNaoConfirmada, kTextoSituacaoNaoConfirmada},
    {"autorizada_sem_protocolo", "100", true, kTextoSituacaoNaoConfirmada, kTextoSituacaoNaoConfirmada},
};

class ConsultaSemDesfecho : public RespostasSefaz, public ::testing::WithParamInterface<TConsultaSemDesfecho> {};

TEST_P(ConsultaSemDesfecho, VoidsNothingAndAsksAgain) {
  const TConsultaSemDesfecho& caso = GetParam();
  TRoteiroSefaz roteiro;
  roteiro.CStat = caso.codigo;
  roteiro.SemProtocolo = caso.semProtocolo;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, roteiro);
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, roteiro);
  const std::int64_t sequencia = Requisicao(kCanInuCancelamento);
  const std::size_t consultasAntes = Pedidos("consSitNFe");
  for (int segundos = 0; segundos <= 60; segundos += kTique) {
    Tique(segundos);
    EXPECT_EQ(Pedidos("consSitNFe") - consultasAntes, segundos < 60 ? 1u : 2u) << "second " << segundos;
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), caso.codigo);
  }
  const std::string texto = Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(texto.rfind(std::string(caso.texto) + kChave400, 0), 0u) << texto;
  EXPECT_NE(texto.find("Tentativa [2]"), std::string::npos) << texto;
  EXPECT_EQ(Pedidos("inutNFe"), 0u);
  EXPECT_EQ(Pedidos("envEvento"), 0u);
  EXPECT_TRUE(Linhas().empty());
  for (const char* aviso : {kTextoServicoParalisadoSemPrevisao, kTextoSituacaoNaoConfirmada, kAvisoErroNaoCatalogado})
    EXPECT_EQ(saida.Conta(aviso), caso.aviso == aviso ? 1 : 0) << ::testing::PrintToString(saida.Mensagens());

  for (int segundos = 80; segundos <= 180; segundos += kTique) Tique(segundos);
  SemViolacoes();
  EXPECT_EQ(Pedidos("consSitNFe") - consultasAntes, 3u);
  ConfereCancelamento(sequencia, "135", 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Respostas, ConsultaSemDesfecho, ::testing::ValuesIn(kConsultasSemDesfecho),
                         [](const ::testing::TestParamInfo<TConsultaSemDesfecho>& info) {
                           return std::string(info.param.nome);
                         });

// An event lot or a voiding answered by a paused service (108, 109) or by
// SEFAZ's own failure (999): nothing SEFAZ processed is known. The request
// is not ended nor answered: it waits, is sent again on the waits of the
// next attempts (told to the operator once, a pause with no end foreseen
// and SEFAZ's failure each in its words, never advising the contingency)
// and, once SEFAZ processes it, ends with one line.
struct TPedidoParalisado {
  TPedido pedido;
  TGrupoSefaz grupo;  // the service answered paused
  const char* raiz;   // its message
  const char* resolvida;
};

const TPedidoParalisado kPedidosParalisados[] = {
    {{"carta de correcao", "EVENTO", PedidoCartaCorrecao(), false}, TGrupoSefaz::Evento, "envEvento", "135"},
    {{"inutilizacao", "INUTILIZACAO", PedidoInutilizacao(), false}, TGrupoSefaz::Inutilizacao, "inutNFe", "102"},
    {kCanInuCancelamento, TGrupoSefaz::Evento, "envEvento", "135"},
    {{"cancinut inutilizacao", "CANCINUT", PedidoCanInu(kChaveNaoEnviada), true}, TGrupoSefaz::Inutilizacao,
     "inutNFe", "102"},
};

class PedidoComServicoParalisado : public RespostasSefaz,
                                   public ::testing::WithParamInterface<std::tuple<int, const char*>> {
};

TEST_P(PedidoComServicoParalisado, TheRequestWaitsAndIsSentAgain) {
  const TPedidoParalisado& caso = kPedidosParalisados[std::get<0>(GetParam())];
  const std::string codigo = std::get<1>(GetParam());
  Roteiriza(caso.grupo, codigo);
  Roteiriza(caso.grupo, codigo);
  const std::int64_t sequencia = Requisicao(caso.pedido);
  for (int segundos = 0; segundos <= 60; segundos += kTique) {
    Tique(segundos);
    EXPECT_EQ(Pedidos(caso.raiz), segundos < 60 ? 1u : 2u) << "second " << segundos;
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), codigo);
  }
  const std::string texto = Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(texto.rfind(codigo == "999" ? kTextoErroNaoCatalogado : kTextoServicoParalisado, 0), 0u) << texto;
  EXPECT_NE(texto.find("Tentativa [2]"), std::string::npos) << texto;
  EXPECT_TRUE(Linhas().empty());
  EXPECT_EQ(saida.Conta(kTextoServicoParalisadoSemPrevisao), codigo == "109" ? 1 : 0)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(saida.Conta(kAvisoErroNaoCatalogado), codigo == "999" ? 1 : 0)
      << ::testing::PrintToString(saida.Mensagens());
  for (const std::string& mensagem : saida.Mensagens())
    EXPECT_EQ(mensagem.find("contingência"), std::string::npos) << mensagem;

  for (int segundos = 80; segundos <= 180; segundos += kTique) Tique(segundos);
  SemViolacoes();
  EXPECT_EQ(Pedidos(caso.raiz), 3u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), caso.resolvida);
  ASSERT_EQ(Linhas().size(), 1u);
}

// Sent again after the pause, the request reaches SEFAZ, which acts on it,
// and its answer is lost (the connection reset): the next attempts settle it
// from what SEFAZ holds, with one line. An event SEFAZ registered is found
// by the key's consultation and never sent a third time.
TEST_P(PedidoComServicoParalisado, AnAnswerLostAfterThePauseIsSettledWithOneLine) {
  const TPedidoParalisado& caso = kPedidosParalisados[std::get<0>(GetParam())];
  const std::string codigo = std::get<1>(GetParam());
  Roteiriza(caso.grupo, codigo);
  TRoteiroSefaz perdida;
  perdida.Falha = TFalhaFake::ResetAposProcessar;
  ops.Sefaz().Roteiriza(caso.grupo, perdida);
  const std::int64_t sequencia = Requisicao(caso.pedido);
  Tique(0);
  EXPECT_EQ(Pedidos(caso.raiz), 1u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), codigo);
  int segundos = 0;
  while (Coluna(sequencia, "SITUACAO") != "9" && segundos < 3600) Tique(segundos += kTique);
  SemViolacoes();
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), caso.resolvida);
  ASSERT_EQ(Linhas().size(), 1u);
  if (caso.grupo == TGrupoSefaz::Evento) {
    EXPECT_EQ(Pedidos(caso.raiz), 2u);
  }
  for (int depois = segundos + kTique; depois <= segundos + 10 * kTique; depois += kTique) Tique(depois);
  EXPECT_EQ(Linhas().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(CadaPedido, PedidoComServicoParalisado,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values("108", "109", "999")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                           std::string nome = kPedidosParalisados[std::get<0>(info.param)].pedido.nome;
                           for (char& c : nome)
                             if (c == ' ') c = '_';
                           return nome + "_" + std::get<1>(info.param);
                         });

}  // namespace
