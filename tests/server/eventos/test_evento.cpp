// The event operation (TPexoEvento::ExecutaEnvio) against the SEFAZ
// stand-in over real TLS with the company's test certificate, and against
// the Zandor stand-in, on a real SQLite configuration database. The events
// come from ERP requests read by the real reader, and refer to an NF-e the
// emission road authorised first; every case checks the work row, qzevnotas,
// the DF-e register and the ERP's result line field by field.

#include <gtest/gtest.h>

#include <functional>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeUtil.h"
#include "FakeZandor.h"
#include "danfe/uKelvoDanfe.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoMenu.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/evento/uPexoEvento.h"
#include "server/tipos/impressao/uPexoImpressao.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRequisicaoSefaz;
using tezmo::fakes::TRespostaZandor;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kDescCCe = "Carta de Correcao";

class Evento : public ::testing::Test {
 protected:
  explicit Evento(bool prefixoNs2 = false) : estrada(prefixoNs2) {}
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa);
    Enderecos("4.00");
  }

  // The event services of set 1 (used by state 35 for every kind of event).
  void Enderecos(const std::string& versao) {
    const bool v400 = versao == "4.00";
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = :VER where COD_WEBSERVICE = 1",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", v400 ? "evtuf" : "evt",
                                                   v400 ? "NFeRecepcaoEvento4" : "RecepcaoEvento"))},
         {"VER", TValor::Texto(v400 ? "4.00" : "1.00")}});
  }

  // The NF-e authorised and stored by the emission road.
  void AutorizaNfe() {
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    auto envio = estrada.Operacao(sequencia);
    const TResultadoOperacao resultadoEnvio = envio->ExecutaEnvio();
    ASSERT_TRUE(resultadoEnvio.sucesso) << resultadoEnvio.cStat.Texto() << " " << resultadoEnvio.xMotivo;
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  }

  // A work row for the ERP request, as the intake writes it.
  std::int64_t Requisicao(const std::string& texto) {
    TEventoXML leitor;
    leitor.SetBaseConfiguracao(ConfiguracaoNFe->BancoSrv().Conexao());
    leitor.SetEmpresa(std::string(kCnpjEmpresa) + "@1@1");
    EXPECT_NO_THROW(leitor.LerRequisicao(texto));
    EXPECT_NO_THROW(leitor.GravaRequisicao(1, "EVENTO"));
    return leitor.Sequencia();
  }
  static std::string Pedido(const std::string& tipo, const std::string& detalhe, int sequencia = 1,
                            const std::string& chave = kChave400) {
    const std::string seq = std::to_string(sequencia);
    return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + chave + (sequencia < 10 ? "0" : "") + seq +
           ";35;2;" + kCnpjEmpresa + ";" + chave + ";2024-12-10T10:15:30-03:00;" + tipo + ";" + seq + ";1.00\n" +
           detalhe + "\n";
  }
  static std::string CartaCorrecao(int sequencia, const std::string& texto) {
    return Pedido("110110", "3000;1.00;" + std::string(kDescCCe) + ";" + texto, sequencia);
  }
  static std::string Cancelamento() {
    return Pedido("110111", "3100;1.00;Cancelamento;135240000000001;Cancelamento por erro de digitacao");
  }

  // Runs the operation of the row as the pipeline does, on the program's
  // clock and waiter.
  bool Executa(std::int64_t sequencia, std::string* cStat = nullptr) {
    const TResultadoOperacao resultado = estrada.Executa(&TTipoRequisicao::envio, sequencia, "EVENTO");
    if (cStat) *cStat = resultado.cStat.Texto() + " " + resultado.xMotivo;
    return resultado.sucesso;
  }

  bool RespondePendente(std::int64_t sequencia) { return estrada.RespondePendente(sequencia); }
  // The next event's answer cut after SEFAZ registered it.
  void CortaRespostaDoEvento() {
    TRoteiroSefaz corte;
    corte.Falha = TFalhaFake::ResetAposProcessar;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, corte);
  }

  std::vector<TRequisicaoSefaz> Eventos() {
    std::vector<TRequisicaoSefaz> r;
    for (const auto& requisicao : estrada.Sefaz().Requisicoes())
      if (requisicao.RaizMensagem == "envEvento") r.push_back(requisicao);
    return r;
  }
  std::string Nota(const std::string& coluna) {
    return estrada.Instalacao().Valor("select " + coluna + " from qzevnotas");
  }
  // The fields of the last result line.
  std::vector<std::string> Linha() { return Campos(Ultima().documento); }
  TLinhaSaida Ultima() { return estrada.Instalacao().UltimaLinhaSaida(); }
  void ProcValido(const std::string& xml) {
    std::string erros;
    EXPECT_TRUE(ValidaSchema(xml, "procEventoNFe_v1.00.xsd", erros)) << erros << "\n" << xml;
  }

  TEstradaEnvio estrada;
};

