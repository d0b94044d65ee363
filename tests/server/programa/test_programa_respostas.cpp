// The server program itself stopped in the middle of an event call (killed,
// or asked to end): started again, it settles the event with SEFAZ and the
// ERP gets exactly one line, true to what SEFAZ did.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "EstradaEnvioTeste.h"
#include "FakeSefaz.h"
#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

class ProgramaEventos : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'"
        " where COD_WEBSERVICE = 1",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
  }
  void TearDown() override {
    if (pid_ > 0) Termina(SIGKILL);
  }

  std::int64_t InsereCartaCorrecao() {
    const std::string chave = kChave400;
    const std::string texto = "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" +
                              kCnpjEmpresa + ";" + chave +
                              ";2024-12-10T10:15:30-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;"
                              "Endereco de entrega corrigido\n";
    return estrada.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  }
  void Inicia() { pid_ = IniciaPrograma(estrada.Instalacao()); }
  // Ends the program with the signal; true when it ended by itself (within
  // the bound of AguardaEstado) after SIGTERM.
  bool Termina(int sinal) {
    kill(pid_, sinal);
    int status = 0;
    const bool terminou = AguardaEstado([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!terminou) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return terminou;
  }
  // The requests the stand-in took whose message is `raiz`.
  int Pedidos(const char* raiz) {
    int n = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) n += r.RaizMensagem == raiz;
    return n;
  }
  int Eventos() { return Pedidos("envEvento"); }
  std::string Saida() { return LeArquivo(estrada.Instalacao().Pasta() + "/saida.txt"); }
  // The event's row taken with its message sent, and the stand-in holding
  // the call.
  bool AguardaChamadaPendurada() {
    return AguardaEstado([&] {
      return estrada.Sefaz().EmAtendimento() == 1 &&
             estrada.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 1"
                                        " and XML_ENVIADO is not null") == "1";
    });
  }
  std::string Coluna(const char* coluna) {
    return estrada.Instalacao().Valor(std::string("select ") + coluna + " from QZEV_REQANDAMENTO");
  }

  TEstradaEnvio estrada;

 private:
  pid_t pid_ = -1;
};

// Killed while SEFAZ held the registered event without answering.
TEST_F(ProgramaEventos, KilledAfterSefazRegisteredTheEventTheRestartAnswersItOnce) {
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, pendura);
  InsereCartaCorrecao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Eventos() == 1; })) << Saida();
  Termina(SIGKILL);
  EXPECT_TRUE(estrada.Linhas().empty());

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Linhas().size() == 1; })) << Saida();
  Termina(SIGTERM);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  EXPECT_EQ(campos[4], "135");
  EXPECT_FALSE(campos[13].empty());  // the protocol SEFAZ gave the first sending
  EXPECT_EQ(Eventos(), 1);
}

// SEFAZ registered the event but its answer names another sequence: the
// program stores nothing and leaves the row waiting; killed there and
// started again, it settles the event by the key with one line, 135, and
// never sends it a second time.
TEST_F(ProgramaEventos, AnAnswerNamingAnotherEventIsNotStoredAndAfterAKillTheRestartAnswersItOnce) {
  TRoteiroSefaz divergente;
  divergente.Divergencias = {{"nSeqEvento", "2"}};
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, divergente);
  InsereCartaCorrecao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Eventos() == 1 && Coluna("SITUACAO") == "0" && Coluna("CODIGO_STATUS") == "9013";
  })) << Coluna("DESCR_STATUS") << "\n" << Saida();
  Termina(SIGKILL);
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevnotas where XML_EVENTO is not null"), "0");

  // Its next attempt brought to now, as if its wait had passed.
  estrada.Instalacao().Executa("update QZEV_TENTATIVAS set PROXIMA = '2000-01-01 00:00:00'");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Linhas().size() == 1; })) << Saida();
  Termina(SIGTERM);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[4], "135") << linhas[0];
  EXPECT_EQ(Eventos(), 1);
}

