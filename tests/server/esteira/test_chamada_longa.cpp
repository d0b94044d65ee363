// A call to SEFAZ that hangs (the stand-in holds its answer), seen as the
// service manager and the journal see it: the status line, read from the
// notification socket this test program binds, says the backlog as the pass
// counted it, the row being served
// and the call waiting, and is brought up to date within a minute of the
// program's clock; a call still waiting after a minute is said once in
// the log (company, service, host), and once more when it ends.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "GerenteDeServicoTeste.h"
#include "ProgramaTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "foundation/texto/uAvisoSystemd.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr double kSegundo = 1.0 / 86400;

// The service manager's end of the notification socket, bound before main
// so that the process's word to it (read once, at its first use) goes here.
struct TGerenteDoPrograma : TGerenteDeServico {
  TGerenteDoPrograma() : TGerenteDeServico("tezmo-teste-esteira") {
    if (!Nome().empty()) ::setenv("NOTIFY_SOCKET", Nome().c_str(), 1);
  }
};

TGerenteDoPrograma gerente;

class ChamadaLonga : public ::testing::Test, protected TServidorNaEstrada<TAgendadorDeRelogio> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AvisoSystemd().Ativo()) << "the notification socket was not bound";
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    sequencia = estrada.InsereEnvio(Nfe400(), 0);
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
    static_cast<void>(gerente.Situacoes());  // what earlier tests and the start-up sent
  }
  // The status lines that arrive while `condicao` is awaited; true once one satisfies it.
  bool EsperaSituacao(const std::function<bool(const std::string&)>& condicao) {
    return AguardaEstado([&] {
      for (const std::string& linha : gerente.Situacoes()) {
        std::lock_guard<std::mutex> trava(mutex_);
        situacoes.push_back(linha);
        if (condicao(linha)) return true;
      }
      return false;
    });
  }

  std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();
  std::int64_t sequencia = 0;
  std::mutex mutex_;
  std::vector<std::string> situacoes;
};

TEST_F(ChamadaLonga, AHungCallIsSeenInTheStatusLineAndTheLogWithinAMinute) {
  // The backlog as counted while the row was in its wait before the
  // sending (taken, being served), then the row being served.
  const std::string pendentes =
      "Serviço ativado - requisições do ERP não lidas: [0] - a enviar: [0] (a confirmar com a SEFAZ: [0]) - em "
      "atendimento: [1] ";
  const std::string atendendo = " - atendendo: [Processando Nfe: [" + std::string(kChave400) +
                                "] - Req: [" + std::to_string(sequencia) + "]] - Empresa: [" + kCnpjEmpresa +
                                "] - desde: [15/12/2026 10:00:00] - aguardando resposta de [";
  const std::string aviso = "Chamada sem resposta há mais de 1 minuto - Empresa: [" + std::string(kCnpjEmpresa) +
                            "] - Serviço: [";
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::Atraso;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
  bool vista = false, renovada = false, dita = false;
  std::thread relogio([&] {
    vista = estrada.Sefaz().EsperaChamadasRetidas(1, 120000) &&
            EsperaSituacao([&](const std::string& linha) {
              return linha.rfind(pendentes, 0) == 0 && linha.find(atendendo) != std::string::npos;
            });
    // Half a minute on, the line is sent again; a minute on, the log says it.
    if (vista) {
      agendador.relogio = agendador.relogio.load() + 31 * kSegundo;
      renovada = EsperaSituacao([&](const std::string& linha) {
              return linha.rfind(pendentes, 0) == 0 && linha.find(atendendo) != std::string::npos;
            });
      agendador.relogio = agendador.relogio.load() + 30 * kSegundo;
      dita = AguardaEstado([&] { return estrada.Instalacao().LogDoDia().find(aviso) != std::string::npos; });
    }
    estrada.Sefaz().Para();
  });
  menu.Principal().tmProcessaRequisicaoTimer();
  relogio.join();
  ASSERT_TRUE(vista) << ::testing::PrintToString(situacoes);
  EXPECT_TRUE(renovada) << ::testing::PrintToString(situacoes);
  EXPECT_TRUE(dita) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(saida.Conta(aviso), 1) << ::testing::PrintToString(saida.Mensagens());
  const std::string host = "] - Host: [127.0.0.1:";
  bool comHost = false;
  for (const std::string& mensagem : saida.Mensagens())
    if (mensagem.rfind(aviso, 0) == 0)
      comHost = mensagem.find(host) != std::string::npos &&
                mensagem.find("] - desde: [15/12/2026 10:00:00] - Processando Nfe: [") != std::string::npos;
  EXPECT_TRUE(comHost) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(saida.Conta("Chamada terminada após 61 segundo(s) - Empresa: [" + std::string(kCnpjEmpresa) + "]"), 1)
      << ::testing::PrintToString(saida.Mensagens());
  // Once the call ended, the line no longer says it waits.
  const std::vector<std::string> depois = gerente.Situacoes();
  ASSERT_FALSE(depois.empty());
  EXPECT_EQ(depois.back().find("aguardando resposta de"), std::string::npos) << depois.back();
}

// A call answered within the minute says nothing in the log.
TEST_F(ChamadaLonga, ACallAnsweredWithinTheMinuteIsNotSaid) {
  menu.Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(saida.Conta("Chamada sem resposta"), 0) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(saida.Conta("Chamada terminada"), 0);
}

}  // namespace