TEST_F(Evento, CorrectionLetterIsRegisteredAndStoredWithTheNfeAndASecondReplacesIt) {
  AutorizaNfe();
  const auto primeira = Requisicao(CartaCorrecao(1, "Endereco de entrega: Rua das Flores, 100"));
  ASSERT_TRUE(Executa(primeira));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  ASSERT_EQ(Eventos().size(), 1u);
  // The 4.00 road: no header, the signed lot of the reader's evento.
  EXPECT_FALSE(Eventos()[0].TemCabecalho);
  EXPECT_NE(Eventos()[0].Mensagem.find("<idLote>"), std::string::npos);

  EXPECT_EQ(estrada.Situacao(primeira), 9);
  EXPECT_EQ(estrada.Coluna(primeira, "CODIGO_STATUS"), "135");
  const std::string proc = estrada.Coluna(primeira, "XML_RETORNO");
  EXPECT_EQ(proc.rfind("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento", 0), 0u);
  ProcValido(proc);
  EXPECT_NE(estrada.Coluna(primeira, "XML_ENVIADO").find("<Signature"), std::string::npos);
  EXPECT_EQ(Nota("XML_EVENTO"), proc);
  EXPECT_EQ(Nota("XML_CANC"), "");
  EXPECT_EQ(Ultima().kind, 4);

  const auto segunda = Requisicao(CartaCorrecao(2, "Endereco de entrega: Rua das Palmeiras, 200"));
  ASSERT_TRUE(Executa(segunda));
  EXPECT_EQ(estrada.Coluna(segunda, "CODIGO_STATUS"), "135");
  EXPECT_NE(Nota("XML_EVENTO").find("Rua das Palmeiras"), std::string::npos);
  EXPECT_EQ(Nota("XML_EVENTO"), estrada.Coluna(segunda, "XML_RETORNO"));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

TEST_F(Evento, CancellationOnThe310RoadGoesWithItsHeaderAndIsStoredAsXmlCanc) {
  AutorizaNfe();
  Enderecos("1.00");
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  ASSERT_EQ(Eventos().size(), 1u);
  EXPECT_TRUE(Eventos()[0].TemCabecalho);
  EXPECT_EQ(Eventos()[0].cUF, "35");
  EXPECT_EQ(Eventos()[0].versaoDados, "1.00");
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  const std::string proc = Nota("XML_CANC");
  EXPECT_EQ(proc, estrada.Coluna(sequencia, "XML_RETORNO"));
  ProcValido(proc);
  EXPECT_EQ(Ultima().kind, 1);
}

// An NF-e authorised out of time (150) is stored as any authorised one, so
// its cancellation is stored with it and the DANFE is marked cancelled.
TEST_F(Evento, AnNfeAuthorisedOutOfTimeIsCancelledAndItsCancellationStoredWithIt) {
  TRoteiroSefaz foraDePrazo;
  foraDePrazo.CStatInterno = "150";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, foraDePrazo);
  AutorizaNfe();
  ASSERT_EQ(SeparaTagXml(SeparaTagXml(Nota("XML"), "protNFe", true), "cStat", false), "150");
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_EQ(Nota("XML_CANC"), estrada.Coluna(sequencia, "XML_RETORNO"));
  EXPECT_TRUE(DanfeCancelado(Nota("XML_CANC")));
  EXPECT_EQ(Ultima().kind, 1);
}

TEST_F(Evento, OlderCancellationRequestIsSentAsACancellationEvent) {
  AutorizaNfe();
  const auto sequencia = Requisicao("0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + std::string(kChave400) +
                                    ";135240000000001;Cancelamento por erro de digitacao\n");
  EXPECT_EQ(estrada.Coluna(sequencia, "VERSAO"), "4.00");
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_NE(Nota("XML_CANC").find("<tpEvento>110111</tpEvento>"), std::string::npos);
}

TEST_F(Evento, ManifestationMarksTheReceivedDocument) {
  const std::string recebida = "35241299888777000166550010000000501000000508";
  estrada.Instalacao().Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values (:C, '1', '1', :K)",
      {{"C", TValor::Texto(kCnpjEmpresa)}, {"K", TValor::Texto(recebida)}});
  const auto sequencia =
      Requisicao(Pedido("210200", "3200;1.00;Confirmacao da Operacao", 1, recebida));
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_EQ(estrada.Instalacao().Valor("select STATUS_EVENTO from QZEV_DESTDFE"), "135");
  EXPECT_EQ(estrada.Instalacao().Valor("select ULTIMO_EVENTO from QZEV_DESTDFE"), "210200");
  EXPECT_EQ(Ultima().kind, 9);
}

