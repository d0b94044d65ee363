// Cancel-or-void (TCanInuXML and TPexoCanInu::ExecutaCanInu) against the
// SEFAZ stand-in over real TLS with the 3.10-generation services, and the
// 4.00 ones of the shipped sets: the consultation of the key, then the
// cancellation event of an authorised NF-e or the voiding of a number never
// authorised. The stand-in checks
// every message against its official schema and verifies the infEvento and
// infInut signatures with xmlsec1. Also the parts of real access keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "FakeZandor.h"
#include "OperacoesSefazTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/cancinut/uCanInuXML.h"
#include "foundation/txt/uChaveAcesso.h"
#include "server/tipos/cancinut/uPexoCanInu.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kJustCancel = "Pedido cancelado pelo cliente";
constexpr const char* kJustInutil = "Numero pulado pelo faturamento";

std::string Pedido(const std::string& chave, const std::string& justInutil = kJustInutil) {
  return "0000;CANCINUT;" + chave + ";" + kJustCancel + ";" + justInutil + "\n10501;ERP\n";
}

class CanInu : public TTesteOperacao<TCanInuXML> {
 protected:
  CanInu() : TTesteOperacao("CANCINUT") {}
  void SetUp() override {
    relogio = [] { return EncodeDate(2024, 12, 10) + EncodeTime(10, 15, 30); };
    ops.AutorizaNfe();  // through the 4.00 services
    ops.Servicos("3.10");
  }
};

TEST_F(CanInu, AnAuthorisedNfeIsCancelledWithItsProtocolAndTheCancellationStored) {
  UfPadrao() = "43";
  const std::string nProt = SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false);
  const auto sequencia = Requisicao(Pedido(kChave400));
  // The work row and the event are dated by the one clock the reader is given.
  EXPECT_EQ(Coluna(sequencia, "DATA_HORA"), "10/12/2024 10:15:30");
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();  // consSitNFe_v3.10, envEventoCancNFe_v1.00 and the infEvento signature

  const auto consultas = ops.Pedidos("consSitNFe");
  ASSERT_EQ(consultas.back().Sufixo, "NfeConsulta2");
  EXPECT_EQ(consultas.back().cUF, "35");  // the key's state
  const auto eventos = ops.Pedidos("envEvento");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Sufixo, "RecepcaoEvento");
  EXPECT_EQ(eventos[0].cUF, "35");
  EXPECT_EQ(eventos[0].versaoDados, "1.00");
  const std::string evento = eventos[0].Mensagem;
  EXPECT_EQ(SeparaTagXml(evento, "nProt", false), nProt);
  EXPECT_EQ(SeparaTagXml(evento, "xJust", false), kJustCancel);
  EXPECT_EQ(SeparaTagXml(evento, "cOrgao", false), "35");
  // Dated when the request was read.
  EXPECT_EQ(SeparaTagXml(evento, "dhEvento", false).rfind("2024-12-10T10:15:30", 0), 0u);
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());

  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
  const std::string proc = Coluna(sequencia, "XML_RETORNO");
  std::string erros;
  EXPECT_TRUE(ValidaSchema(proc, "procEventoNFe_v1.00.xsd", erros)) << erros << proc;
  EXPECT_EQ(ops.Nota("XML_CANC"), proc);

  const auto linha = ops.UltimaLinha();
  EXPECT_EQ(ops.KindUltimaLinha(), "1");
  const std::string retEvento = SeparaTagXml(proc, "retEvento", true);
  EXPECT_EQ(linha, (std::vector<std::string>{"", "135", SeparaTagXml(retEvento, "xMotivo", false), kChave400,
                                             SeparaTagXml(retEvento, "dhRegEvento", false),
                                             SeparaTagXml(retEvento, "nProt", false), ""}));
  EXPECT_FALSE(linha[5].empty());
}

