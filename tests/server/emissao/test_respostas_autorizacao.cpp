// What SEFAZ answers an emission besides 100, through the running server
// (activated as at start-up, its ticks on the program's clock) against the
// TLS stand-in answering as the real services do: an authorisation out of
// time (150), a denial (110, 301, 302), a receipt whose lot SEFAZ no longer
// finds (106), a service paused (108, 109) or SEFAZ's own failure (999), a
// copy SEFAZ holds already refused as a lot (204), a row waiting for its
// lot without a receipt. Each request gets one line for the ERP, true to
// what SEFAZ did.

#include <gtest/gtest.h>

#include <memory>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

TRoteiroSefaz Roteiro(const std::string& cStat, const std::string& cStatInterno = "") {
  TRoteiroSefaz roteiro;
  roteiro.CStat = cStat;
  roteiro.CStatInterno = cStatInterno;
  return roteiro;
}

class RespostasAutorizacao : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    agendador.agora = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
  }

  // The server, activated with "/AUTO" (the company's certificate from its
  // row), as the program starts it.
  void Ativa() {
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente);
    menu->FormShow({"/AUTO"});
  }
  // One tick; then the clock moves past any wait of a request's next
  // attempt (an hour at most).
  void Tique() {
    menu->Principal().tmProcessaRequisicaoTimer();
    agendador.agora += 2.0 / 24.0;
  }

  // A row of its own, with what earlier cases wrote cleared: the NF-e of
  // the fixtures under `chave`, waiting at 0.
  std::int64_t NovoEnvio(const std::string& chave) {
    estrada.Instalacao().Executa("delete from qzevnotas");
    estrada.Instalacao().Executa("delete from qzevsaida");
    estrada.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    std::string xml = Nfe400();
    xml.replace(xml.find(kChave400), 44, chave);
    return estrada.InsereEnvio(xml, 0, "4.00", chave);
  }
  int Chamadas(const std::string& raiz) {
    int chamadas = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) chamadas += r.RaizMensagem == raiz;
    return chamadas;
  }
  std::string Danfe() {
    return estrada.Instalacao().Valor("select danfe_nfe from qzevnotas where ID_EMPRESA = :EMPRESA",
                                      {{"EMPRESA", TValor::Texto(FormataEmissor(kCnpjEmpresa, "1", "1"))}});
  }
  // The ERP's line of the key: the stored protocol's Id, key, nProt, digVal,
  // code and text.
  void ConfereLinhaComProtocolo(const std::string& linha, const std::string& chave, const std::string& cStat) {
    const auto campos = Campos(linha);
    ASSERT_EQ(campos.size(), 12u) << linha;
    const std::string protNFe = SeparaTagXml(estrada.XmlNota(), "protNFe", true);
    EXPECT_FALSE(campos[5].empty()) << "nProt: " << linha;
    EXPECT_EQ(campos[0], "ID" + campos[5]);
    EXPECT_EQ(campos[3], chave);
    EXPECT_EQ(campos[5], SeparaTagXml(protNFe, "nProt", false));
    EXPECT_EQ(campos[6], SeparaTagXml(protNFe, "digVal", false));
    EXPECT_EQ(campos[7], cStat);
    EXPECT_EQ(campos[8], SeparaTagXml(protNFe, "xMotivo", false));
  }

  TEstradaEnvio estrada;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