// SIGTERM while the call hangs ends the program (the call does not wait
// for its time limit); started again, the event is sent and answered once.
TEST_F(ProgramaEventos, SigtermDuringAHangingCallStopsAndTheRestartSettlesIt) {
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::Atraso;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, pendura);
  const std::int64_t entrada = InsereCartaCorrecao();
  Inicia();
  ASSERT_TRUE(AguardaChamadaPendurada()) << Saida();
  EXPECT_TRUE(Termina(SIGTERM)) << Saida();
  EXPECT_EQ(estrada.Instalacao().StatusEntrada(entrada), 7);
  EXPECT_TRUE(estrada.Linhas().empty());

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Linhas().size() == 1; })) << Saida();
  Termina(SIGTERM);
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(Campos(estrada.Linhas()[0])[4], "135");
}

// Killed while SEFAZ held the event unprocessed, and started again where
// the event service cannot be reached: the resend's failure leaves the row
// waiting (0, 9013) with no line, and the next run, with SEFAZ reachable,
// settles it once.
TEST_F(ProgramaEventos, AResendThatCannotConnectAfterARestartWaitsAndIsSettledLater) {
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::Atraso;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, pendura);
  InsereCartaCorrecao();
  Inicia();
  ASSERT_TRUE(AguardaChamadaPendurada()) << Saida();
  Termina(SIGKILL);

  const std::string endereco = estrada.Instalacao().Valor("select HOM_RECEPCAOEVENTO from QZEV_WEBSERVICE"
                                                          " where COD_WEBSERVICE = 1");
  estrada.Instalacao().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = 'https://127.0.0.1:1/fechado'"
                               " where COD_WEBSERVICE = 1");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Coluna("CODIGO_STATUS") == "9013" && Coluna("DESCR_STATUS").find("9012 - ") != std::string::npos;
  })) << Saida() << Coluna("DESCR_STATUS");
  EXPECT_TRUE(Termina(SIGTERM)) << Saida();
  EXPECT_EQ(Coluna("SITUACAO"), "0");
  EXPECT_EQ(Coluna("DESCR_STATUS").rfind(kTextoRequisicaoSemResposta, 0), 0u) << Coluna("DESCR_STATUS");
  EXPECT_TRUE(estrada.Linhas().empty());

  estrada.Instalacao().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL where COD_WEBSERVICE = 1",
                               {{"URL", TValor::Texto(endereco)}});
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Linhas().size() == 1; })) << Saida();
  Termina(SIGTERM);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[4], "135");
  EXPECT_FALSE(Campos(linhas[0])[13].empty());
}

// A cancellation the ERP sends while a sending pass runs is served between
// the pass's rows; killed while SEFAZ held it registered without answering
// (the NF-e's calls going on beside it), the restart answers it once with
// SEFAZ's protocol, never sending it again, and each NF-e of the pass is
// sent and answered once.
TEST_F(ProgramaEventos, KilledBetweenTheRowsAfterSefazRegisteredTheCancellationTheRestartAnswersItOnce) {
  estrada.ConjuntosDaSefaz();
  for (int numero = 1; numero <= 4; ++numero)
    estrada.Instalacao().InsereEntrada(VendaDaEmpresa(kCnpjEmpresa, 35, numero).c_str(),
                                       std::string(kCnpjEmpresa) + "@1@1");
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, pendura);
  // The ERP cancels the first NF-e as the second is being authorised.
  auto autorizacoes = std::make_shared<std::atomic<int>>(0);
  estrada.Sefaz().SetAoReceber([this, autorizacoes](const tezmo::fakes::TRequisicaoSefaz& r) {
    if (r.Sufixo != "NFeAutorizacao4" || ++*autorizacoes != 2) return;
    const std::string cancelamento = "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" +
                                     ChaveDaVenda(kCnpjEmpresa, 35, 1) +
                                     ";135240000000001;Cancelamento por erro de digitacao\n";
    estrada.Instalacao().InsereEntrada(cancelamento.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  });
  auto linhas = [&](int kind) {
    return std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = :K",
                                                {{"K", TValor::Inteiro(kind)}}));
  };
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Eventos() == 1; })) << Saida();
  Termina(SIGKILL);
  estrada.Sefaz().SetAoReceber({});
  EXPECT_EQ(linhas(1), 0);
  // Each NF-e consulted once; those sent while SEFAZ held the cancellation
  // (their calls go on beside it) sent once.
  EXPECT_EQ(Pedidos("consSitNFe"), 4);
  EXPECT_LE(Pedidos("enviNFe"), 4);

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return linhas(1) == 1 && linhas(0) == 4; })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(linhas(1), 1);
  EXPECT_EQ(linhas(0), 4);
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor("select count(distinct DOCUMENTDATA) from qzevsaida where KIND = 0")),
            4);
  EXPECT_EQ(Pedidos("enviNFe"), 4);
  // The protocol SEFAZ gave the cancellation it registered.
  std::string protocolo;
  for (const auto& r : estrada.Sefaz().Requisicoes())
    if (r.RaizMensagem == "envEvento") {
      const std::size_t inicio = r.Resposta.find("<nProt>") + 7;
      protocolo = r.Resposta.substr(inicio, r.Resposta.find("</nProt>") - inicio);
    }
  const auto campos = Campos(estrada.Instalacao().Valor("select DOCUMENTDATA from qzevsaida where KIND = 1"));
  ASSERT_GE(campos.size(), 14u);
  EXPECT_EQ(campos[4], "135");
  EXPECT_EQ(campos[6], ChaveDaVenda(kCnpjEmpresa, 35, 1));
  EXPECT_EQ(campos[13], protocolo);
  EXPECT_FALSE(protocolo.empty());
  EXPECT_EQ(Eventos(), 1);
}

