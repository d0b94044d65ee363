// The designed waits of the NF-e kept per row, on the program's clock: each
// NF-e waits its seven seconds between its consultation and its sending,
// as SEFAZ sees them (per key, at the stand-in), while the server consults
// and sends the others; no more of one authoriser's NF-e wait at once than
// the settings allow, a full authoriser holds none of the others, and a
// key in its wait is not consulted again by a second request of it.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EmpresasDosEstadosTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "ServidorNaEstradaTeste.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TRequisicaoSefaz;

namespace {

constexpr double kSegundo = 1.0 / 86400;
// The clock's days carry a wait to the millisecond, no finer.
constexpr double kMilissegundo = 0.001;

// The program's clock, moved by the server's sleeps and by each call, which
// takes SEFAZ a second of it.
class TAgendadorDasEsperas : public TAgendadorTeste {
 public:
  TDateTime Agora() override { return relogio.load(); }
  void Aguarda(int milissegundos) override {
    esperas.push_back(milissegundos);
    Avanca(milissegundos / 1000.0);
  }
  void Avanca(double segundos) {
    if (antesDeAvancar) antesDeAvancar();
    relogio = relogio.load() + segundos * kSegundo;
  }
  std::atomic<TDateTime> relogio{EncodeDate(2026, 12, 15) + EncodeTime(10, 0, 0)};
  // Run before each step of the clock (on the thread that moves it).
  std::function<void()> antesDeAvancar;
};

// A call as it reached the stand-in: which service, for which key, when.
struct TChamadaVista {
  std::string servico;
  std::string chave = {};
  double segundos = 0;  // on the program's clock, after the start
};

class EsperasEstacionadas : public ::testing::Test, protected TServidorNaEstrada<TAgendadorDasEsperas> {
 protected:
  // `portaSmtp`: the companies mail each NF-e through the mail server
  // there (none: they do not mail).
  void Prepara(int esperasPorAutorizador = 0, int portaSmtp = 0) {
    for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia})
      estrada.InsereEmpresa(empresa.cnpj, false, empresa.uf);
    if (portaSmtp > 0)
      estrada.Instalacao().Executa(
          "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
          " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
          {{"PORTA", TValor::Inteiro(portaSmtp)}});
    // The connection file's setting, read at the start.
    if (esperasPorAutorizador > 0) {
      const std::string arquivo = estrada.Instalacao().Pasta() + "/TezmoNFeConexao.dat";
      std::string conexao = LeArquivo(arquivo);
      conexao.insert(conexao.find("[CONFIG]\r\n") + 10,
                     "ESPERAS_POR_AUTORIZADOR=" + std::to_string(esperasPorAutorizador) + "\r\n");
      GravaArquivo(arquivo, conexao);
    }
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
    estrada.ConjuntosDaSefaz();
    inicio_ = agendador.relogio.load();
    estrada.Sefaz().SetAoReceber([this](const TRequisicaoSefaz& r) { Recebida(r); });
  }
  void TearDown() override { estrada.Sefaz().SetAoReceber({}); }

  void Vende(const TEmpresaTeste& empresa, int numero) {
    estrada.Instalacao().InsereEntrada(VendaDaEmpresa(empresa.cnpj, empresa.uf, numero).c_str(),
                                       std::string(empresa.cnpj) + "@1@1");
    std::lock_guard<std::mutex> trava(mutex_);
    chaves_.push_back(ChaveDaVenda(empresa.cnpj, empresa.uf, numero));
  }
  void Recebida(const TRequisicaoSefaz& r) {
    std::function<void(const TChamadaVista&)> aoReceber;
    TChamadaVista vista;
    {
      std::lock_guard<std::mutex> trava(mutex_);
      vista = {.servico = r.Sufixo, .segundos = (agendador.relogio.load() - inicio_) / kSegundo};
      for (const std::string& chave : chaves_)
        if (r.Envelope.find(chave) != std::string::npos) vista.chave = chave;
      chamadas_.push_back(vista);
      aoReceber = aoReceber_;
    }
    if (aoReceber) aoReceber(vista);
    agendador.Avanca(1);
  }
  std::vector<TChamadaVista> Chamadas() {
    std::lock_guard<std::mutex> trava(mutex_);
    return chamadas_;
  }
  // When each key was first seen by `servico`.
  std::map<std::string, double> Primeiras(const std::string& servico) {
    std::map<std::string, double> vistas;
    for (const TChamadaVista& chamada : Chamadas())
      if (chamada.servico == servico && !chamada.chave.empty()) vistas.try_emplace(chamada.chave, chamada.segundos);
    return vistas;
  }
  int Linhas() { return std::stoi(estrada.Instalacao().Valor("select count(distinct DOCUMENTDATA) from qzevsaida")); }
  void Tique() { menu.Principal().tmProcessaRequisicaoTimer(); }

  static constexpr const char* kConsulta = "NFeConsultaProtocolo4";
  static constexpr const char* kAutorizacao = "NFeAutorizacao4";

  std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();
  std::mutex mutex_;
  std::vector<std::string> chaves_;
  std::vector<TChamadaVista> chamadas_;
  // Run on the stand-in's thread as each call arrives.
  std::function<void(const TChamadaVista&)> aoReceber_;
  TDateTime inicio_ = 0;
};