// 150 is an authorisation: the nfeProc stored with its protocol, its DANFE
// drawn and stored, the authorised line with the protocol, the e-mail;
// whether SEFAZ says so in the synchronous answer or by the receipt.
TEST_F(RespostasAutorizacao, AnAuthorisationOutOfTimeIsStoredPrintedMailedAndAnswered) {
  tezmo::fakes::FakeSmtp smtp({});
  estrada.Instalacao().Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())}});
  const auto aplicacao = AplicacaoOffscreen();
  for (const bool porRecibo : {false, true}) {
    SCOPED_TRACE(porRecibo ? "by the receipt" : "synchronous");
    estrada.Instalacao().Executa("delete from qzevnotas");
    estrada.Instalacao().Executa("delete from qzevsaida");
    estrada.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    if (porRecibo) {
      estrada.Sefaz().DefineConsultasEmProcessamento(0);
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("776"));
      estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, Roteiro("", "150"));
    } else {
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("", "150"));
    }
    // A key of its own each time, so the stand-in's consultation knows
    // neither.
    std::string xml = Nfe400();
    const std::string chave = porRecibo ? "35241212345678000195550010000012351102030409" : kChave400;
    xml.replace(xml.find(kChave400), 44, chave);
    const auto sequencia = estrada.InsereEnvio(xml, 0, "4.00", chave);
    if (!menu) Ativa();
    Tique();

    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    const std::string nfeProc = estrada.XmlNota();
    std::string erros;
    EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v4.00.xsd", erros)) << erros;
    EXPECT_EQ(SeparaTagXml(SeparaTagXml(nfeProc, "protNFe", true), "cStat", false), "150");
    EXPECT_EQ(Danfe().rfind("%PDF-", 0), 0u);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    ConfereLinhaComProtocolo(linhas[0], chave, "150");
    EXPECT_EQ(Campos(linhas[0])[8], "Autorizado o uso da NF-e, autorização fora de prazo");
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "150");
  }
  const auto mensagens = smtp.Mensagens();
  ASSERT_EQ(mensagens.size(), 2u);
  for (const auto& mensagem : mensagens) {
    ASSERT_EQ(mensagem.Anexos.size(), 2u);
    EXPECT_EQ(mensagem.Anexos[1].Conteudo.rfind("%PDF-", 0), 0u);
  }
}

// A denial's number is used for good: the denied NF-e is kept with SEFAZ's
// protocol and the ERP's line carries it with the denial's code; nothing is
// printed or mailed. Whether the lot's answer, the receipt or the key's
// consultation (a request whose answer was lost) tells it.
TEST_F(RespostasAutorizacao, ADeniedNfeIsStoredWithItsProtocolAndAnsweredWithIt) {
  const struct {
    const char* caso;
    const char* cStat;
    int via;  // 0 synchronous, 1 the receipt, 2 the consultation of a row sent before
  } casos[] = {
      {"110, synchronous", "110", 0},
      {"301, by the receipt", "301", 1},
      {"302, by the consultation", "302", 2},
  };
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    estrada.Instalacao().Executa("delete from qzevnotas");
    estrada.Instalacao().Executa("delete from qzevsaida");
    estrada.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    const int chamadasAntes = Chamadas("enviNFe");
    std::string xml = Nfe400();
    const std::string chave = std::string("3524121234567800019555001000001234110203040") + std::to_string(caso.via);
    xml.replace(xml.find(kChave400), 44, chave);
    const auto sequencia = estrada.InsereEnvio(xml, 0, "4.00", chave);
    if (caso.via == 0) {
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("", caso.cStat));
    } else if (caso.via == 1) {
      estrada.Sefaz().DefineConsultasEmProcessamento(0);
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("776"));
      estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, Roteiro("", caso.cStat));
    } else {
      // Sent and denied, its answer lost on the way: the consultation of
      // the key gives the denial's protocol, and nothing goes again.
      TRoteiroSefaz perdida = Roteiro("", caso.cStat);
      perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, perdida);
      Tique();
      EXPECT_EQ(estrada.Situacao(sequencia), 0);
      EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    }
    Tique();

    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Chamadas("enviNFe") - chamadasAntes, caso.via == 1 ? 2 : 1);
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), caso.cStat);
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
    const std::string nfeProc = estrada.XmlNota();
    std::string erros;
    EXPECT_TRUE(ValidaSchema(nfeProc, "procNFe_v4.00.xsd", erros)) << erros;
    EXPECT_EQ(SeparaTagXml(SeparaTagXml(nfeProc, "protNFe", true), "cStat", false), caso.cStat);
    EXPECT_EQ(SeparaTagXml(nfeProc, "chNFe", false), chave);
    EXPECT_TRUE(Danfe().empty()) << "a denied NF-e gets no DANFE";
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    ConfereLinhaComProtocolo(linhas[0], chave, caso.cStat);
  }
}

// A denied NF-e whose line the ERP's table refuses keeps it on the row,
// and the finalisation writes it once, protocol and all, when the table
// takes it; the company mails its NF-e, but a denied one is not mailed.
TEST_F(RespostasAutorizacao, ADeniedNfesLineTheTableRefusesIsWrittenLaterAndNothingIsMailed) {
  tezmo::fakes::FakeSmtp smtp({});
  estrada.Instalacao().Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())}});
  estrada.Instalacao().Executa(
      "create trigger qzevsaida_recusa before insert on qzevsaida begin select raise(abort, 'tabela cheia'); end");
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("", "110"));
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 0);
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  Tique();
  EXPECT_EQ(estrada.Situacao(sequencia), 8);
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
  EXPECT_TRUE(estrada.Linhas().empty());

  estrada.Instalacao().Executa("drop trigger qzevsaida_recusa");
  Tique();
  Tique();
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "110");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  ConfereLinhaComProtocolo(linhas[0], kChave400, "110");
  EXPECT_EQ(Chamadas("enviNFe"), 1);
  EXPECT_TRUE(smtp.Mensagens().empty());
  EXPECT_TRUE(Danfe().empty());
}