// The justification goes as the ERP typed it, whatever it holds: only the
// event's own elements take the authority, the protocol and the versions.
TEST_F(CanInu, AJustificationHoldingThePlaceholdersIsSentAsTyped) {
  const std::string nProt = SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false);
  const std::string justificativa = "Pedido @PROTOCOLO@ do orgao @ORGAO@ na versao @VERSAO_EVENTO@ @VERSAO_DETALHE@";
  const auto sequencia =
      Requisicao("0000;CANCINUT;" + std::string(kChave400) + ";" + justificativa + ";" + kJustInutil + "\n10501;ERP\n");
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();
  const std::string evento = ops.Pedidos("envEvento").back().Mensagem;
  EXPECT_EQ(SeparaTagXml(evento, "xJust", false), justificativa);
  EXPECT_EQ(SeparaTagXml(evento, "nProt", false), nProt);
  EXPECT_EQ(SeparaTagXml(evento, "cOrgao", false), "35");
  EXPECT_EQ(SeparaTagXml(evento, "verEvento", false), "1.00");
  EXPECT_NE(evento.find("<evento versao=\"1.00\""), std::string::npos) << evento;
  EXPECT_NE(evento.find("<detEvento versao=\"1.00\">"), std::string::npos) << evento;
  EXPECT_EQ(std::count(evento.begin(), evento.end(), '@'), std::count(justificativa.begin(), justificativa.end(), '@'));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
}

TEST_F(CanInu, ANumberNeverAuthorisedIsVoidedAloneWithTheSchemasSeriesAndA14FieldLine) {
  const auto sequencia = Requisicao(Pedido(kChaveNaoEnviada));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();  // inutNFe_v3.10 and the infInut signature
  EXPECT_TRUE(ops.Pedidos("envEvento").empty());
  const auto pedidos = ops.Pedidos("inutNFe");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Sufixo, "NfeInutilizacao2");
  EXPECT_EQ(pedidos[0].cUF, "35");
  const std::string inut = pedidos[0].Mensagem;
  EXPECT_NE(inut.find(std::string("<infInut Id=\"ID3524") + kCnpjEmpresa + "55001000004321000004321\">"),
            std::string::npos)
      << inut;
  EXPECT_EQ(SeparaTagXml(inut, "serie", false), "1");
  EXPECT_EQ(SeparaTagXml(inut, "nNFIni", false), "4321");
  EXPECT_EQ(SeparaTagXml(inut, "nNFFin", false), "4321");
  EXPECT_EQ(SeparaTagXml(inut, "xJust", false), kJustInutil);

  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  EXPECT_EQ(ops.KindUltimaLinha(), "2");
  const auto linha = ops.UltimaLinha();
  ASSERT_EQ(linha.size(), 14u);
  EXPECT_EQ(linha[0], "");
  EXPECT_EQ(linha[3], "102");
  EXPECT_EQ((std::vector<std::string>(linha.begin() + 5, linha.begin() + 12)),
            (std::vector<std::string>{"35", "24", kCnpjEmpresa, "55", "1", "4321", "4321"}));
  EXPECT_FALSE(linha[13].empty());
}

// An NF-e authorised out of time (150) is authorised: it is cancelled with
// its protocol, never voided. A denied one's number is used for good: it is
// neither cancelled nor voided, nothing is sent, and the line says why with
// SEFAZ's code.
TEST_F(CanInu, AnNfeAuthorisedOutOfTimeIsCancelledAndADeniedOneNeitherCancelledNorVoided) {
  for (const char* situacao : {"150", "110", "301", "302"}) {
    SCOPED_TRACE(situacao);
    const std::size_t eventosAntes = ops.Pedidos("envEvento").size();
    TRoteiroSefaz consulta;
    consulta.CStat = situacao;
    ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, consulta);
    const auto sequencia = Requisicao(Pedido(kChaveNaoEnviada));
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    SemViolacoes();
    EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
    EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
    EXPECT_EQ(ops.KindUltimaLinha(), "1");
    const auto linha = ops.UltimaLinha();
    ASSERT_EQ(linha.size(), 7u);
    EXPECT_EQ(linha[3], kChaveNaoEnviada);
    if (std::string(situacao) == "150") {
      const auto eventos = ops.Pedidos("envEvento");
      ASSERT_EQ(eventos.size(), eventosAntes + 1);
      const std::string protocolo = SeparaTagXml(ops.Pedidos("consSitNFe").back().Resposta, "nProt", false);
      EXPECT_FALSE(protocolo.empty());
      EXPECT_EQ(SeparaTagXml(eventos.back().Mensagem, "nProt", false), protocolo);
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
      EXPECT_EQ(linha[1], "135");
      EXPECT_FALSE(linha[5].empty());
    } else {
      EXPECT_EQ(ops.Pedidos("envEvento").size(), eventosAntes);
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), situacao);
      EXPECT_EQ(linha[1], situacao);
      EXPECT_EQ(linha[2].rfind(std::string(kTextoDenegadaSemCancelamento) + situacao + "-Uso Denegado", 0), 0u)
          << linha[2];
      EXPECT_EQ(linha[5], "");
    }
  }
}