// A cancellation homologated out of time is the NF-e's cancellation: stored
// with the NF-e as a 135 is.
TEST_F(Evento, OutOfTimeRegistrationIsStoredAsTheNfesCancellation) {
  AutorizaNfe();
  TRoteiroSefaz roteiro;
  roteiro.CStatInterno = "155";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, roteiro);
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "155");
  ProcValido(estrada.Coluna(sequencia, "XML_RETORNO"));
  EXPECT_EQ(Nota("XML_CANC"), estrada.Coluna(sequencia, "XML_RETORNO"));
}

TEST_F(Evento, RejectionsEndTheRowWithTheAnswerAsReceived) {
  AutorizaNfe();
  TRoteiroSefaz lote;
  lote.CStat = "489";
  lote.XMotivo = "Rejeição: CNPJ informado inválido";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, lote);
  TRoteiroSefaz evento;
  evento.CStatInterno = "494";
  evento.XMotivoInterno = "Rejeição: Chave de Acesso inexistente";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, evento);
  for (const char* cStat : {"489", "494"}) {
    SCOPED_TRACE(cStat);
    const auto sequencia = Requisicao(CartaCorrecao(1, "Texto da correcao do endereco"));
    ASSERT_TRUE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), cStat);
    EXPECT_EQ(estrada.Coluna(sequencia, "XML_RETORNO").rfind("<retEnvEvento", 0), 0u);
    EXPECT_EQ(Nota("XML_EVENTO"), "");
  }
}

// The event's own reason comes from SEFAZ's answer: a text of any length
// is cut where it is kept, as every text taken from an answer.
TEST_F(Evento, ARejectionsReasonIsCutWhereItIsKept) {
  AutorizaNfe();
  TRoteiroSefaz evento;
  evento.CStatInterno = "494";
  evento.XMotivoInterno = "Rejeição: " + std::string(3000, 'x');
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, evento);
  const auto sequencia = Requisicao(CartaCorrecao(1, "Texto da correcao do endereco"));
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "494");
  const std::string motivo = estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_NE(motivo.find("Rejeição: xxx"), std::string::npos) << motivo.substr(0, 200);
  EXPECT_LT(motivo.size(), 2 * kTamanhoMaximoTextoSefaz);
}

// A call that may have reached SEFAZ (the connection reset after the
// request went out) is never told to the ERP as a failure: the row waits at
// 0 with 9013, and nothing is answered or stored yet.
TEST_F(Evento, ACallThatMayHaveReachedSefazWaitsAt0With9013AndNoLine) {
  AutorizaNfe();
  TRoteiroSefaz roteiro;
  roteiro.Falha = TFalhaFake::Reset;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, roteiro);
  const auto sequencia = Requisicao(Cancelamento());
  std::string resultado;
  EXPECT_FALSE(Executa(sequencia, &resultado));
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS").rfind(std::string(kTextoRequisicaoSemResposta) + kChave400 +
                                                                "] - Req: [" + std::to_string(sequencia) + "] - [",
                                                            0),
            0u)
      << estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND = 1"), "0");
  EXPECT_EQ(Nota("XML_CANC"), "");
}

// SEFAZ registered the event and the answer was lost (cut, or unreadable):
// the next run finds it in the key's situation and answers the ERP with the
// registered event and its protocol; the event is sent once.
TEST_F(Evento, AnEventRegisteredWhoseAnswerWasLostIsSettledByTheKeysSituation) {
  AutorizaNfe();
  for (const TFalhaFake falha : {TFalhaFake::ResetAposProcessar, TFalhaFake::IlegivelAposProcessar}) {
    SCOPED_TRACE(static_cast<int>(falha));
    TRoteiroSefaz roteiro;
    roteiro.Falha = falha;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, roteiro);
    const int sequenciaEvento = falha == TFalhaFake::ResetAposProcessar ? 1 : 2;
    const auto sequencia = Requisicao(CartaCorrecao(sequenciaEvento, "Endereco de entrega corrigido"));
    const std::size_t enviados = Eventos().size();
    EXPECT_FALSE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    const std::size_t linhas = estrada.Linhas().size();

    EXPECT_TRUE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
    EXPECT_EQ(Eventos().size(), enviados + 1);
    ASSERT_EQ(estrada.Linhas().size(), linhas + 1);
    const auto campos = Linha();
    EXPECT_EQ(campos[4], "135");
    EXPECT_FALSE(campos[13].empty());
    EXPECT_NE(Nota("XML_EVENTO").find("<nProt>" + campos[13] + "</nProt>"), std::string::npos);
  }
}

