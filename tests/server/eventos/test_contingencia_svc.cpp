// A day in SVC contingency, through real ticks of the server against the
// SEFAZ stand-in over TLS playing SVC-AN and the state as two authorisers:
// an NF-e issued in SVC contingency (tpEmis 6) is authorised at SVC-AN,
// which passes it on to the state only later (when the test says, or after
// a count of the state's consultations). Its cancel-or-void, its events and
// its consultation go to SVC first and to the state when SVC does not know
// the key or serves the state no more (114); a number is never voided while
// an authoriser or this installation holds the NF-e authorised.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

// The shipped sets of state 35 (SP): its own "35", its SVC's "94" (SVC-AN).
constexpr const char* kEstado = "35";
constexpr const char* kSvcAn = "94";

std::string Caminho(const char* conjunto, const char* servico) {
  return std::string("/hom/") + conjunto + "/" + servico;
}

class ContingenciaSvc : public ::testing::Test {
 protected:
  // The NF-e authorised at SVC-AN, the state learning it after
  // `consultasAteTransferir` of its consultations (negative: when told).
  void AutorizaNaSvc(int consultasAteTransferir) {
    ops.Estrada().ConjuntosDaSefaz();
    ops.Sefaz().DefineContingenciaSvc({kSvcAn, "95"}, consultasAteTransferir);
    auto envio = ops.Estrada().Operacao(ops.Estrada().InsereEnvio(NfeSvc400(), 1, "4.00", kChaveSvc400));
    const TResultadoOperacao emissao = envio->ExecutaEnvio();
    ASSERT_TRUE(emissao.sucesso) << emissao.cStat.Texto() << " " << emissao.xMotivo;
    ASSERT_EQ(Caminhos("enviNFe"), std::vector<std::string>{Caminho(kSvcAn, "NFeAutorizacao4")});
    protocolo = SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false);
    ASSERT_FALSE(protocolo.empty());
  }
  void Pede(const std::string& texto) {
    ops.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  }
  // Ticks of the running server until `pronto` holds (ten at most).
  bool Atende(const std::function<bool()>& pronto) {
    for (int tique = 0; tique < 10 && !pronto(); ++tique) ops.Estrada().TiqueDoServidor(saida);
    return pronto();
  }
  int Linhas(int kind) {
    return std::stoi(ops.Instalacao().Valor("select count(*) from qzevsaida where KIND = " + std::to_string(kind)));
  }
  std::vector<std::string> UltimaLinha(int kind) {
    return Campos(ops.Instalacao().Valor("select DOCUMENTDATA from qzevsaida where KIND = " + std::to_string(kind) +
                                         " order by rowid desc"));
  }
  std::string DaRequisicao(const std::string& tipoKind, const std::string& coluna) {
    return ops.Instalacao().Valor("select " + coluna + " from QZEV_REQANDAMENTO where TIPO_KIND = '" + tipoKind +
                                  "' order by SEQUENCIA desc");
  }
  // The paths of the calls whose message is `raiz`, in order.
  std::vector<std::string> Caminhos(const std::string& raiz) {
    std::vector<std::string> caminhos;
    for (const auto& r : ops.Pedidos(raiz)) caminhos.push_back(r.Caminho);
    return caminhos;
  }
  void SemViolacoes() {
    EXPECT_TRUE(ops.Sefaz().Violacoes().empty()) << ::testing::PrintToString(ops.Sefaz().Violacoes());
  }

  TOperacoesSefaz ops;
  TSaidaEventosTeste saida;
  std::string protocolo;  // SVC-AN's
};

std::string CanInu() { return PedidoCanInu(kChaveSvc400); }

std::string Evento(const std::string& tipo, const std::string& detalhe) {
  const std::string chave = kChaveSvc400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;" + tipo + ";1;1.00\n" + detalhe + "\n";
}

// Before SVC passed the NF-e on, the state knows nothing of it: the
// cancel-or-void asks SVC-AN, which holds it authorised, and cancels it
// there; nothing is voided.
TEST_F(ContingenciaSvc, ACancelOrVoidBeforeTheNfeReachedItsStateCancelsItAtSvcAndVoidsNothing) {
  AutorizaNaSvc(-1);
  const std::size_t consultasAntes = Caminhos("consSitNFe").size();
  Pede(CanInu());
  ASSERT_TRUE(Atende([&] { return Linhas(1) + Linhas(2) > 0; })) << DaRequisicao("CANCINUT", "DESCR_STATUS");
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  EXPECT_EQ(Linhas(2), 0);
  const auto campos = UltimaLinha(1);
  ASSERT_GE(campos.size(), 6u);
  EXPECT_EQ(campos[1], "135");
  EXPECT_EQ(campos[3], kChaveSvc400);
  const std::vector<std::string> consultas = Caminhos("consSitNFe");
  ASSERT_GT(consultas.size(), consultasAntes);
  EXPECT_EQ(consultas.back(), Caminho(kSvcAn, "NFeConsultaProtocolo4"));
  EXPECT_EQ(Caminhos("envEvento"), std::vector<std::string>{Caminho(kSvcAn, "NFeRecepcaoEvento4")});
  EXPECT_NE(SeparaTagXml(ops.Pedidos("envEvento").back().Mensagem, "nProt", false), "");
  EXPECT_EQ(SeparaTagXml(ops.Pedidos("envEvento").back().Mensagem, "nProt", false), protocolo);
  EXPECT_FALSE(ops.Nota("XML_CANC").empty());
  SemViolacoes();
}