// A receipt answered 106 (the lot not found) says nothing of the NF-e: the
// key's consultation settles the row, and an NF-e SEFAZ authorised is
// stored once and answered once; never refused, never sent again.
TEST_F(RespostasAutorizacao, AReceiptWhoseLotIsNotFoundIsSettledByTheKeysConsultation) {
  estrada.Sefaz().DefineConsultasEmProcessamento(0);
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("776"));
  estrada.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, Roteiro("106"));
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 0);
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  Tique();
  EXPECT_EQ(Chamadas("consReciNFe"), 1);
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS").rfind(std::string(kTextoReciboSemProtocolo) + kChave400, 0), 0u)
      << estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find("106-Lote não localizado"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty());
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);

  Tique();
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(Chamadas("enviNFe"), 2) << "the 776 and its asynchronous lot, never sent again";
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  ConfereLinhaComProtocolo(linhas[0], kChave400, "100");
  Tique();
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

// A service paused (108, 109), or failed on SEFAZ's side (999, "Erro não
// catalogado"), processed nothing: the request waits on the next attempts'
// schedule and is sent again; one line, once SEFAZ has authorised it. 109
// tells the operator to consider contingency once, 999 that SEFAZ failed
// once, in the event log and the daily log, however many attempts get it;
// 108 only the log.
TEST_F(RespostasAutorizacao, AServicePausedIsSentAgainOnTheNextAttemptsSchedule) {
  const auto aplicacao = AplicacaoOffscreen();
  const struct {
    const char* codigo;
    std::string texto;  // the row's, while it waits
  } casos[] = {
      {"108", kTextoServicoParalisado},
      {"109", kTextoServicoParalisado},
      {"999", EsperaSefaz(TCodigoStatus(999), true).texto},
  };
  for (const auto& caso : casos) {
    const char* paralisado = caso.codigo;
    SCOPED_TRACE(paralisado);
    estrada.Instalacao().Executa("delete from qzevnotas");
    estrada.Instalacao().Executa("delete from qzevsaida");
    estrada.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    std::string xml = Nfe400();
    const std::string chave = std::string("35241212345678000195550010000012341102030") + paralisado;
    xml.replace(xml.find(kChave400), 44, chave);
    const auto sequencia = estrada.InsereEnvio(xml, 0, "4.00", chave);
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro(paralisado));
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro(paralisado));
    const int chamadasAntes = Chamadas("enviNFe");
    if (!menu) Ativa();

    menu->Principal().tmProcessaRequisicaoTimer();
    EXPECT_EQ(Chamadas("enviNFe") - chamadasAntes, 1);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), paralisado);
    const std::string texto = estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(texto.rfind(caso.texto + chave, 0), 0u) << texto;
    EXPECT_NE(texto.find("Tentativa [1] - próxima tentativa: ["), std::string::npos) << texto;
    EXPECT_TRUE(estrada.Linhas().empty());
    // Not before its wait.
    menu->Principal().tmProcessaRequisicaoTimer();
    EXPECT_EQ(Chamadas("enviNFe") - chamadasAntes, 1);

    agendador.agora += 2.0 / 24.0;
    Tique();  // paused again
    EXPECT_EQ(Chamadas("enviNFe") - chamadasAntes, 2);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_TRUE(estrada.Linhas().empty());
    Tique();  // authorised
    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Chamadas("enviNFe") - chamadasAntes, 3);
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(Campos(linhas[0])[7], "100");
    EXPECT_EQ(Campos(linhas[0])[3], chave);
    EXPECT_EQ(estrada.QuantidadeNotas(), 1);
  }
  const char* kAvisoErroSefaz = EsperaSefaz(TCodigoStatus(999), true).aviso;
  const std::string log = estrada.Instalacao().LogDoDia();
  for (const char* aviso : {kTextoServicoSemPrevisao, kAvisoErroSefaz}) {
    SCOPED_TRACE(aviso);
    EXPECT_EQ(saida.Conta(aviso), 1) << ::testing::PrintToString(saida.Mensagens());
    std::size_t vezes = 0;
    for (std::size_t p = log.find(aviso); p != std::string::npos; p = log.find(aviso, p + 1)) ++vezes;
    EXPECT_EQ(vezes, 1u);
  }
  // Only 109's advises the contingency.
  std::size_t contingencia = 0;
  for (const std::string& mensagem : saida.Mensagens()) contingencia += mensagem.find("contingência") != std::string::npos;
  EXPECT_EQ(contingencia, 1u) << ::testing::PrintToString(saida.Mensagens());
}