// Six NF-e of three states in one tick: each waits its seven seconds
// between its consultation and its sending, and while one waits the others
// are consulted, so the tick takes far less than the waits one after the
// other.
TEST_F(EsperasEstacionadas, EachNfeWaitsItsSevenSecondsWhileTheOthersAreConsultedAndSent) {
  Prepara();
  for (int numero = 1; numero <= 2; ++numero)
    for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia}) Vende(empresa, numero);
  Tique();
  ASSERT_EQ(Linhas(), 6) << ::testing::PrintToString(saida.Mensagens());
  const auto consultas = Primeiras(kConsulta), autorizacoes = Primeiras(kAutorizacao);
  ASSERT_EQ(consultas.size(), 6u);
  ASSERT_EQ(autorizacoes.size(), 6u);
  for (const auto& [chave, consultada] : consultas) {
    // The consultation's own second, then the seven of the wait.
    EXPECT_GE(autorizacoes.at(chave) - consultada, 8.0 - kMilissegundo) << chave;
    // Each sent once.
    int enviadas = 0;
    for (const TChamadaVista& chamada : Chamadas())
      enviadas += chamada.servico == kAutorizacao && chamada.chave == chave;
    EXPECT_EQ(enviadas, 1) << chave;
  }
  // All six were consulted before the first was sent: they waited together.
  double ultimaConsulta = 0, primeiraAutorizacao = 1e9;
  for (const auto& [chave, segundos] : consultas) ultimaConsulta = std::max(ultimaConsulta, segundos);
  for (const auto& [chave, segundos] : autorizacoes) primeiraAutorizacao = std::min(primeiraAutorizacao, segundos);
  EXPECT_LT(ultimaConsulta, primeiraAutorizacao);
  EXPECT_LT((agendador.relogio.load() - inicio_) / kSegundo, 6 * 7.0);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// With two NF-e of one authoriser allowed in their waits, no third of São
// Paulo's is consulted before one of the two was sent; a sale of Paraná that
// arrives while São Paulo's are full is consulted and waits at once.
TEST_F(EsperasEstacionadas, AFullAuthoriserKeepsItsOwnRowsBackAndHoldsNoneOfTheOthers) {
  Prepara(2);
  for (int numero = 1; numero <= 4; ++numero) Vende(kSaoPaulo, numero);
  // The ERP's sale of Paraná, inserted as São Paulo's second NF-e is
  // consulted.
  int consultasSaoPaulo = 0;
  aoReceber_ = [&](const TChamadaVista& chamada) {
    if (chamada.servico != kConsulta || chamada.chave.compare(0, 2, "35") != 0 || ++consultasSaoPaulo != 2) return;
    Vende(kParana, 1);
  };
  Tique();
  ASSERT_EQ(Linhas(), 5) << ::testing::PrintToString(saida.Mensagens());
  // São Paulo's NF-e consulted and not yet sent, as each call arrived.
  std::map<std::string, bool> aguardando;
  std::size_t maximo = 0;
  double primeiraAutorizacaoSaoPaulo = -1, consultaParana = -1;
  for (const TChamadaVista& chamada : Chamadas()) {
    const bool saoPaulo = chamada.chave.compare(0, 2, "35") == 0;
    if (saoPaulo && chamada.servico == kConsulta) aguardando[chamada.chave] = true;
    if (saoPaulo && chamada.servico == kAutorizacao) {
      aguardando.erase(chamada.chave);
      if (primeiraAutorizacaoSaoPaulo < 0) primeiraAutorizacaoSaoPaulo = chamada.segundos;
    }
    if (!saoPaulo && chamada.servico == kConsulta && consultaParana < 0) consultaParana = chamada.segundos;
    maximo = std::max(maximo, aguardando.size());
  }
  EXPECT_EQ(maximo, 2u);
  ASSERT_GE(consultaParana, 0);
  EXPECT_LT(consultaParana, primeiraAutorizacaoSaoPaulo);
  const auto consultas = Primeiras(kConsulta), autorizacoes = Primeiras(kAutorizacao);
  for (const auto& [chave, consultada] : consultas) EXPECT_GE(autorizacoes.at(chave) - consultada, 8.0 - kMilissegundo) << chave;
}