// SVC stopped serving the state (114) before passing the NF-e on, so no
// authoriser answers it: stored here authorised, its number is not voided;
// the request waits, and once the state has the NF-e it is cancelled there.
TEST_F(ContingenciaSvc, WithSvcDisabledAnNfeStoredAuthorisedWaitsForItsStateAndIsNeverVoided) {
  AutorizaNaSvc(-1);
  ops.Sefaz().DefineSvcDesativada("114");
  Pede(CanInu());
  ASSERT_TRUE(Atende([&] { return DaRequisicao("CANCINUT", "CODIGO_STATUS") == "217"; }))
      << DaRequisicao("CANCINUT", "DESCR_STATUS");
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  EXPECT_EQ(Linhas(1) + Linhas(2), 0);
  EXPECT_EQ(DaRequisicao("CANCINUT", "SITUACAO"), "0");
  EXPECT_NE(DaRequisicao("CANCINUT", "DESCR_STATUS").find("o número não será inutilizado"), std::string::npos)
      << DaRequisicao("CANCINUT", "DESCR_STATUS");
  const std::vector<std::string> consultas = Caminhos("consSitNFe");
  ASSERT_GE(consultas.size(), 2u);
  EXPECT_EQ(consultas[consultas.size() - 2], Caminho(kSvcAn, "NFeConsultaProtocolo4"));  // 114
  EXPECT_EQ(consultas.back(), Caminho(kEstado, "NFeConsultaProtocolo4"));             // 217

  ops.Sefaz().TransfereSvc();
  ops.Instalacao().Executa("delete from QZEV_TENTATIVAS");  // its wait is over
  ASSERT_TRUE(Atende([&] { return Linhas(1) > 0; })) << DaRequisicao("CANCINUT", "DESCR_STATUS");
  EXPECT_EQ(UltimaLinha(1)[1], "135");
  EXPECT_EQ(Caminhos("envEvento"), std::vector<std::string>{Caminho(kEstado, "NFeRecepcaoEvento4")});
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  SemViolacoes();
}

// A number no authoriser knows and this installation never stored is still
// voided, at the state, after SVC said it does not know the key.
TEST_F(ContingenciaSvc, AKeyNeitherSvcNorTheStateKnowsIsVoidedAtTheState) {
  AutorizaNaSvc(-1);
  ops.Instalacao().Executa("delete from qzevnotas");
  ops.Sefaz().DefineSvcDesativada("114");
  Pede(CanInu());
  ASSERT_TRUE(Atende([&] { return Linhas(2) > 0; })) << DaRequisicao("CANCINUT", "DESCR_STATUS");
  EXPECT_EQ(UltimaLinha(2)[3], "102");
  EXPECT_EQ(Caminhos("inutNFe"), std::vector<std::string>{Caminho(kEstado, "NFeInutilizacao4")});
}

struct TCasoEvento {
  const char* nome;
  bool svcDesativada;  // 114 from SVC, the NF-e already at the state
  std::vector<std::string> caminhos;
};

class EventoContingenciaSvc : public ContingenciaSvc, public ::testing::WithParamInterface<TCasoEvento> {};

// The correction letter and the cancellation of the NF-e go to the SVC that
// authorised it, and to the state once SVC is disabled for it.
TEST_P(EventoContingenciaSvc, TheCorrectionLetterAndTheCancellationGoWhereTheNfeIs) {
  const TCasoEvento& caso = GetParam();
  AutorizaNaSvc(-1);
  if (caso.svcDesativada) {
    ops.Sefaz().TransfereSvc();
    ops.Sefaz().DefineSvcDesativada("114");
  }
  Pede(Evento("110110", "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido"));
  ASSERT_TRUE(Atende([&] { return Linhas(4) > 0; })) << DaRequisicao("EVENTO", "DESCR_STATUS");
  EXPECT_EQ(UltimaLinha(4)[4], "135");
  Pede(Evento("110111", "3100;1.00;Cancelamento;" + protocolo + ";Cancelamento por erro de digitacao"));
  ASSERT_TRUE(Atende([&] { return Linhas(1) > 0; })) << DaRequisicao("EVENTO", "DESCR_STATUS");
  EXPECT_EQ(UltimaLinha(1)[4], "135");
  std::vector<std::string> esperados = caso.caminhos;
  esperados.insert(esperados.end(), caso.caminhos.begin(), caso.caminhos.end());
  EXPECT_EQ(Caminhos("envEvento"), esperados);
  EXPECT_FALSE(ops.Nota("XML_EVENTO").empty());
  EXPECT_FALSE(ops.Nota("XML_CANC").empty());
  SemViolacoes();
}