// Four NF-e of one company: the first authorisation, the probe of the
// service's address, is answered; SEFAZ registers the other three and holds
// them unanswered, all three calls in flight together. Killed there, the
// restart settles each by its key's consultation, answers each once and
// sends none again.
TEST_F(ProgramaEventos, KilledWithThreeAuthorisationsInFlightTogetherEachIsAnsweredOnceAndNoneSentAgain) {
  estrada.ConjuntosDaSefaz();
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, {});
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  for (int numero = 1; numero <= 4; ++numero) {
    estrada.Instalacao().InsereEntrada(VendaDaEmpresa(kCnpjEmpresa, 35, numero).c_str(),
                                       std::string(kCnpjEmpresa) + "@1@1");
    if (numero > 1) estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
  }
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Pedidos("enviNFe") == 4 && estrada.Sefaz().EmAtendimento() == 3; }))
      << Saida();
  ASSERT_TRUE(Termina(SIGKILL));
  EXPECT_LE(estrada.Linhas().size(), 1u);

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Linhas().size() == 4; })) << Saida();
  ASSERT_TRUE(Termina(SIGTERM));
  EXPECT_EQ(estrada.Linhas().size(), 4u);
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor("select count(distinct DOCUMENTDATA) from qzevsaida where KIND = 0")),
            4);
  EXPECT_EQ(Pedidos("enviNFe"), 4);
  for (const std::string& linha : estrada.Linhas()) EXPECT_EQ(Campos(linha)[7], "100") << linha;
}

// SIGTERM while three NF-e wait between their consultation and their
// sending: none is sent, each goes back to wait for its next attempt and
// the ERP is told nothing; started again, the program sends and answers
// each once.
TEST_F(ProgramaEventos, SigtermWithNfeInTheirWaitsSendsNoneAndTheRestartAnswersEachOnce) {
  estrada.ConjuntosDaSefaz();
  for (int numero = 1; numero <= 3; ++numero)
    estrada.Instalacao().InsereEntrada(VendaDaEmpresa(kCnpjEmpresa, 35, numero).c_str(),
                                       std::string(kCnpjEmpresa) + "@1@1");
  const auto linhas = [&] { return std::stoi(estrada.Instalacao().Valor("select count(*) from qzevsaida")); };
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Pedidos("consSitNFe") == 3; })) << Saida();
  EXPECT_TRUE(Termina(SIGTERM)) << Saida();
  EXPECT_EQ(Pedidos("enviNFe"), 0);
  EXPECT_EQ(linhas(), 0);
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 0"), "3");

  // Their next attempts brought forward: the restart need not wait out the
  // minute of each.
  estrada.Instalacao().Executa("update QZEV_TENTATIVAS set PROXIMA = '2000-01-01 00:00:00'");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return linhas() == 3; })) << Saida();
  EXPECT_TRUE(Termina(SIGTERM)) << Saida();
  EXPECT_EQ(Pedidos("enviNFe"), 3);
  EXPECT_EQ(std::stoi(estrada.Instalacao().Valor("select count(distinct DOCUMENTDATA) from qzevsaida where KIND = 0")),
            3);
}