// An NF-e SEFAZ authorised whose answer was lost on the way: the row may be
// at SEFAZ, so it goes again only once the key's consultation says SEFAZ
// does not have it (217). A service paused, an answer that settles nothing
// or a consultation that failed waits for the next attempt; a copy sent
// again and refused as a duplicate (204) is settled by the consultation.
// Either way the ERP gets the authorisation SEFAZ gave, once, stored and
// printed; never a refusal.
TEST_F(RespostasAutorizacao, AnNfeAuthorisedWhoseAnswerWasLostIsStoredNeverRefused) {
  const struct {
    const char* caso;
    TRoteiroSefaz consulta;  // what the second attempt's consultation gets
    int enviosDepois;        // the NF-e sent in all once it is settled
    const char* codigoAguardando;
  } casos[] = {
      {"paused, 108", Roteiro("108"), 1, "108"},
      {"paused, 109", Roteiro("109"), 1, "109"},
      {"SEFAZ's own failure, 999", Roteiro("999"), 1, "999"},
      {"an answer that settles nothing", Roteiro("215"), 1, "9013"},
      {"the consultation failed", [] {
         TRoteiroSefaz falha;
         falha.Falha = tezmo::fakes::TFalhaFake::Http500;
         return falha;
       }(), 1, "9013"},
      {"not found yet, sent again, a duplicate", Roteiro("217"), 2, "9013"},
  };
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  int caso = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string chave = std::string("3524121234567800019555001000001234110203041") + std::to_string(caso++);
    const auto sequencia = NovoEnvio(chave);
    const int enviosAntes = Chamadas("enviNFe"), consultasAntes = Chamadas("consSitNFe");
    TRoteiroSefaz perdida;
    perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, perdida);
    Tique();
    ASSERT_EQ(estrada.Situacao(sequencia), 0);
    ASSERT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");

    estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, c.consulta);
    Tique();
    EXPECT_EQ(Chamadas("consSitNFe") - consultasAntes, 2);
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, c.enviosDepois);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), c.codigoAguardando)
        << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_TRUE(estrada.Linhas().empty()) << ::testing::PrintToString(estrada.Linhas());
    EXPECT_EQ(estrada.QuantidadeNotas(), 0);

    Tique();
    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, c.enviosDepois) << "never sent after the row was settled";
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
    EXPECT_EQ(Danfe().rfind("%PDF-", 0), 0u);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    ConfereLinhaComProtocolo(linhas[0], chave, "100");
  }
}

// A row never sent whose consultation failed (an HTTP error, a connection
// reset) or found the service paused sends nothing: the key is asked again
// at the next attempt, and only then is the NF-e sent.
TEST_F(RespostasAutorizacao, ANewNfeWhoseConsultationFailedOrFoundTheServicePausedIsNotSent) {
  const auto falha = [](tezmo::fakes::TFalhaFake tipo) {
    TRoteiroSefaz roteiro;
    roteiro.Falha = tipo;
    return roteiro;
  };
  const struct {
    const char* caso;
    TRoteiroSefaz consulta;
    const char* codigo;
    const char* texto;
  } casos[] = {
      {"HTTP 500", falha(tezmo::fakes::TFalhaFake::Http500), "9012", kTextoConsultaSemResposta},
      {"connection reset", falha(tezmo::fakes::TFalhaFake::Reset), "9012", kTextoConsultaSemResposta},
      {"paused, 108", Roteiro("108"), "108", kTextoServicoParalisado},
  };
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  int caso = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string chave = std::string("3524121234567800019555001000001234110203042") + std::to_string(caso++);
    const auto sequencia = NovoEnvio(chave);
    const int enviosAntes = Chamadas("enviNFe");
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, c.consulta);
    Tique();
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, 0);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), c.codigo);
    const std::string texto = estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(texto.rfind(std::string(c.texto) + chave, 0), 0u) << texto;
    EXPECT_NE(texto.find("Tentativa [1] - próxima tentativa: ["), std::string::npos) << texto;
    EXPECT_TRUE(estrada.Linhas().empty());

    Tique();
    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, 1);
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    ConfereLinhaComProtocolo(linhas[0], chave, "100");
  }
}