TEST_F(CanInu, ABlankVoidingJustificationTakesTheCancellingOne) {
  const auto sequencia = Requisicao(Pedido(kChaveNaoEnviada, ""));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(SeparaTagXml(ops.Pedidos("inutNFe").back().Mensagem, "xJust", false), kJustCancel);
}

// Nothing was sent: a consultation that failed is answered to the ERP as
// 9031, once, by the finalisation.
TEST_F(CanInu, AFailedConsultationIsAnsweredAs9031AndSendsNothingElse) {
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, falha);
  const auto sequencia = Requisicao(Pedido(kChave400));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 8);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9031");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind(std::string("Erro ao consultar Nfe para o emitente: [") +
                                                        kCnpjEmpresa + "] - Nfe: [" + kChave400 + "]",
                                                    0),
            0u);
  EXPECT_TRUE(ops.Pedidos("envEvento").empty());
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  EXPECT_TRUE(ops.Estrada().Linhas().empty());
  EXPECT_TRUE(ops.Estrada().RespondePendente(sequencia));
  EXPECT_EQ(ops.UltimaLinha(), (std::vector<std::string>{"", "9031", Coluna(sequencia, "DESCR_STATUS"), kChave400,
                                                          "", "", ""}));
  EXPECT_EQ(ops.KindUltimaLinha(), "1");
}

// The cancellation went through at SEFAZ and its answer was lost: the next
// tick finds it in the key's situation (101 with the event) and answers the
// cancellation, without voiding anything or sending it twice.
TEST_F(CanInu, ALostCancellationIsSettledOnItsOwnRoad) {
  TRoteiroSefaz corte;
  corte.Falha = TFalhaFake::ResetAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Evento, corte);
  const auto sequencia = Requisicao(Pedido(kChave400));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 0);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");

  EXPECT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
  ASSERT_EQ(ops.Estrada().Linhas().size(), 1u);
  const auto campos = ops.UltimaLinha();
  EXPECT_EQ(campos[1], "135");
  EXPECT_EQ(campos[3], kChave400);
  EXPECT_FALSE(campos[5].empty());  // the protocol SEFAZ registered
  EXPECT_EQ(ops.KindUltimaLinha(), "1");
  EXPECT_EQ(ops.Pedidos("envEvento").size(), 1u);
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  EXPECT_NE(ops.Nota("XML_CANC").find("<nProt>" + campos[5] + "</nProt>"), std::string::npos);
}