// While the key's situation cannot be asked, nothing is sent again.
TEST_F(Evento, APossiblySentEventIsNotSentAgainWhileTheKeyCannotBeAsked) {
  AutorizaNfe();
  CortaRespostaDoEvento();
  const auto sequencia = Requisicao(Cancelamento());
  EXPECT_FALSE(Executa(sequencia));
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, falha);
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Eventos().size(), 1u);
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_TRUE(Executa(sequencia));
  EXPECT_EQ(Linha()[4], "135");
  EXPECT_EQ(Eventos().size(), 1u);
}

// A situation that does not list the event (a manifestation at the national
// environment, say): the event is sent again, and SEFAZ's duplicate answer
// (573) is read as registered, without a protocol, never as a refusal.
TEST_F(Evento, ADuplicateAnswerToAnEventSentAgainIsReadAsRegistered) {
  AutorizaNfe();
  CortaRespostaDoEvento();
  const auto sequencia = Requisicao(Cancelamento());
  EXPECT_FALSE(Executa(sequencia));
  TRoteiroSefaz semEventos;
  semEventos.Documento = "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                         "<verAplic>SP_NFE</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                         "<cUF>35</cUF><chNFe>" + std::string(kChave400) + "</chNFe></retConsSitNFe>";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, semEventos);
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, semEventos);
  EXPECT_TRUE(Executa(sequencia));
  EXPECT_EQ(Eventos().size(), 2u);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  const auto campos = Linha();
  EXPECT_EQ(campos[4], "135");
  EXPECT_EQ(campos[5].rfind(kTextoEventoJaRegistrado, 0), 0u) << campos[5];
  EXPECT_NE(campos[5].find("573"), std::string::npos);
  EXPECT_EQ(campos[13], "");
}

// The ERP asks again for an event SEFAZ already registered, and SEFAZ
// answers the copy as a duplicate (573): the second request is answered
// with the registered event, its protocol and date those of the first
// sending, whether the first answer came back or was lost (the first row
// then settles on its own), and from the event this installation stored
// when the key's situation does not list it. One line per request.
TEST_F(Evento, ASecondRequestForARegisteredEventIsAnsweredWithTheFirstProtocol) {
  AutorizaNfe();
  const std::string semEventos =
      "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
      "<cUF>35</cUF><chNFe>" + std::string(kChave400) + "</chNFe></retConsSitNFe>";
  struct TCaso {
    const char* nome;
    std::string pedido;
    bool primeiraPerdida;
    bool situacaoSemEvento;
    const char* coluna;  // where the registered event is stored
  };
  // The cancellation last: the NF-e is cancelled after it.
  const TCaso casos[] = {
      {"carta respondida", CartaCorrecao(1, "Endereco de entrega corrigido"), false, false, "XML_EVENTO"},
      {"carta perdida", CartaCorrecao(2, "Numero do endereco corrigido"), true, false, "XML_EVENTO"},
      {"carta fora da situacao", CartaCorrecao(3, "Bairro do endereco corrigido"), false, true, "XML_EVENTO"},
      {"cancelamento fora da situacao", Cancelamento(), false, true, "XML_CANC"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::size_t linhas = estrada.Linhas().size();
    const std::size_t enviados = Eventos().size();
    if (caso.primeiraPerdida) CortaRespostaDoEvento();
    const auto primeira = Requisicao(caso.pedido);
    EXPECT_EQ(Executa(primeira), !caso.primeiraPerdida);
    ASSERT_EQ(estrada.Linhas().size(), linhas + (caso.primeiraPerdida ? 0 : 1));

    const auto segunda = Requisicao(caso.pedido);
    if (caso.situacaoSemEvento) {
      TRoteiroSefaz consulta;
      consulta.Documento = semEventos;
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, consulta);
    }
    ASSERT_TRUE(Executa(segunda));
    EXPECT_EQ(Eventos().size(), enviados + 2);
    EXPECT_EQ(estrada.Situacao(segunda), 9);
    EXPECT_EQ(estrada.Coluna(segunda, "CODIGO_STATUS"), "135");
    const auto campos = Linha();
    EXPECT_EQ(campos[4], "135");
    EXPECT_EQ(campos[5].rfind(std::string(kTextoEventoRegistradoAnteriormente) + "135 - ", 0), 0u) << campos[5];
    EXPECT_FALSE(campos[12].empty());  // dhRegEvento
    ASSERT_FALSE(campos[13].empty());  // nProt
    const std::string proc = Nota(caso.coluna);
    EXPECT_NE(proc.find("<nProt>" + campos[13] + "</nProt>"), std::string::npos) << proc;
    EXPECT_NE(proc.find("<dhRegEvento>" + campos[12] + "</dhRegEvento>"), std::string::npos) << proc;
    ProcValido(estrada.Coluna(segunda, "XML_RETORNO"));

    if (caso.primeiraPerdida) {
      ASSERT_TRUE(Executa(primeira));
      EXPECT_EQ(Linha()[4], "135");
      EXPECT_EQ(Linha()[13], campos[13]);
      EXPECT_EQ(Eventos().size(), enviados + 2);
    }
    EXPECT_EQ(estrada.Linhas().size(), linhas + 2);
  }
}

