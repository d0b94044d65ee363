// A request that keeps failing is not asked again at every tick: an
// emission that may be at SEFAZ and cannot be settled is consulted again
// after waits that grow up to an hour, its row showing the attempts and the
// next one, and it is never answered as a failure; a lot SEFAZ still
// processes (105) is asked for on the same waits and, past its wait,
// settled by the key; an answer 656 (undue use) pauses the company's calls
// to that service for the hour SEFAZ asks, while its other services go on.
// A restart keeps the next attempts and the pauses. The whole server on the
// program's clock (no real waiting), against the SEFAZ stand-in over real
// TLS.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "OperacoesSefazTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "server/esteira/uPexoMenu.h"
#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

const TDateTime kInicio = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
constexpr int kTique = 20;  // seconds between the ticks the tests play

std::string Momento(int segundos) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", kInicio + segundos / 86400.0); }

class NovasTentativas : public ::testing::Test {
 protected:
  // The server started `segundos` after the start of the test.
  void Inicia(int segundos = 0) {
    agendador.agora = kInicio + segundos / 86400.0;
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente);
    menu->FormShow({"/AUTO"});
    ASSERT_EQ(menu->StatusServico(), kTextoServicoAtivado);
  }
  // One tick of the running server `segundos` after the start.
  void Tique(int segundos) {
    agendador.agora = kInicio + segundos / 86400.0;
    menu->Principal().tmProcessaRequisicaoTimer();
  }
  // The server stopped and started again at `segundos`: nothing of its
  // memory is left, only what the database keeps.
  void Reinicia(int segundos) {
    menu.reset();
    ambiente.reset();
    Inicia(segundos);
  }
  // A lot of the NF-e accepted asynchronously (776, then 103): the row
  // waits at 2 for its receipt, asked for by the first tick (answered 105).
  std::int64_t LoteEmProcessamento(int vezes) {
    ops.Sefaz().DefineConsultasEmProcessamento(vezes);
    TRoteiroSefaz sincronoIndisponivel;
    sincronoIndisponivel.CStat = "776";
    ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, sincronoIndisponivel);
    return ops.Estrada().InsereEnvio(Nfe400(), 0);
  }
  // An emission whose consultation SEFAZ answers 656, served by the first
  // tick of a started server: the company's consultations are paused.
  std::int64_t EmissaoComConsumoIndevido() {
    const std::int64_t emissao = ops.Estrada().InsereEnvio(Nfe400(), 0);
    TRoteiroSefaz consumo;
    consumo.CStat = "656";
    consumo.XMotivo = "Rejeição: Consumo Indevido";
    ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, consumo);
    Inicia();
    Tique(0);
    return emissao;
  }
  // A consultation request of the NF-e's key, of the company.
  std::int64_t PedidoDeConsulta() {
    TConsultaXML leitor;
    return ops.Requisicao(std::string("0000;4.00;CONSULTA\n1000;") + kChave400 + ";1\n1100;2\n10501;ERP\n",
                          "CONSULTA", leitor);
  }
  std::size_t Consultas() { return ops.Pedidos("consSitNFe").size(); }
  std::size_t Recibos() { return ops.Pedidos("consReciNFe").size(); }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return ops.Estrada().Coluna(sequencia, coluna); }

  TOperacoesSefaz ops;
  const std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();  // the DANFE of an authorised NF-e
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