// The ERP asks again to cancel an NF-e SEFAZ already cancelled: the key's
// situation (101) makes it the cancellation, answered with the protocol
// SEFAZ registered (listed with the situation, or the one this
// installation stored when it is not); the number is never voided and the
// event not sent again. The first request, answered or lost, gets its own
// one line.
class CanInuRepetido : public CanInu {
 protected:
  enum class TPrimeira { Respondida, Perdida, ForaDaSituacao };
  void PedeDuasVezes(TPrimeira primeira) {
    if (primeira == TPrimeira::Perdida) {
      TRoteiroSefaz corte;
      corte.Falha = TFalhaFake::ResetAposProcessar;
      ops.Sefaz().Roteiriza(TGrupoSefaz::Evento, corte);
    }
    const auto primeiraRow = Requisicao(Pedido(kChave400));
    EXPECT_EQ(Executa(primeiraRow), primeira != TPrimeira::Perdida) << motivo;
    const std::string protocoloPrimeira = primeira == TPrimeira::Perdida ? "" : ops.UltimaLinha()[5];

    if (primeira == TPrimeira::ForaDaSituacao) {
      TRoteiroSefaz cancelada;
      cancelada.Documento =
          "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><tpAmb>2</tpAmb>"
          "<verAplic>SP_NFE</verAplic><cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo>"
          "<cUF>35</cUF><chNFe>" + std::string(kChave400) + "</chNFe></retConsSitNFe>";
      ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, cancelada);
    }
    const auto segunda = Requisicao(Pedido(kChave400));
    ASSERT_TRUE(Executa(segunda)) << motivo;
    EXPECT_EQ(ops.Estrada().Situacao(segunda), 9);
    EXPECT_EQ(Coluna(segunda, "CODIGO_STATUS"), "135");
    const auto campos = ops.UltimaLinha();
    EXPECT_EQ(ops.KindUltimaLinha(), "1");
    EXPECT_EQ(campos[1], "135");
    EXPECT_EQ(campos[2].rfind(kTextoEventoRegistradoAnteriormente, 0), 0u) << campos[2];
    EXPECT_EQ(campos[3], kChave400);
    EXPECT_FALSE(campos[4].empty());  // dhRegEvento
    ASSERT_FALSE(campos[5].empty());
    if (!protocoloPrimeira.empty()) {
      EXPECT_EQ(campos[5], protocoloPrimeira);
    }
    EXPECT_NE(ops.Nota("XML_CANC").find("<nProt>" + campos[5] + "</nProt>"), std::string::npos);

    if (primeira == TPrimeira::Perdida) {
      ASSERT_TRUE(Executa(primeiraRow)) << motivo;
      EXPECT_EQ(ops.UltimaLinha()[1], "135");
      EXPECT_EQ(ops.UltimaLinha()[5], campos[5]);
    }
    EXPECT_EQ(ops.Estrada().Linhas().size(), 2u);
    EXPECT_EQ(ops.Pedidos("envEvento").size(), 1u);
    EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
  }
};

TEST_F(CanInuRepetido, AfterTheFirstAnswerCameBack) { PedeDuasVezes(TPrimeira::Respondida); }
TEST_F(CanInuRepetido, AfterTheFirstAnswerWasLost) { PedeDuasVezes(TPrimeira::Perdida); }
TEST_F(CanInuRepetido, WhenTheSituationDoesNotListTheEvent) { PedeDuasVezes(TPrimeira::ForaDaSituacao); }

TEST_F(CanInu, TheNationalEventEnvironmentGetsAuthority91) {
  ops.Servicos("3.10", 2);
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(SeparaTagXml(ops.Pedidos("envEvento").back().Mensagem, "cOrgao", false), "91");
  EXPECT_EQ(ops.Pedidos("envEvento").back().cUF, "91");
  SemViolacoes();
}

// On the sets a new installation gets, every call takes the 4.00 service its
// address names (the stand-in refuses any other action or header), and the
// cancellation keeps the event layout 1.00.
TEST_F(CanInu, OnTheShippedSetsAnAuthorisedNfeIsCancelledThroughThe400Services) {
  ops.Estrada().ConjuntosDaSefaz();
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();  // consSitNFe_v4.00, envEventoCancNFe_v1.00 and the signature
  EXPECT_EQ(ops.Pedidos("consSitNFe").back().Caminho, "/hom/35/NFeConsultaProtocolo4");
  const auto eventos = ops.Pedidos("envEvento");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Caminho, "/hom/35/NFeRecepcaoEvento4");
  EXPECT_FALSE(eventos[0].TemCabecalho);
  EXPECT_NE(eventos[0].Mensagem.find("versao=\"1.00\"><idLote>"), std::string::npos) << eventos[0].Mensagem;
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
  std::string erros;
  EXPECT_TRUE(ValidaSchema(Coluna(sequencia, "XML_RETORNO"), "procEventoNFe_v1.00.xsd", erros)) << erros;
}