// A voiding killed while SEFAZ held it voided without answering: started
// again, the program sends it again and answers the ERP once, as voided.
TEST(ProgramaInutilizacao, KilledAfterSefazVoidedTheRangeTheRestartAnswersItOnceAsVoided) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  TOperacoesSefaz ops;
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, pendura);
  const std::string id = std::string("ID3524") + kCnpjEmpresa + "55001000000010000000012";
  const std::string texto = "0000;4.00;INUTILIZACAO\n1000;" + id + "\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa +
                            ";55;1;10;12;Falha no sistema de faturamento\n10501;ERP\n";
  ops.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  auto saida = [&] { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); };

  pid_t pid = IniciaPrograma(ops.Instalacao());
  ASSERT_TRUE(AguardaEstado([&] { return ops.Pedidos("inutNFe").size() == 1; })) << saida();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  pid = IniciaPrograma(ops.Instalacao());
  const bool respondida = AguardaEstado([&] { return ops.Estrada().Linhas().size() == 1; });
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(respondida) << saida();
  const auto campos = ops.UltimaLinha();
  EXPECT_EQ(campos[3], "102");
  EXPECT_NE(campos[4].find("256"), std::string::npos) << campos[4];
  EXPECT_EQ(ops.KindUltimaLinha(), "2");
  EXPECT_EQ(ops.Pedidos("inutNFe").size(), 2u);
}

// Cancel-or-void killed while SEFAZ held the cancellation registered: the
// restart finds it in the key's situation and answers the cancellation,
// never voiding the number. (The stand-in serves the restart's consultation
// only once it lets the held call go, after a minute: within the wait's
// bound.)
TEST(ProgramaCanInu, KilledAfterSefazRegisteredTheCancellationTheRestartAnswersItOnce) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  TOperacoesSefaz ops;
  ops.AutorizaNfe();  // through the 4.00 services
  ops.Servicos("3.10");
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Evento, pendura);
  const std::string texto = std::string("0000;CANCINUT;") + kChave400 +
                            ";Pedido cancelado pelo cliente;Numero pulado pelo faturamento\n10501;ERP\n";
  ops.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  auto saida = [&] { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); };

  pid_t pid = IniciaPrograma(ops.Instalacao());
  ASSERT_TRUE(AguardaEstado([&] { return ops.Pedidos("envEvento").size() == 1; })) << saida();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  // The NF-e's own line (its row waits for the finalisation) is written by
  // the same program: only the cancellation's lines, of kind 1, count here.
  auto linhasCancelamento = [&] {
    return ops.Instalacao().Valor("select count(*) from qzevsaida where KIND = 1");
  };
  pid = IniciaPrograma(ops.Instalacao());
  auto respondida = [&] { return linhasCancelamento() == "1"; };
  const bool respondeu = AguardaEstado(respondida);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(respondeu) << saida();
  EXPECT_EQ(linhasCancelamento(), "1");
  const auto campos = Campos(ops.Instalacao().Valor("select DOCUMENTDATA from qzevsaida where KIND = 1"));
  EXPECT_EQ(campos[1], "135");
  EXPECT_FALSE(campos[5].empty());
  EXPECT_EQ(ops.Pedidos("envEvento").size(), 1u);
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
}


// An event on the web-service sets a new installation gets, with their
// versions as shipped or as an earlier installation wrote them (the event
// layout's 1.00 beside SEFAZ's NFeRecepcaoEvento4): the program's start-up
// gives the event service the version of its road, so the correction
// letter reaches the 4.00 event service and is answered once; an
// operator's own choice of another address is kept.
class ProgramaConjuntosDaSefaz : public ::testing::TestWithParam<bool> {
 protected:
  bool GravadosAntes() const { return GetParam(); }
  std::string VersaoEvento(const char* ambiente, int conjunto) {
    return estrada.Instalacao().Valor(std::string("select ") + ambiente + "_RECEPCAOEVENTO_VER from QZEV_WEBSERVICE"
                                      " where COD_WEBSERVICE = " + std::to_string(conjunto));
  }