INSTANTIATE_TEST_SUITE_P(
    Svc, EventoContingenciaSvc,
    ::testing::Values(TCasoEvento{"AntesDaTransferencia", false, {Caminho(kSvcAn, "NFeRecepcaoEvento4")}},
                      TCasoEvento{"SvcDesativada",
                                  true,
                                  {Caminho(kSvcAn, "NFeRecepcaoEvento4"), Caminho(kEstado, "NFeRecepcaoEvento4")}}),
    [](const ::testing::TestParamInfo<TCasoEvento>& info) { return info.param.nome; });

// SVC registered the correction letter and its answer was lost: the next
// attempt finds the event in SVC's situation of the key, answers it once
// and sends nothing again.
TEST_F(ContingenciaSvc, ALostAnswerOfSvcIsSettledBySvcsSituationOfTheKey) {
  AutorizaNaSvc(-1);
  tezmo::fakes::TRoteiroSefaz perdida;
  perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
  ops.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Evento, perdida);
  Pede(Evento("110110", "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido"));
  ASSERT_TRUE(Atende([&] { return DaRequisicao("EVENTO", "CODIGO_STATUS") == "9013"; }))
      << DaRequisicao("EVENTO", "DESCR_STATUS");
  EXPECT_EQ(Linhas(4), 0);
  ops.Instalacao().Executa("delete from QZEV_TENTATIVAS");  // its wait is over
  ASSERT_TRUE(Atende([&] { return Linhas(4) > 0; })) << DaRequisicao("EVENTO", "DESCR_STATUS");
  EXPECT_EQ(Linhas(4), 1);
  EXPECT_EQ(UltimaLinha(4)[4], "135");
  EXPECT_FALSE(UltimaLinha(4)[13].empty());
  EXPECT_EQ(Caminhos("envEvento"), std::vector<std::string>{Caminho(kSvcAn, "NFeRecepcaoEvento4")});
  EXPECT_EQ(Caminhos("consSitNFe").back(), Caminho(kSvcAn, "NFeConsultaProtocolo4"));
  EXPECT_FALSE(ops.Nota("XML_EVENTO").empty());
}

// The ERP's consultation of the key: answered by SVC while it serves the
// state; with SVC disabled, by the state, which knows the NF-e only once
// SVC passed it on (here after one of its consultations).
TEST_F(ContingenciaSvc, AConsultationIsAnsweredBySvcAndOnceSvcIsDisabledByTheStateAfterTheTransfer) {
  AutorizaNaSvc(1);
  const std::string consulta = std::string("0000;4.00;CONSULTA\n1000;") + kChaveSvc400 + ";1\n1100;2\n";
  const auto atendida = [&](int quantas) {
    return Atende([&] {
      return ops.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where TIPO_KIND = 'CONSULTA'"
                                    " and SITUACAO = 9") == std::to_string(quantas);
    });
  };
  Pede(consulta);
  ASSERT_TRUE(atendida(1)) << DaRequisicao("CONSULTA", "DESCR_STATUS");
  EXPECT_EQ(DaRequisicao("CONSULTA", "CODIGO_STATUS"), "100");
  EXPECT_EQ(Caminhos("consSitNFe").back(), Caminho(kSvcAn, "NFeConsultaProtocolo4"));

  ops.Sefaz().DefineSvcDesativada("114");
  Pede(consulta);
  ASSERT_TRUE(atendida(2)) << DaRequisicao("CONSULTA", "DESCR_STATUS");
  EXPECT_EQ(DaRequisicao("CONSULTA", "CODIGO_STATUS"), "217");  // not yet at the state
  Pede(consulta);
  ASSERT_TRUE(atendida(3)) << DaRequisicao("CONSULTA", "DESCR_STATUS");
  EXPECT_EQ(DaRequisicao("CONSULTA", "CODIGO_STATUS"), "100");
  const std::vector<std::string> consultas = Caminhos("consSitNFe");
  EXPECT_EQ(consultas[consultas.size() - 2], Caminho(kSvcAn, "NFeConsultaProtocolo4"));
  EXPECT_EQ(consultas.back(), Caminho(kEstado, "NFeConsultaProtocolo4"));
  SemViolacoes();
}

}  // namespace