TRoteiroSefaz Roteiro(const std::string& cStat, const std::string& xMotivo, const std::string& cStatInterno,
                      const std::string& xMotivoInterno) {
  TRoteiroSefaz roteiro;
  roteiro.CStat = cStat;
  roteiro.XMotivo = xMotivo;
  roteiro.CStatInterno = cStatInterno;
  roteiro.XMotivoInterno = xMotivoInterno;
  return roteiro;
}

// The ERP's result line of each outcome, field by field. Date and protocol
// are the stand-in's: they are read back from the retEvento it answered.
TEST_F(Evento, ResultLinesFieldByField) {
  AutorizaNfe();
  const std::string recebida = "35241299888777000166550010000000501000000508";
  estrada.Instalacao().Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values (:C, '1', '1', :K)",
      {{"C", TValor::Texto(kCnpjEmpresa)}, {"K", TValor::Texto(recebida)}});
  const std::string chave = kChave400;
  const std::string registrado = "Evento registrado e vinculado a NF-e";
  const struct {
    std::string nome, pedido;
    TRoteiroSefaz roteiro;
    std::string kind;
    std::vector<std::string> campos;  // fields 13 and 14 are filled from the answer
  } casos[] = {
      {"carta de correcao", CartaCorrecao(1, "Endereco de entrega corrigido"), {}, "4",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "135", registrado, chave, "110110", kDescCCe, "", "99999999000191",
        "destinatario@teste.com.br", "", "", ""}},
      {"cancelamento", Cancelamento(), {}, "1",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "135", registrado, chave, "110111", "Cancelamento", "",
        "99999999000191", "destinatario@teste.com.br", "", "", ""}},
      {"manifestacao", Pedido("210200", "3200;1.00;Confirmacao da Operacao", 1, recebida), {}, "9",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "135", registrado, recebida, "210200", "Confirmacao da Operacao", "",
        "99999999000191", "destinatario@teste.com.br", "", "", ""}},
      {"fora de prazo", Cancelamento(), Roteiro("", "", "155", ""), "1",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "155", "Cancelamento homologado fora de prazo", chave, "110111",
        "Cancelamento", "", "99999999000191", "destinatario@teste.com.br", "", "", ""}},
      // A ";" or a line break of SEFAZ's text can neither add a field nor a line.
      {"evento rejeitado", CartaCorrecao(1, "Endereco de entrega corrigido"),
       Roteiro("", "", "494", "Rejeição; Chave de Acesso\ninexistente"), "4",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "494", "Rejeição, Chave de Acesso inexistente", chave, "110110",
        kDescCCe, "", "", "", "", "", ""}},
      {"lote rejeitado", Cancelamento(), Roteiro("489", "Rejeição: CNPJ informado inválido", "", ""), "1",
       {"", "2", "FAKE-SEFAZ-LOTE-1.0", "35", "489", "Rejeição: CNPJ informado inválido", chave, "110111",
        "Cancelamento", "", "", "", "", "", ""}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, caso.roteiro);
    const auto sequencia = Requisicao(caso.pedido);
    ASSERT_TRUE(Executa(sequencia));
    std::vector<std::string> esperados = caso.campos;
    const std::string retEvento = SeparaTagXml(estrada.Coluna(sequencia, "XML_RETORNO"), "retEvento", true);
    esperados[12] = SeparaTagXml(retEvento, "dhRegEvento", false);
    esperados[13] = SeparaTagXml(retEvento, "nProt", false);
    EXPECT_EQ(esperados[12].empty(), caso.campos[4] == "489");
    EXPECT_EQ(esperados[13].empty(), caso.campos[4] != "135" && caso.campos[4] != "155");
    EXPECT_EQ(Linha(), esperados);
    EXPECT_EQ(std::to_string(Ultima().kind), caso.kind);
    EXPECT_EQ(Ultima().empresa, std::string(kCnpjEmpresa) + "@1@1");
  }
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevsaida where KIND <> 0"), "6");
}