  TEstradaEnvio estrada;
};

TEST_P(ProgramaConjuntosDaSefaz, ACorrectionLetterIsRegisteredWithOneLine) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  estrada.ConjuntosDaSefaz();
  ASSERT_EQ(VersaoEvento("HOM", 35), "4.00");  // SP, the state's own event service
  const std::string outroServico = estrada.Sefaz().Url("hom", "91", "RecepcaoEvento");
  if (GravadosAntes()) {
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set PRO_RECEPCAOEVENTO_VER = '1.00' where PRO_RECEPCAOEVENTO is not null");
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO_VER = '1.00' where HOM_RECEPCAOEVENTO is not null");
    estrada.Instalacao().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL where COD_WEBSERVICE = 91",
                                 {{"URL", TValor::Texto(outroServico)}});
  }
  const std::string chave = kChave400;
  estrada.Instalacao().InsereEntrada(("0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" +
                                      kCnpjEmpresa + ";" + chave +
                                      ";2024-12-10T10:15:30-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;"
                                      "Endereco de entrega corrigido\n")
                                         .c_str(),
                                     std::string(kCnpjEmpresa) + "@1@1");

  const pid_t pid = IniciaPrograma(estrada.Instalacao());
  const bool respondida = AguardaEstado([&] { return estrada.Linhas().size() == 1; });
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(respondida) << LeArquivo(estrada.Instalacao().Pasta() + "/saida.txt");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[4], "135") << linhas[0];
  int eventos = 0;
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    if (r.RaizMensagem != "envEvento") continue;
    ++eventos;
    EXPECT_EQ(r.Caminho, "/hom/35/NFeRecepcaoEvento4");
    EXPECT_FALSE(r.TemCabecalho);
    EXPECT_TRUE(r.Violacoes.empty()) << ::testing::PrintToString(r.Violacoes);
    // The event keeps its own layout, the one SEFAZ's schema requires.
    EXPECT_NE(r.Mensagem.find("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"),
              std::string::npos)
        << r.Mensagem;
    EXPECT_NE(r.Mensagem.find("<evento versao=\"1.00\""), std::string::npos) << r.Mensagem;
  }
  EXPECT_EQ(eventos, 1);
  EXPECT_EQ(VersaoEvento("PRO", 35), "4.00");
  EXPECT_EQ(VersaoEvento("PRO", 91), "4.00");
  EXPECT_EQ(VersaoEvento("HOM", 91), GravadosAntes() ? "1.00" : "4.00");
}

INSTANTIATE_TEST_SUITE_P(Versoes, ProgramaConjuntosDaSefaz, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "GravadosPorInstalacaoAnterior" : "ComoEntregues";
                         });

// The ERP sends the same request twice after SEFAZ did it, the first answer
// delivered or lost on the way: the program answers each request once,
// both as done, with the protocol SEFAZ gave wherever it is held.
class ProgramaRepetidos : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor(); }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool PrimeiraPerdida() const { return GetParam(); }
  // The request sent twice with the program running; the lines of `kind`
  // once both are answered.
  std::vector<std::vector<std::string>> PedeDuasVezes(const std::string& texto, TGrupoSefaz grupo,
                                                      const std::string& raiz, const std::string& kind) {
    if (PrimeiraPerdida()) {
      TRoteiroSefaz corte;
      corte.Falha = TFalhaFake::ResetAposProcessar;
      ops.Sefaz().Roteiriza(grupo, corte);
    }
    const std::string empresa = std::string(kCnpjEmpresa) + "@1@1";
    auto linhas = [&] {
      std::vector<std::vector<std::string>> r;
      for (const TLinhaSaida& linha : ops.Instalacao().LinhasSaida())
        if (std::to_string(linha.kind) == kind) r.push_back(Campos(linha.documento));
      return r;
    };
    ops.Instalacao().InsereEntrada(texto.c_str(), empresa);
    pid_ = IniciaPrograma(ops.Instalacao());
    // SEFAZ did it; its answer reached the ERP, or was lost.
    const bool feita = AguardaEstado([&] {
      return PrimeiraPerdida() ? ops.Pedidos(raiz).size() == 1 : linhas().size() == 1;
    });
    EXPECT_TRUE(feita) << Saida();
    ops.Instalacao().InsereEntrada(texto.c_str(), empresa);
    EXPECT_TRUE(AguardaEstado([&] { return linhas().size() == 2; })) << Saida();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    EXPECT_EQ(ops.Instalacao().Valor(
                  "select count(*) from QZEV_REQANDAMENTO where SITUACAO <> 9 and TIPO_KIND <> 'ENVIO'"),
              "0");
    return linhas();
  }
  std::string Saida() { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); }

  TOperacoesSefaz ops;

 private:
  pid_t pid_ = -1;
};