// The ERP sends the same sale twice: the second request of the key is not
// consulted while the first waits to be sent, so the NF-e goes to SEFAZ
// once and the second request learns it from its consultation.
TEST_F(EsperasEstacionadas, ASecondRequestOfAKeyInItsWaitIsNotConsultedBeforeTheFirstWasSent) {
  Prepara();
  Vende(kSaoPaulo, 1);
  Vende(kSaoPaulo, 1);
  Vende(kParana, 1);
  Tique();
  int enviadas = 0;
  for (const TChamadaVista& chamada : Chamadas())
    enviadas += chamada.servico == kAutorizacao && chamada.chave.compare(0, 2, "35") == 0;
  EXPECT_EQ(enviadas, 1) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 0")), 3);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// The consultations of three states' NF-e are in flight together: SEFAZ
// holds all three at once. A stop asked then ends every call under way at
// once; each row goes back to wait, and nothing is sent.
TEST_F(EsperasEstacionadas, CallsOfThreeNfeAreInFlightTogetherAndAStopEndsThemAll) {
  Prepara();
  tezmo::fakes::TRoteiroSefaz retida;
  retida.Falha = tezmo::fakes::TFalhaFake::Atraso;
  for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia}) {
    Vende(empresa, 1);
    estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Consulta, retida);
  }
  bool retidas = false;
  std::thread parada([&] {
    retidas = estrada.Sefaz().EsperaChamadasRetidas(3, 120000);
    agendador.PedeParada();
  });
  Tique();
  parada.join();
  ASSERT_TRUE(retidas) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(Primeiras(kAutorizacao).size(), 0u);
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 0"), "3");
  EXPECT_EQ(Linhas(), 0);
}

// Each NF-e's mail leaves a second after its answer, as the mail server
// sees it per key, while the other NF-e's calls and waits go on: the
// authorisation's own second on the clock, then the mail's.
TEST_F(EsperasEstacionadas, EachNfeIsMailedASecondAfterItsAuthorisationWhileTheOthersGoOn) {
  tezmo::fakes::FakeSmtp smtp({});
  Prepara(0, smtp.Porta());
  for (int numero = 1; numero <= 2; ++numero)
    for (const TEmpresaTeste& empresa : {kSaoPaulo, kParana, kBahia}) Vende(empresa, numero);
  // When each key's mail was first seen, on the program's clock.
  std::mutex mutex;
  std::map<std::string, double> enviadas;
  const auto confere = [&] {
    std::lock_guard<std::mutex> trava(mutex);
    const double agora = (agendador.relogio.load() - inicio_) / kSegundo;
    for (const auto& mensagem : smtp.Mensagens())
      for (const std::string& chave : chaves_)
        if (mensagem.Dados.find(chave) != std::string::npos) enviadas.try_emplace(chave, agora);
  };
  agendador.antesDeAvancar = confere;
  Tique();
  agendador.antesDeAvancar = nullptr;
  confere();
  ASSERT_EQ(Linhas(), 6) << ::testing::PrintToString(saida.Mensagens());
  ASSERT_EQ(enviadas.size(), 6u) << ::testing::PrintToString(saida.Mensagens());
  const auto autorizacoes = Primeiras(kAutorizacao);
  for (const auto& [chave, enviada] : enviadas) EXPECT_GE(enviada - autorizacoes.at(chave), 2.0 - kMilissegundo) << chave;
}

}  // namespace