// Once SEFAZ registered the event, a document that cannot be stored leaves
// the protocol on the row with 9022 and is never sent again.
TEST_F(Evento, AStoringFailureAfterRegistrationKeepsTheProtocolAndShows9022) {
  AutorizaNfe();
  estrada.Instalacao().Executa(
      "create trigger qzevnotas_recusa before update on qzevnotas begin select raise(abort, 'disco cheio'); end");
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(Eventos().size(), 1u);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9022");
  EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find("disco cheio"), std::string::npos);
  const std::string proc = estrada.Coluna(sequencia, "XML_RETORNO");
  ProcValido(proc);
  const std::string nProt = SeparaTagXml(SeparaTagXml(proc, "retEvento", true), "nProt", false);
  ASSERT_FALSE(nProt.empty());
  // The ERP is told what SEFAZ said, with the protocol.
  const auto campos = Linha();
  EXPECT_EQ(campos[4], "135");
  EXPECT_EQ(campos[13], nProt);
  EXPECT_EQ(Nota("XML_CANC"), "");
}

// A line the ERP's table refuses is kept on the registered row (at 8, with
// the event's code) and written by the next finalisation, never lost.
TEST_F(Evento, AResultLineTheTableRefusesIsKeptOnTheRowAndWrittenLater) {
  AutorizaNfe();
  estrada.Instalacao().Executa(
      "create trigger qzevsaida_recusa before insert on qzevsaida begin select raise(abort, 'tabela cheia'); end");
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 8);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find(" - Retorno pendente (kind 1): [;2;"), std::string::npos);
  // What SEFAZ registered is stored all the same.
  EXPECT_FALSE(Nota("XML_CANC").empty());
  EXPECT_EQ(estrada.Coluna(sequencia, "XML_RETORNO"), Nota("XML_CANC"));

  estrada.Instalacao().Executa("drop trigger qzevsaida_recusa");
  EXPECT_TRUE(RespondePendente(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"), "Evento registrado e vinculado a NF-e");
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(Campos(estrada.Linhas()[0])[4], "135");
  EXPECT_EQ(Eventos().size(), 1u);
}

TEST_F(Evento, NoCertificateEndsIn9011WithoutCallingSefaz) {
  const auto sequencia = Requisicao(Cancelamento());
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set EMITENTE = '99888777000166' where SEQUENCIA = :S",
                               {{"S", TValor::Inteiro(sequencia)}});
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9011");
  EXPECT_TRUE(Eventos().empty());
  // Nothing reached SEFAZ: the ERP is told, once, by the finalisation.
  EXPECT_EQ(estrada.Situacao(sequencia), 8);
  EXPECT_TRUE(RespondePendente(sequencia));
  EXPECT_FALSE(RespondePendente(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"),
            "Nenhum certificado localizado para o emitente: [99888777000166] - Nfe: [" + std::string(kChave400) + "]");
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  const auto campos = Campos(estrada.Linhas()[0]);
  EXPECT_EQ(campos[4], "9011");
  EXPECT_EQ(campos[6], kChave400);
  EXPECT_EQ(campos[7], "110111");
  EXPECT_EQ(estrada.Instalacao().Valor("select KIND from qzevsaida"), "1");
}

TEST_F(Evento, AnEventThatCannotBeSignedEndsIn9007WithoutCallingSefaz) {
  const auto sequencia = Requisicao(Cancelamento());
  estrada.Instalacao().Executa(
      "update QZEV_REQANDAMENTO set XML_ORIGINAL = :X where SEQUENCIA = :S",
      {{"X", TValor::Memo("<evento versao=\"1.00\"><infEvento Id=\"ID1\"><tpAmb>2</tpAmb><tpEvento>110111</tpEvento>")},
       {"S", TValor::Inteiro(sequencia)}});
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 8);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9007");
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS").rfind("Erro ao assinar XML da nota: Erro ao assinar XML", 0), 0u)
      << estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_TRUE(Eventos().empty());
}

// A print system that only says every printer is there; copies 0 print
// nothing, the DANFE is still drawn and stored.
class TSistemaImpressaoMudo : public TSistemaImpressao {
 public:
  int StatusImpressora(const std::string&) override { return 0; }
  void Imprime(TfrmKelvoDanfeBase&, const std::string&) override {}
};

