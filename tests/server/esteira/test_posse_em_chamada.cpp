// A server held in a long call to SEFAZ keeps the configuration database:
// the wait of the call renews its hold, so a server of another host that
// tries meanwhile, long after the hold taken at the activation would have
// ended, stays refused. One that finds during the call that another server
// holds the database cuts the call as a stop does, answers nothing and
// serves no more.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "ProgramaTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/uPosseBanco.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr double kMinuto = 1.0 / (24 * 60);

class PosseEmChamada : public ::testing::Test, protected TServidorNaEstrada<TAgendadorDeRelogio> {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    TRoteiroSefaz pendura;
    pendura.Falha = TFalhaFake::AtrasoAposProcessar;  // SEFAZ takes the lot and holds its answer
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
    sequencia = estrada.InsereEnvio(Nfe400(), 0);
    menu.SetAoEncerrar([this](const std::string& motivo) { encerramento = motivo; });
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
  }

  // The hold's end as the database holds it now.
  TDateTime Validade() {
    return estrada.Instalacao().Consulta("select VALIDADE from QZEV_SERVIDOR").linhas.at(0).at(0).AsDateTime();
  }
  // A server of another host that tries to take the database now.
  TTomadaPosse OutroServidorTenta() {
    TConexao& banco = estrada.Instalacao().Banco();
    TPosseBanco outro([&banco] { return std::shared_ptr<TConexao>(&banco, [](TConexao*) {}); },
                      [this] { return agendador.Agora(); }, "outro-host", 4242);
    return outro.Toma().tomada;
  }
  // How many authorisations SEFAZ took (the held one once it is held).
  int Autorizacoes() {
    int autorizacoes = 0;
    for (const auto& pedido : estrada.Sefaz().Requisicoes()) autorizacoes += pedido.RaizMensagem == "enviNFe";
    return autorizacoes;
  }
  bool EmChamada() { return Autorizacoes() == 1; }
  // Runs one request tick while `durante` plays the time on another thread;
  // the held call is let go whatever `durante` found.
  void TiqueCom(const std::function<void()>& durante) {
    std::thread relogio([&] {
      durante();
      if (!agendador.ParadaPedida()) estrada.Sefaz().Para();
    });
    menu.Principal().tmProcessaRequisicaoTimer();
    relogio.join();
  }

  std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();
  std::int64_t sequencia = 0;
  std::string encerramento;
};

TEST_F(PosseEmChamada, TheHoldIsRenewedWhileTheCallWaitsAndAnotherHostStaysRefused) {
  std::vector<TTomadaPosse> tentativas;
  bool renovada = true;
  TiqueCom([&] {
    if (!AguardaEstado([&] { return EmChamada(); })) return;
    // Twenty minutes in the call, twice the hold's length: each step is
    // past the end of the hold before it.
    for (int passo = 0; passo < 4 && renovada; ++passo) {
      const TDateTime fimAnterior = Validade();
      agendador.relogio = fimAnterior - kMinuto;
      renovada = AguardaEstado([&] { return Validade() > fimAnterior; });
      agendador.relogio = fimAnterior + kMinuto;
      tentativas.push_back(OutroServidorTenta());
    }
  });
  EXPECT_TRUE(renovada) << "the hold was not renewed during the call";
  EXPECT_EQ(tentativas, std::vector<TTomadaPosse>(4, TTomadaPosse::Recusada));
  EXPECT_EQ(menu.Posse().Detentor().identificacao, menu.Posse().Identificacao());
  EXPECT_TRUE(encerramento.empty()) << encerramento;
}

TEST_F(PosseEmChamada, AHoldTakenOverDuringTheCallCutsItAndNothingIsAnswered) {
  bool parou = false;
  TiqueCom([&] {
    if (!AguardaEstado([&] { return EmChamada(); })) return;
    // The server of another host found the hold ended and took it.
    estrada.Instalacao().Executa(
        "update QZEV_SERVIDOR set HOST = 'outro-host', PROCESSO = 4242, IDENTIFICACAO = 'de-outro-host'");
    agendador.relogio = agendador.relogio.load() + 2 * kMinuto;
    parou = AguardaEstado([&] { return agendador.ParadaPedida(); });
  });
  ASSERT_TRUE(parou) << "the lost hold was not seen during the call";
  EXPECT_EQ(saida.Conta("Serviço parado: o banco de configuração passou a outro servidor - Host: [outro-host] - "
                        "Processo: [4242]"),
            1)
      << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(encerramento, "o banco de configuração passou a outro servidor");
  EXPECT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::outroServidor);
  // The ERP got nothing; the row waits to be settled with SEFAZ by the
  // holder, and nothing went out a second time.
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Autorizacoes(), 1);
  EXPECT_EQ(estrada.Instalacao().Valor("select IDENTIFICACAO from QZEV_SERVIDOR"), "de-outro-host");
}

}  // namespace