// SEFAZ authorised the NF-e and its answer was lost; the consultation,
// lagging behind the authorisation, did not find the key yet (217), so the
// NF-e went again, and SEFAZ refused the lot itself as a duplicate (204,
// with no protNFe). The key's consultation settles it with the protocol
// SEFAZ gave: stored, printed, and one authorised line; never a refusal.
TEST_F(RespostasAutorizacao, ALotRefusedAsADuplicateIsSettledByTheKeysConsultation) {
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  const std::string chave = "35241212345678000195550010000012341102030431";
  const auto sequencia = NovoEnvio(chave);
  TRoteiroSefaz perdida;
  perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, perdida);
  Tique();
  ASSERT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");

  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, Roteiro("217"));
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, Roteiro("204"));
  Tique();
  EXPECT_EQ(Chamadas("enviNFe"), 2);
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013") << estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS").find("204-Rejeição: Duplicidade de NF-e"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty()) << ::testing::PrintToString(estrada.Linhas());

  Tique();
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(Chamadas("enviNFe"), 2) << "never sent a third time";
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  EXPECT_EQ(Danfe().rfind("%PDF-", 0), 0u);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  ConfereLinhaComProtocolo(linhas[0], chave, "100");
}

// SEFAZ answered its own failure (999) to a lot it did process: the NF-e
// is authorised there. The request waits as for any 999, and the next
// attempt's consultation of the key, asked before anything is sent again,
// finds the authorisation: stored and answered once, never sent again.
TEST_F(RespostasAutorizacao, AnNfeSefazAuthorisedThoughItAnswered999IsStoredByTheConsultation) {
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  const std::string chave = "35241212345678000195550010000012341102030451";
  const auto sequencia = NovoEnvio(chave);
  TRoteiroSefaz erro = Roteiro("999");
  erro.AtendidoAntes = true;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, erro);
  Tique();
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "999");
  EXPECT_TRUE(estrada.Linhas().empty()) << ::testing::PrintToString(estrada.Linhas());

  Tique();
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  EXPECT_EQ(Chamadas("enviNFe"), 1);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  ConfereLinhaComProtocolo(linhas[0], chave, "100");
}

// A row waiting for its lot's result (2) without the receipt is settled by
// the key's consultation; a consultation that fails (an HTTP error, SEFAZ's
// service paused) settles nothing: the row waits with 9013, as after an
// answer lost, and the next tick asks again, sending the NF-e only when
// SEFAZ says it does not have it. One line, the authorisation's.
TEST_F(RespostasAutorizacao, ARowWaitingForItsLotWithoutAReceiptWaitsWhenTheConsultationFails) {
  TRoteiroSefaz http500;
  http500.Falha = tezmo::fakes::TFalhaFake::Http500;
  const struct {
    const char* caso;
    TRoteiroSefaz consulta;
  } casos[] = {{"HTTP 500", http500}, {"paused, 108", Roteiro("108")}};
  const auto aplicacao = AplicacaoOffscreen();
  Ativa();
  int caso = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string chave = std::string("3524121234567800019555001000001234110203044") + std::to_string(caso++);
    const auto sequencia = NovoEnvio(chave);
    // Signed and sent, its lot taken, and the receipt not kept.
    estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 2, XML_ENVIADO = XML_ORIGINAL");
    const int enviosAntes = Chamadas("enviNFe"), recibosAntes = Chamadas("consReciNFe");
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, c.consulta);
    Tique();
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013") << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS").rfind(std::string(kTextoEnvioSemResposta) + chave, 0), 0u)
        << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_TRUE(estrada.Linhas().empty()) << ::testing::PrintToString(estrada.Linhas());
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, 0);

    Tique();
    Tique();
    EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Chamadas("consReciNFe") - recibosAntes, 0);
    EXPECT_EQ(Chamadas("enviNFe") - enviosAntes, 1);
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    ConfereLinhaComProtocolo(linhas[0], chave, "100");
  }
}

}  // namespace