TEST_F(Evento, ADanfeDrawnAfterTheCancellationCarriesTheWatermark) {
  const auto app = AplicacaoOffscreen();
  DefineSistemaImpressao(std::make_shared<TSistemaImpressaoMudo>());
  DefineProvedorImpressoras([] { return std::vector<std::string>{"PDF"}; });
  AutorizaNfe();
  // A print request of the ERP for the NF-e (number 1234, series 1), read by
  // its reader and printed by the printing step.
  const auto imprime = [this] {
    TImpressaoXML leitor;
    leitor.SetBaseConfiguracao(ConfiguracaoNFe->BancoSrv().Conexao());
    leitor.SetEmpresa(std::string(kCnpjEmpresa) + "@1@1");
    EXPECT_NO_THROW(leitor.LerRequisicao("0000;4.00;IMPRESSAO\n1000;1234;1;PDF\n"));
    EXPECT_NO_THROW(leitor.GravaRequisicao(2, "IMPRESSAO"));
    const TResultadoOperacao impressao = estrada.Executa(&TTipoRequisicao::impressao, leitor.Sequencia(), "IMPRESSAO");
    EXPECT_TRUE(impressao.sucesso) << impressao.xMotivo;
    const TResultado r = estrada.Instalacao().Consulta("select danfe_nfe from qzevnotas");
    const std::string arquivo = estrada.Instalacao().Pasta() + "/danfe.pdf";
    GravaArquivo(arquivo, r.linhas.at(0).at(0).AsString());
    std::string imagens;
    tezmo::test::Executa("pdfimages -list '" + arquivo + "'", &imagens);
    std::string texto;
    tezmo::test::Executa("pdftotext '" + arquivo + "' -", &texto);
    EXPECT_NE(texto.find("DANFE"), std::string::npos);
    // The watermark is the page's only picture (the company has no logo).
    return imagens.find(" image ") != std::string::npos;
  };
  EXPECT_FALSE(imprime());
  ASSERT_TRUE(Executa(Requisicao(Cancelamento())));
  EXPECT_TRUE(imprime());
}

// A state that answers with the NF-e elements prefixed "ns2:".
class EventoNs2 : public Evento {
 protected:
  EventoNs2() : Evento(true) {}
};

TEST_F(EventoNs2, ThePrefixedRetEventoStandsInTheProcEventoNFe) {
  const auto sequencia = Requisicao(Pedido("210210", "3300;1.00;Ciencia da Operacao", 1,
                                           "35241299888777000166550010000000501000000508"));
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  const std::string proc = estrada.Coluna(sequencia, "XML_RETORNO");
  EXPECT_EQ(proc.find("ns2:"), std::string::npos);
  ProcValido(proc);
  EXPECT_EQ(Linha()[4], "135");
  EXPECT_FALSE(Linha()[13].empty());
}

// Integration mode "M": the unsigned event to the Zandor service.
class EventoZandor : public Evento {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    ConfiguracaoNFe->SetTipoIntegracao("M");
    ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  }
  FakeZandor zandor = estrada.NovoZandor();
};

TEST_F(EventoZandor, CancellationIsPostedUnsignedAndTheReturnedDocumentStored) {
  AutorizaNfe();
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
  const auto requisicoes = zandor.Requisicoes();
  ASSERT_EQ(requisicoes.back().Caminho, "NFe/CancelaXML");
  EXPECT_EQ(requisicoes.back().Campos.at("DevolveXml"), "true");
  EXPECT_EQ(requisicoes.back().Xml.rfind("<evento versao=\"1.00\"><infEvento Id=\"ID110111", 0), 0u);
  EXPECT_EQ(requisicoes.back().Xml.find("<Signature"), std::string::npos);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  const std::string proc = Nota("XML_CANC");
  EXPECT_EQ(proc.rfind("<procEventoNFe", 0), 0u);
  EXPECT_EQ(proc, estrada.Coluna(sequencia, "XML_RETORNO"));
  // The message posted is kept, so a lost answer can be settled.
  EXPECT_EQ(estrada.Coluna(sequencia, "XML_ENVIADO").rfind("<evento versao=\"1.00\">", 0), 0u);
  const auto campos = Linha();
  ASSERT_EQ(campos.size(), 15u);
  EXPECT_EQ(campos[4], "135");
  EXPECT_EQ(campos[6], kChave400);
  EXPECT_EQ(campos[7], "110111");
  EXPECT_EQ(campos[12], SeparaTagXml(proc, "dhRegEvento", false));
  EXPECT_EQ(campos[13], SeparaTagXml(SeparaTagXml(proc, "retEvento", true), "nProt", false));
  EXPECT_EQ(Ultima().kind, 1);
}

TEST_F(EventoZandor, ARegistrationWithoutTheDocumentLeavesTheStoredOneAsItWas) {
  AutorizaNfe();
  ASSERT_TRUE(Executa(Requisicao(Cancelamento())));
  const std::string armazenado = Nota("XML_CANC");
  ASSERT_FALSE(armazenado.empty());
  TRespostaZandor resposta;
  resposta.Corpo = R"({"cStat":"135","xMotivo":"Evento registrado e vinculado a NF-e","chNFe":")" +
                   std::string(kChave400) + R"(","nProt":"135240000009999"})";
  zandor.Roteiriza("NFe/CancelaXML", resposta);
  const auto sequencia = Requisicao(Cancelamento());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(Nota("XML_CANC"), armazenado);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
  EXPECT_EQ(Linha()[13], "135240000009999");
  EXPECT_NE(estrada.Instalacao().LogDoDia().find("Evento registrado sem o documento na resposta: [" +
                                                 std::string(kChave400) + "]"),
            std::string::npos);
}

