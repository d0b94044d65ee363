// Several companies of several states at once, through the whole server
// (intake, sending, printing, finalisation) against the SEFAZ stand-in,
// which answers each call a little after it arrived. What the stand-in
// sees as each call arrives (which company, what the ERP had been
// answered by then) shows the order the server works in: each company's
// turn in a pass, the line of an NF-e written right after its
// authorisation, a cancellation that arrives mid-pass served between the
// rows, and an authoriser out of service held for every row bound to it
// while the other states go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EmpresasDosEstadosTeste.h"
#include "EstradaEnvioTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TRequisicaoSefaz;

namespace {

// A call as it reached the stand-in.
struct TChamadaVista {
  std::string servico;  // the path's last part
  std::string conjunto;
  std::string cnpj = {};  // the company whose key or CNPJ the message carries
  int linhasNfe = 0;    // the NF-e lines the ERP had been answered by then
  int linhasCancelamento = 0;
};

class MuitasEmpresas : public ::testing::Test, protected TServidorNaEstrada<> {
 protected:
  void SetUp() override {
    for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia})
      estrada.InsereEmpresa(empresa.cnpj, false, empresa.uf);
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
    // Each state's authoriser at its own addresses of the stand-in.
    estrada.ConjuntosDaSefaz();
    estrada.Sefaz().DefineAtrasoPorChamada(20);
    estrada.Sefaz().SetAoReceber([this](const TRequisicaoSefaz& r) { Recebida(r); });
  }
  void TearDown() override { estrada.Sefaz().SetAoReceber({}); }

  void Recebida(const TRequisicaoSefaz& r) {
    TChamadaVista vista{.servico = r.Sufixo, .conjunto = r.Conjunto};
    for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia})
      if (r.Envelope.find(empresa.cnpj) != std::string::npos) vista.cnpj = empresa.cnpj;
    vista.linhasNfe = std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 0"));
    vista.linhasCancelamento =
        std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 1"));
    std::function<void(int)> aoAutorizar;
    int autorizacao = 0;
    {
      std::lock_guard<std::mutex> trava(mutex_);
      chamadas_.push_back(vista);
      if (EAutorizacao(vista)) {
        autorizacao = ++autorizacoes_;
        aoAutorizar = aoAutorizar_;
      }
    }
    if (aoAutorizar) aoAutorizar(autorizacao);
  }
  static bool EAutorizacao(const TChamadaVista& chamada) { return chamada.servico == "NFeAutorizacao4"; }
  std::vector<TChamadaVista> Chamadas() {
    std::lock_guard<std::mutex> trava(mutex_);
    return chamadas_;
  }
  std::vector<TChamadaVista> Autorizacoes() {
    std::vector<TChamadaVista> autorizacoes;
    for (const TChamadaVista& chamada : Chamadas())
      if (EAutorizacao(chamada)) autorizacoes.push_back(chamada);
    return autorizacoes;
  }
  // The ERP's sale of the company, as its NF-e number `numero`.
  void Vende(const TEmpresaTeste& empresa, int numero) {
    estrada.Instalacao().InsereEntrada(VendaDaEmpresa(empresa.cnpj, empresa.uf, numero).c_str(),
                                       std::string(empresa.cnpj) + "@1@1");
  }
  // Four sales of one company, and the ERP's cancellation of the first
  // inserted as the second is authorised, while the pass runs.
  void CancelaDuranteOPasso() {
    for (int numero = 1; numero <= 4; ++numero) Vende(kSaoPaulo, numero);
    aoAutorizar_ = [this](int autorizacao) {
      if (autorizacao != 2) return;
      const std::string cancelamento = "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" +
                                       ChaveDaVenda(kSaoPaulo.cnpj, kSaoPaulo.uf, 1) +
                                       ";135240000000001;Cancelamento por erro de digitacao\n";
      estrada.Instalacao().InsereEntrada(cancelamento.c_str(), std::string(kSaoPaulo.cnpj) + "@1@1");
    };
  }
  void Tique() { menu.Principal().tmProcessaRequisicaoTimer(); }
  int Linhas(int kind) {
    return std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = :K",
                                                {{"K", TValor::Inteiro(kind)}}));
  }

  std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();
  std::mutex mutex_;
  std::vector<TChamadaVista> chamadas_;
  int autorizacoes_ = 0;
  // Run on the stand-in's thread as the n-th authorisation arrives.
  std::function<void(int)> aoAutorizar_;
};