TEST_P(ProgramaRepetidos, ACancellationIsAnsweredAsRegisteredWithItsProtocolBothTimes) {
  ops.AutorizaNfe();
  const std::string chave = kChave400;
  const std::string texto = "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110111" + chave + "01;35;2;" +
                            kCnpjEmpresa + ";" + chave +
                            ";2024-12-10T10:15:30-03:00;110111;1;1.00\n3100;1.00;Cancelamento;135240000000001;"
                            "Cancelamento por erro de digitacao\n";
  const auto linhas = PedeDuasVezes(texto, TGrupoSefaz::Evento, "envEvento", "1");
  ASSERT_EQ(linhas.size(), 2u);
  for (const auto& campos : linhas) {
    EXPECT_EQ(campos[4], "135") << ::testing::PrintToString(campos);
    EXPECT_EQ(campos[7], "110111");
    EXPECT_FALSE(campos[12].empty());
    EXPECT_FALSE(campos[13].empty());
  }
  EXPECT_EQ(linhas[0][13], linhas[1][13]);
  EXPECT_NE(ops.Nota("XML_CANC").find("<nProt>" + linhas[0][13] + "</nProt>"), std::string::npos);
}

TEST_P(ProgramaRepetidos, AVoidingIsAnsweredAsVoidedBothTimes) {
  const std::string texto = std::string("0000;4.00;INUTILIZACAO\n1000;ID3524") + kCnpjEmpresa +
                            "55001000000010000000012\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa +
                            ";55;1;10;12;Falha no sistema de faturamento\n10501;ERP\n";
  const auto linhas = PedeDuasVezes(texto, TGrupoSefaz::Inutilizacao, "inutNFe", "2");
  ASSERT_EQ(linhas.size(), 2u);
  for (const auto& campos : linhas) EXPECT_EQ(campos[3], "102") << ::testing::PrintToString(campos);
  // SEFAZ's protocol, when its answer came back: also the second time.
  if (!PrimeiraPerdida()) {
    EXPECT_FALSE(linhas[0][13].empty());
    EXPECT_EQ(linhas[1][13], linhas[0][13]);
    EXPECT_EQ(linhas[1][12], linhas[0][12]);
  }
}

TEST_P(ProgramaRepetidos, ACancelOrVoidOfACancelledNfeIsAnsweredAsTheCancellation) {
  ops.AutorizaNfe();
  ops.Servicos("3.10");
  const std::string texto = std::string("0000;CANCINUT;") + kChave400 +
                            ";Pedido cancelado pelo cliente;Numero pulado pelo faturamento\n10501;ERP\n";
  const auto linhas = PedeDuasVezes(texto, TGrupoSefaz::Evento, "envEvento", "1");
  ASSERT_EQ(linhas.size(), 2u);
  for (const auto& campos : linhas) {
    EXPECT_EQ(campos[1], "135") << ::testing::PrintToString(campos);
    EXPECT_FALSE(campos[5].empty());
  }
  EXPECT_EQ(linhas[0][5], linhas[1][5]);
  EXPECT_EQ(ops.Pedidos("envEvento").size(), 1u);
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
}

INSTANTIATE_TEST_SUITE_P(Resposta, ProgramaRepetidos, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PrimeiraPerdida" : "PrimeiraEntregue";
                         });

}  // namespace