// An HTTP 500 came after the request went out: the event waits to be
// settled instead of being refused.
TEST_F(EventoZandor, AFailedExchangeWaitsToBeSettled) {
  TRespostaZandor resposta;
  resposta.Status = 500;
  resposta.Corpo = "erro interno";
  zandor.Roteiriza("NFe/CartaCorrecaoXML", resposta);
  const auto sequencia = Requisicao(CartaCorrecao(1, "Endereco de entrega corrigido"));
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_TRUE(estrada.Linhas().empty());
}

// A reply that names another NF-e or event than the one posted is not
// stored: the event waits to be settled, and the next tick's answer is the
// one kept and answered.
TEST_F(EventoZandor, AReplyNamingAnotherNfeOrEventIsNotStored) {
  AutorizaNfe();
  const std::string chave = kChave400;
  const std::string outra = "35241299888777000166550010000099991999999991";
  const std::string proc =
      "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><retEvento versao=\"1.00\">"
      "<infEvento><tpAmb>2</tpAmb><verAplic>Z</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
      "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
      chave + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
              "<dhRegEvento>2024-12-10T10:15:31-03:00</dhRegEvento><nProt>135240000009998</nProt></infEvento>"
              "</retEvento></procEventoNFe>";
  const struct {
    const char* nome;
    std::string chNFe, documento, diferenca;
  } casos[] = {
      {"outra chave na resposta", outra, "", "chNFe [" + outra + "] esperado [" + chave + "]"},
      {"outro tipo no documento", chave, proc, "tpEvento [110110] esperado [110111]"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TRespostaZandor resposta;
    resposta.Corpo = R"({"cStat":"135","xMotivo":"Evento registrado e vinculado a NF-e","nProt":"135240000009998",)"
                     R"("chNFe":")" + caso.chNFe + "\"" +
                     (caso.documento.empty()
                          ? std::string()
                          : ",\"XmlCompactado\":\"" + tezmo::fakes::Base64(tezmo::fakes::Gzip(caso.documento)) + "\"") +
                     "}";
    zandor.Roteiriza("NFe/CancelaXML", resposta);
    const std::string antes = Nota("XML_CANC");
    const std::size_t linhas = estrada.Linhas().size();
    const auto sequencia = Requisicao(Cancelamento());
    EXPECT_FALSE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS")
                  .find("Evento do serviço Zandor não confere com o evento enviado: " + caso.diferenca),
              std::string::npos)
        << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(Nota("XML_CANC"), antes);
    EXPECT_EQ(estrada.Linhas().size(), linhas);

    ASSERT_TRUE(Executa(sequencia));
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "135");
    ASSERT_EQ(estrada.Linhas().size(), linhas + 1);
    EXPECT_EQ(Linha()[6], chave);
    EXPECT_EQ(SeparaTagXml(SeparaTagXml(Nota("XML_CANC"), "retEvento", true), "tpEvento", false), "110111");
  }
}

}  // namespace

namespace {

// Through the server's own pipeline and catalogue: one tick reads the ERP's
// request, sends the event and answers the ERP.
TEST(EventoPipeline, AnEventRequestIsReadSentAndAnsweredInOneTick) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  estrada.Instalacao().Executa(
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'",
      {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
  const std::string pedido = "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + std::string(kChave400) +
                             "01;35;2;" + kCnpjEmpresa + ";" + kChave400 +
                             ";2024-12-10T10:15:30-03:00;110110;1;1.00\n"
                             "3000;1.00;Carta de Correcao;Endereco de entrega corrigido\n";
  const auto idEnvio = estrada.Instalacao().InsereEntrada(pedido.c_str(), std::string(kCnpjEmpresa) + "@1@1");

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_EQ(estrada.Instalacao().StatusEntrada(idEnvio), 7);
  const std::string sequencia = estrada.Instalacao().Valor("select SEQUENCIA from QZEV_REQANDAMENTO");
  ASSERT_FALSE(sequencia.empty());
  EXPECT_EQ(estrada.Situacao(std::stoll(sequencia)), 9);
  EXPECT_EQ(estrada.Coluna(std::stoll(sequencia), "CODIGO_STATUS"), "135");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[4], "135");
  EXPECT_TRUE(saida.Contem(std::string("Processando Evento: [") + kChave400 + "]"));
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

}  // namespace