// A branch's batch does not hold the other branches: the companies take
// turns in the pass, and each NF-e is answered to the ERP right after its
// authorisation, before the next NF-e is authorised.
TEST_F(MuitasEmpresas, CompaniesTakeTurnsAndEachLineFollowsItsAuthorisation) {
  for (int numero = 1; numero <= 3; ++numero) Vende(kSaoPaulo, numero);
  Vende(kParana, 1);
  Vende(kBahia, 1);
  Tique();
  const std::vector<TChamadaVista> autorizacoes = Autorizacoes();
  ASSERT_EQ(autorizacoes.size(), 5u) << ::testing::PrintToString(saida.Mensagens());
  // The rows taken in the companies' turn (their calls then overlap, and
  // SEFAZ may answer them in any order).
  std::vector<std::string> ordem;
  for (const std::string& mensagem : saida.Mensagens())
    if (mensagem.rfind("Processando Nfe: [", 0) == 0) ordem.push_back(mensagem.substr(24, 14));
  EXPECT_EQ(ordem, (std::vector<std::string>{kSaoPaulo.cnpj, kParana.cnpj, kBahia.cnpj, kSaoPaulo.cnpj,
                                             kSaoPaulo.cnpj}));
  for (std::size_t i = 0; i < autorizacoes.size(); ++i)
    EXPECT_EQ(autorizacoes[i].linhasNfe, static_cast<int>(i)) << "authorisation " << i + 1;
  // The journal said the backlog while the pass ran.
  EXPECT_GE(saida.Conta("Pendentes durante o processamento: requisições do ERP não lidas: ["), 1);
  // Each NF-e answered once.
  EXPECT_EQ(Linhas(0), 5);
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor("select count(distinct DOCUMENTDATA) from qzevsaida")), 5);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// A cancellation the ERP sends while a long sending pass runs is taken,
// sent and answered between the pass's rows, not after the backlog.
TEST_F(MuitasEmpresas, ACancellationInsertedMidPassIsServedBetweenTheRows) {
  CancelaDuranteOPasso();
  Tique();
  const std::vector<TChamadaVista> autorizacoes = Autorizacoes();
  ASSERT_EQ(autorizacoes.size(), 4u) << ::testing::PrintToString(saida.Mensagens());
  // Answered before the third NF-e was authorised.
  EXPECT_EQ(autorizacoes[2].linhasCancelamento, 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Linhas(1), 1);
  EXPECT_EQ(Linhas(0), 4);
}