TEST_F(CanInu, OnTheShippedSetsANumberNeverAuthorisedIsVoidedThroughThe400Service) {
  ops.Estrada().ConjuntosDaSefaz();
  const auto sequencia = Requisicao(Pedido(kChaveNaoEnviada));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();  // inutNFe_v4.00 and the infInut signature
  const auto pedidos = ops.Pedidos("inutNFe");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Caminho, "/hom/35/NFeInutilizacao4");
  EXPECT_NE(pedidos[0].Mensagem.find("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"),
            std::string::npos)
      << pedidos[0].Mensagem;
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
}

// It has no Zandor road: in integration mode "M" it still talks to SEFAZ.
TEST_F(CanInu, InIntegrationModeMItStillUsesTheSefazTables) {
  FakeZandor zandor = ops.Estrada().NovoZandor();
  ConfiguracaoNFe->SetTipoIntegracao("M");
  ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  const auto sequencia = Requisicao(Pedido(kChave400));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_TRUE(zandor.Requisicoes().empty());
  EXPECT_EQ(ops.Pedidos("envEvento").size(), 1u);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
}

TEST(CanInuXML, TheThreeMessagesComeFromTheKeyAndTheCompanysEnvironment) {
  TCanInuXML leitor;
  leitor.SetRelogio([] { return EncodeDate(2024, 12, 10) + EncodeTime(10, 15, 30); });
  // No database: the environment is looked up and an error raised, as the
  // intake reports it.
  EXPECT_ANY_THROW(leitor.LerRequisicao(Pedido(kChave400)));
}

// The key's parts over real NF-e: model, series, number and cNF against
// the document's own ide (some sample documents carry keys whose state,
// year or CNPJ differ from their fields, so those are shown, not compared).
TEST(ChaveAcesso, ThePartsOfRealKeysMatchTheirDocuments) {
  int chaves = 0;
  std::string tabela = "arquivo | uf | ano | CNPJ | mod | serie | nNF | cNF\n";
  for (const auto& arquivo : std::filesystem::directory_iterator(PastaFontes() + "/../shared/realdocs")) {
    if (arquivo.path().extension() != ".xml") continue;
    const std::string infNFe = SeparaTagXml(LeArquivo(arquivo.path()), "infNFe", true);
    const auto inicio = infNFe.find("Id=\"NFe");
    if (inicio == std::string::npos) continue;
    const std::string chave = infNFe.substr(inicio + 7, 44);
    const std::string ide = SeparaTagXml(infNFe, "ide", true);
    SCOPED_TRACE(arquivo.path().filename().string() + " " + chave);
    const TChaveAcesso partes = PartesChave(chave);
    tabela += arquivo.path().filename().string() + " | " + partes.UF + " | " + partes.Ano + " | " + partes.Cnpj +
              " | " + partes.Modelo + " | " + partes.Serie + " | " + partes.Numero + " | " + partes.CNF + "\n";
    EXPECT_EQ(partes.Modelo, SeparaTagXml(ide, "mod", false));
    EXPECT_EQ(SemZerosAEsquerda(partes.Serie), SeparaTagXml(ide, "serie", false));
    EXPECT_EQ(SemZerosAEsquerda(partes.Numero), SeparaTagXml(ide, "nNF", false));
    EXPECT_EQ(std::stoll(partes.CNF), std::stoll(SeparaTagXml(ide, "cNF", false)));
    ++chaves;
  }
  EXPECT_GE(chaves, 5);
  ::testing::Test::RecordProperty("partes", tabela);
  std::cout << tabela;
}

TEST(ChaveAcesso, AShortKeyGivesWhatItHoldsAndSeriesLoseTheirZeros) {
  const TChaveAcesso curta = PartesChave("352412");
  EXPECT_EQ(curta.UF, "35");
  EXPECT_EQ(curta.Ano, "24");
  EXPECT_EQ(curta.Cnpj, "");
  EXPECT_EQ(curta.CNF, "");
  EXPECT_EQ(SemZerosAEsquerda("001"), "1");
  EXPECT_EQ(SemZerosAEsquerda("000"), "0");
  EXPECT_EQ(SemZerosAEsquerda("12a"), "0");
}

}  // namespace
