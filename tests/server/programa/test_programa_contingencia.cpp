// The server program itself killed (SIGKILL) on a day in SVC contingency,
// against the SEFAZ stand-in playing SVC-AN and the state as two
// authorisers (the state never learns the NF-e here): between SVC's
// authorisation and its storing, and while SVC held a cancel-or-void's
// cancellation. Started again, the program settles each request with one
// line, true to what SVC did, and never voids the number of the NF-e SVC
// holds authorised.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kSvcAn = "94";  // SP's SVC among the shipped sets

class ProgramaContingenciaSvc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    ops.Estrada().ConjuntosDaSefaz();
    ops.Sefaz().DefineContingenciaSvc({kSvcAn}, -1);
  }
  void TearDown() override {
    if (pid_ > 0) Termina(SIGKILL);
  }
  void Inicia() { pid_ = IniciaPrograma(ops.Instalacao()); }
  void Termina(int sinal) {
    kill(pid_, sinal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The next call of `grupo` processed and recorded by the stand-in, which
  // then holds it unanswered.
  void Pendura(TGrupoSefaz grupo) {
    TRoteiroSefaz roteiro;
    roteiro.Falha = TFalhaFake::AtrasoAposProcessar;
    ops.Sefaz().Roteiriza(grupo, roteiro);
  }
  void PedeCanInu() {
    ops.Instalacao().InsereEntrada(PedidoCanInu(kChaveSvc400).c_str(), std::string(kCnpjEmpresa) + "@1@1");
  }
  int Linhas(int kind) {
    return std::stoi(ops.Instalacao().Valor("select count(*) from qzevsaida where KIND = " + std::to_string(kind)));
  }
  std::vector<std::string> Linha(int kind) {
    return Campos(
        ops.Instalacao().Valor("select DOCUMENTDATA from qzevsaida where KIND = " + std::to_string(kind)));
  }
  // The cancel-or-void answered once, as the cancellation SVC registered
  // with its protocol; no number voided.
  void ConfereCancelamentoUnico() {
    EXPECT_EQ(Linhas(1), 1);
    EXPECT_EQ(Linhas(2), 0);
    const auto campos = Linha(1);
    ASSERT_GT(campos.size(), 5u);
    EXPECT_EQ(campos[1], "135");
    EXPECT_FALSE(campos[5].empty());
    EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
    const auto eventos = ops.Pedidos("envEvento");
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_EQ(eventos[0].Caminho, std::string("/hom/") + kSvcAn + "/NFeRecepcaoEvento4");
  }
  std::string Saida() { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); }

  TOperacoesSefaz ops;

 private:
  pid_t pid_ = -1;
};

// SVC authorised the NF-e and the program died before its answer was
// stored: the restart asks SVC, stores the NF-e with SVC's protocol and
// answers it once; its cancel-or-void then cancels it at SVC.
TEST_F(ProgramaContingenciaSvc, KilledBetweenSvcsAuthorisationAndItsStoringEachRequestIsAnsweredOnce) {
  Pendura(TGrupoSefaz::Autorizacao);
  const std::int64_t sequencia =
      ops.Estrada().InsereEnvio(NfeSvc400(), 0, "4.00", kChaveSvc400, kCnpjEmpresa, "", kEmailDestinatario);
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return ops.Pedidos("enviNFe").size() == 1; })) << Saida();
  Termina(SIGKILL);
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return ops.Estrada().Linhas().size() == 1 && ops.Estrada().Coluna(sequencia, "SITUACAO") == "9";
  })) << Saida();
  const auto emissao = Campos(ops.Estrada().Linhas().front());
  ASSERT_GT(emissao.size(), 7u);
  EXPECT_EQ(emissao[3], kChaveSvc400);
  EXPECT_EQ(emissao[7], "100");
  EXPECT_EQ(emissao[5], SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false));
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 1u);
  for (const auto& consulta : ops.Pedidos("consSitNFe"))
    EXPECT_EQ(consulta.Caminho, std::string("/hom/") + kSvcAn + "/NFeConsultaProtocolo4");

  PedeCanInu();
  ASSERT_TRUE(AguardaEstado([&] { return Linhas(1) + Linhas(2) > 0; })) << Saida();
  Termina(SIGTERM);
  ConfereCancelamentoUnico();
}

// The cancel-or-void of the NF-e SVC authorised, killed while SVC held its
// registered cancellation unanswered: the restart finds it in SVC's
// situation of the key and answers it once; the number is never voided,
// though the state never heard of the NF-e.
TEST_F(ProgramaContingenciaSvc, KilledDuringTheCancelOrVoidOfAnSvcKeyTheRestartAnswersTheCancellationAndVoidsNothing) {
  auto envio = ops.Estrada().Operacao(ops.Estrada().InsereEnvio(NfeSvc400(), 1, "4.00", kChaveSvc400));
  ASSERT_TRUE(envio->ExecutaEnvio().sucesso);
  Pendura(TGrupoSefaz::Evento);
  PedeCanInu();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return ops.Pedidos("envEvento").size() == 1; })) << Saida();
  Termina(SIGKILL);
  EXPECT_EQ(Linhas(1) + Linhas(2), 0);

  // The NF-e's own line (its row waits for the finalisation) is written by
  // the same program: only the cancel-or-void's lines count here.
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Linhas(1) + Linhas(2) > 0; })) << Saida();
  Termina(SIGTERM);
  ConfereCancelamentoUnico();
}

}  // namespace