// The same cancellation, registered by SEFAZ whose answer is lost (the
// connection reset after SEFAZ acted): the pass goes on, and the next
// attempts settle it from the key's situation at SEFAZ; the ERP gets one
// cancellation line and SEFAZ is never sent a second cancellation.
TEST_F(MuitasEmpresas, ACancellationServedMidPassWhoseAnswerIsLostIsAnsweredOnce) {
  CancelaDuranteOPasso();
  tezmo::fakes::TRoteiroSefaz perdida;
  perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Evento, perdida);
  agendador.agora = Now();
  Tique();
  const auto eventos = [this] {
    const std::vector<TChamadaVista> chamadas = Chamadas();
    return std::count_if(chamadas.begin(), chamadas.end(),
                         [](const TChamadaVista& c) { return c.servico.find("Evento") != std::string::npos; });
  };
  ASSERT_EQ(Autorizacoes().size(), 4u) << ::testing::PrintToString(saida.Mensagens());
  ASSERT_EQ(eventos(), 1);
  EXPECT_EQ(Linhas(1), 0);
  EXPECT_EQ(Linhas(0), 4);
  for (int tique = 0; tique < 180 && Linhas(1) == 0; ++tique) {
    agendador.agora += 20.0 / 86400;
    Tique();
  }
  for (int tique = 0; tique < 10; ++tique) {
    agendador.agora += 20.0 / 86400;
    Tique();
  }
  EXPECT_EQ(Linhas(1), 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(eventos(), 1);
  EXPECT_EQ(Linhas(0), 4);
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 1 and DOCUMENTDATA like '%135%'"),
            "1");
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// A DF-e distribution that comes due while a long sending pass runs (the
// timer's background task hands it to the main thread) waits no more than
// the row being served: it runs between two rows.
TEST_F(MuitasEmpresas, ADistributionDueMidPassRunsBetweenTheRows) {
  for (int numero = 1; numero <= 3; ++numero) Vende(kSaoPaulo, numero);
  std::thread tarefa;
  std::atomic<int> rodouNaAutorizacao{0};
  aoAutorizar_ = [&](int autorizacao) {
    if (autorizacao != 1) return;
    tarefa = std::thread([&] {
      agendador.Fila().ExecutaEAguarda([&] {
        {
          std::lock_guard<std::mutex> trava(mutex_);
          rodouNaAutorizacao = autorizacoes_;
        }
        menu.dmPexoServicos().ProcessaDownloadAutomatico(kSaoPaulo.cnpj);
      });
    });
    agendador.Fila().AguardaPendentes(1);
  };
  Tique();
  agendador.Fila().Drena();  // releases the task however the tick went
  tarefa.join();
  EXPECT_EQ(rodouNaAutorizacao.load(), 1) << "it ran after the authorisation it came in";
  EXPECT_EQ(Linhas(0), 3);
}

// One state's authoriser out of service (HTTP 503): after its first call
// to each service its addresses are paused for every row bound to them,
// those rows wait for their next attempt, and the other states' NF-e are
// authorised and answered in the same pass.
TEST_F(MuitasEmpresas, AnAuthoriserOutOfServiceHoldsOnlyItsOwnRows) {
  const std::string bahia =
      estrada.Instalacao().Valor("select WS_AUTORIZACAO from QZEV_ESTADOS where COD_UF = 29");
  ASSERT_NE(bahia, estrada.Instalacao().Valor("select WS_AUTORIZACAO from QZEV_ESTADOS where COD_UF = 35"));
  estrada.Sefaz().DefineForaDeServico(bahia);
  for (int numero = 1; numero <= 3; ++numero) {
    Vende(kBahia, numero);
    Vende(kSaoPaulo, numero);
  }
  Tique();
  std::set<std::string> servicosDaBahia;
  int chamadasDaBahia = 0;
  for (const TChamadaVista& chamada : Chamadas())
    if (chamada.conjunto == bahia) {
      ++chamadasDaBahia;
      servicosDaBahia.insert(chamada.servico);
    }
  // One probe per service of the authoriser.
  EXPECT_EQ(chamadasDaBahia, static_cast<int>(servicosDaBahia.size())) << ::testing::PrintToString(servicosDaBahia);
  EXPECT_EQ(Linhas(0), 3) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor(
                "select count(*) from QZEV_REQANDAMENTO where EMITENTE = :C and SITUACAO = 9",
                {{"C", TValor::Texto(kSaoPaulo.cnpj)}})),
            3);
  // The other rows of the state wait for their next attempt, put off.
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor(
                "select count(*) from QZEV_REQANDAMENTO where EMITENTE = :C and SITUACAO = 0",
                {{"C", TValor::Texto(kBahia.cnpj)}})),
            3);
  const std::vector<std::string> mensagens = saida.Mensagens();
  EXPECT_TRUE(std::any_of(mensagens.begin(), mensagens.end(), [](const std::string& mensagem) {
    return mensagem.find("Chamada não feita: o autorizador do serviço") != std::string::npos;
  })) << ::testing::PrintToString(mensagens);
}

}  // namespace