// The NF-e went out before (XML_ENVIADO) and its answer was lost; SEFAZ's
// consultation keeps failing. The row is consulted at once, then after 1,
// 2, 4, ... minutes up to one hour, never sent again blindly and never
// answered; once SEFAZ answers, the next attempt settles it.
TEST_F(NovasTentativas, ARowThatMayBeAtSefazIsConsultedAgainAfterGrowingWaits) {
  const std::int64_t sequencia = ops.Estrada().InsereEnvio(Nfe400(), 0);
  ops.Instalacao().Executa(
      "update QZEV_REQANDAMENTO set XML_ENVIADO = XML_ORIGINAL, CODIGO_STATUS = 9013 where SEQUENCIA = :S",
      {{"S", TValor::Inteiro(sequencia)}});
  constexpr int kFalhas = 9;  // the attempts of the four hours played
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  for (int i = 0; i < kFalhas; ++i) ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, falha);
  Inicia();

  std::vector<int> tentativas;  // the second of each consultation
  for (int segundos = 0; segundos <= 4 * 3600; segundos += kTique) {
    Tique(segundos);
    while (tentativas.size() < Consultas()) tentativas.push_back(segundos);
  }
  ASSERT_EQ(tentativas.size(), static_cast<std::size_t>(kFalhas)) << ::testing::PrintToString(tentativas);
  EXPECT_EQ(tentativas.front(), 0);
  const std::vector<int> esperas{60, 120, 240, 480, 960, 1920, 3600, 3600};
  for (std::size_t i = 1; i < tentativas.size(); ++i) {
    const int intervalo = tentativas[i] - tentativas[i - 1];
    // The tick after the wait ends.
    EXPECT_GE(intervalo, esperas[i - 1]) << "attempt " << i + 1 << ": " << ::testing::PrintToString(tentativas);
    EXPECT_LE(intervalo, esperas[i - 1] + kTique) << "attempt " << i + 1;
  }
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  const std::string texto = Coluna(sequencia, "DESCR_STATUS");
  const std::string nota = " - Tentativa [" + std::to_string(kFalhas) + "] - próxima tentativa: [" +
                           Momento(tentativas.back() + 3600) + "]";
  EXPECT_TRUE(texto.ends_with(nota)) << texto;
  EXPECT_EQ(texto.find("Tentativa ["), texto.size() - nota.size() + 3) << "one note, the last: " << texto;
  EXPECT_EQ(texto.rfind(kTextoEnvioSemResposta, 0), 0u) << texto;
  EXPECT_TRUE(ops.Pedidos("enviNFe").empty());
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  // SEFAZ answers again: the key is not there (217), the NF-e goes out once
  // and is authorised, with one line.
  Tique(tentativas.back() + 3600 + kTique);
  EXPECT_EQ(Consultas(), static_cast<std::size_t>(kFalhas + 1));
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 1u);
  const auto linhas = ops.Estrada().Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], "100");
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
}

// An answer 656 to the consultation that starts an emission: nothing is
// sent and nothing answered; for the hour SEFAZ asks no call of the company
// goes to the consultation service, not even another request's (its row
// waits, not failed), while a voiding of the same company reaches its own
// service; after the hour both rows are served.
TEST_F(NovasTentativas, AnAnswer656PausesTheCompanysCallsToThatServiceForTheHour) {
  const std::int64_t emissao = EmissaoComConsumoIndevido();
  EXPECT_EQ(Consultas(), 1u);
  EXPECT_TRUE(ops.Pedidos("enviNFe").empty());
  EXPECT_EQ(Coluna(emissao, "SITUACAO"), "0");
  const std::string texto = Coluna(emissao, "DESCR_STATUS");
  EXPECT_EQ(texto.rfind(kTextoRequisicaoAdiada, 0), 0u) << texto;
  EXPECT_TRUE(texto.ends_with(" - Tentativa [1] - próxima tentativa: [" + Momento(3600) + "]")) << texto;
  EXPECT_NE(texto.find("656 - Rejeição: Consumo Indevido"), std::string::npos) << texto;
  EXPECT_NE(texto.find("suspensas até " + Momento(3600)), std::string::npos) << texto;

  const std::int64_t consulta = PedidoDeConsulta();
  TInutilizaXML leitorInutilizacao;
  const std::int64_t inutilizacao = ops.Requisicao(
      std::string("0000;4.00;INUTILIZACAO\n1000;ID3524") + kCnpjEmpresa +
          "55001000000010000000012\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa +
          ";55;1;10;12;Falha no sistema de faturamento\n10501;ERP\n",
      "INUTILIZACAO", leitorInutilizacao);
  ASSERT_GT(consulta, 0);
  ASSERT_GT(inutilizacao, 0);
  for (int segundos = kTique; segundos < 3600; segundos += kTique) Tique(segundos);
  EXPECT_EQ(Consultas(), 1u) << "no consultation of the company while the pause lasts";
  EXPECT_EQ(Coluna(consulta, "SITUACAO"), "0");
  EXPECT_NE(Coluna(consulta, "DESCR_STATUS").find("Chamada não feita: chamadas da empresa [" +
                                                  std::string(kCnpjEmpresa) + "] ao serviço NFeConsultaProtocolo4"),
            std::string::npos)
      << Coluna(consulta, "DESCR_STATUS");
  EXPECT_EQ(Coluna(inutilizacao, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(inutilizacao, "CODIGO_STATUS"), "102");
  ASSERT_EQ(ops.Estrada().Linhas().size(), 1u) << "only the voiding answered";

  Tique(3600);
  EXPECT_EQ(Consultas(), 3u);  // the emission's and the request's
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 1u);
  EXPECT_EQ(Coluna(emissao, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(consulta, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(consulta, "CODIGO_STATUS"), "100");
  // A consultation answers with no line: the voiding's and the NF-e's.
  const auto linhas = ops.Estrada().Linhas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(Campos(linhas[1])[7], "100");
}

// A lot SEFAZ keeps processing (105 at every call): its receipt is asked
// once per attempt, on the growing waits (at 0, 1, 3, 7, 15, 31, 63 and 123
// minutes), never answered; past its wait (kMinutosEsperaLote) the row goes
// back to be settled by its key: the consultation does not find it, the
// NF-e goes out again and is authorised, with one line.
TEST_F(NovasTentativas, ALotStillInProcessingIsAskedOnTheWaitsAndPastItsWaitSettledByTheKey) {
  const std::int64_t sequencia = LoteEmProcessamento(1000);
  Inicia();
  Tique(0);  // sent, accepted (103) and asked for
  std::vector<int> chamadas(Recibos(), 0);  // the second of each receipt call
  int segundos = kTique;
  for (; segundos <= 3 * 3600 && Coluna(sequencia, "SITUACAO") == "2"; segundos += kTique) {
    Tique(segundos);
    while (chamadas.size() < Recibos()) chamadas.push_back(segundos);
    EXPECT_TRUE(ops.Estrada().Linhas().empty()) << "second " << segundos;
  }
  EXPECT_EQ(chamadas, (std::vector<int>{0, 60, 180, 420, 900, 1860, 3780, 7380}));
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind(kTextoLoteSemResultado, 0), 0u) << Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(Consultas(), 1u);
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 2u);  // the synchronous one refused, the asynchronous one

  Tique(segundos);
  EXPECT_EQ(Consultas(), 2u);
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 3u);
  EXPECT_EQ(Recibos(), 8u);
  const auto linhas = ops.Estrada().Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], "100");
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
}

// A start goes on with the next attempt an earlier run set: the row waiting
// for its receipt is not asked for at the new run's first tick, only when
// its wait ends, and its attempts go on counting.
TEST_F(NovasTentativas, ARestartKeepsTheNextAttemptOfAWaitingRow) {
  const std::int64_t sequencia = LoteEmProcessamento(2);
  Inicia();
  Tique(0);
  Tique(60);
  ASSERT_EQ(Recibos(), 2u);  // the next one at 180
  const std::string nota = " - Tentativa [2] - próxima tentativa: [" + Momento(180) + "]";
  EXPECT_TRUE(Coluna(sequencia, "DESCR_STATUS").ends_with(nota)) << Coluna(sequencia, "DESCR_STATUS");

  Reinicia(100);
  for (int segundos = 100; segundos < 180; segundos += kTique) Tique(segundos);
  EXPECT_EQ(Recibos(), 2u) << "no call before the wait the earlier run set";
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "2");
  Tique(180);
  EXPECT_EQ(Recibos(), 3u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "9");
  EXPECT_EQ(ops.Estrada().Linhas().size(), 1u);
}

// A start inside a pause SEFAZ asked (656) keeps it: no call of the company
// goes to that service before the pause ends, not even for a request the new
// run serves at once, which waits with the pause's end on its row; once the
// pause ends both are served.
TEST_F(NovasTentativas, ARestartDuringA656PauseMakesNoCallToThatServiceBeforeItEnds) {
  const std::int64_t emissao = EmissaoComConsumoIndevido();
  ASSERT_EQ(Consultas(), 1u);

  Reinicia(600);
  const std::int64_t consulta = PedidoDeConsulta();
  ASSERT_GT(consulta, 0);
  for (int segundos = 600; segundos < 3600; segundos += kTique) Tique(segundos);
  EXPECT_EQ(Consultas(), 1u) << "no consultation of the company while the pause lasts";
  EXPECT_NE(Coluna(consulta, "DESCR_STATUS").find("suspensas até " + Momento(3600)), std::string::npos)
      << Coluna(consulta, "DESCR_STATUS");
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  Tique(3600);
  EXPECT_EQ(Consultas(), 3u);  // the emission's and the request's
  EXPECT_EQ(Coluna(emissao, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(consulta, "SITUACAO"), "9");
}

}  // namespace
