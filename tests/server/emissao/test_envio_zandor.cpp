// The sending step in integration mode "M": through the Zandor stand-in,
// with the unsigned NF-e and no certificate.

#include <gtest/gtest.h>

#include <memory>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeUtil.h"
#include "FakeZandor.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TRespostaZandor;

namespace {

class EnvioZandor : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    ConfiguracaoNFe->SetTipoIntegracao("M");
    ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  }

  std::vector<std::string> Caminhos() {
    std::vector<std::string> caminhos;
    for (const auto& r : zandor.Requisicoes()) caminhos.push_back(r.Caminho);
    return caminhos;
  }

  TEstradaEnvio estrada;
  FakeZandor zandor = estrada.NovoZandor();
};

TEST_F(EnvioZandor, TheUnsignedNfeIsAuthorisedAndTheReturnedNfeProcStored) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaEnvio();
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;

  EXPECT_EQ(Caminhos(), (std::vector<std::string>{"NFe/Consulta", "NFe/Autoriza"}));
  EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
  const auto requisicoes = zandor.Requisicoes();
  EXPECT_EQ(requisicoes[0].Campos.at("CNPJ"), kCnpjEmpresa);
  EXPECT_EQ(requisicoes[0].Campos.at("serie"), "1");
  EXPECT_EQ(requisicoes[0].Campos.at("nNF"), "1234");
  EXPECT_EQ(requisicoes[0].Campos.at("tpAmb"), "2");
  EXPECT_EQ(requisicoes[1].Xml, Nfe400());
  EXPECT_EQ(requisicoes[1].Xml.find("Signature"), std::string::npos);
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());

  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_EQ(estrada.Coluna(sequencia, "RECIBO_ENVIO"), "");
  // What was posted, so a later tick knows the service may hold it.
  EXPECT_EQ(estrada.Coluna(sequencia, "XML_ENVIADO"), Nfe400());
  EXPECT_NE(estrada.Coluna(sequencia, "XML_RETORNO").find("<protNFe"), std::string::npos);
  const std::string nfeProc = estrada.XmlNota();
  EXPECT_EQ(nfeProc.find("<nfeProc"), 0u);
  EXPECT_NE(nfeProc.find("<infNFe versao=\"4.00\" Id=\"NFe" + std::string(kChave400)), std::string::npos);
  EXPECT_NE(nfeProc.find("<nProt>"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty());
}

TEST_F(EnvioZandor, AKeyTheServiceAlreadyAuthorisedIsStoredWithoutPostingItAgain) {
  static_cast<void>(estrada.Operacao(estrada.InsereEnvio(Nfe400(), 1))->ExecutaEnvio());
  estrada.Instalacao().Executa("delete from qzevnotas");
  const auto segunda = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_TRUE(estrada.Operacao(segunda)->ExecutaEnvio().sucesso);
  EXPECT_EQ(Caminhos(), (std::vector<std::string>{"NFe/Consulta", "NFe/Autoriza", "NFe/Consulta"}));
  EXPECT_EQ(estrada.Situacao(segunda), 4);
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
}

// Authorised, but the document did not come: it is asked again at the next
// tick, never stored empty nor sent again.
TEST_F(EnvioZandor, AConsultationWithoutTheDocumentIsAskedAgainNotSent) {
  TRespostaZandor resposta;
  resposta.Corpo = R"({"cStat":"100","xMotivo":"Autorizado o uso da NF-e"})";
  zandor.Roteiriza("NFe/Consulta", resposta);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(Caminhos(), (std::vector<std::string>{"NFe/Consulta"}));
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
}

TEST_F(EnvioZandor, ARefusalWritesTheZandorRefusalLine) {
  TRespostaZandor resposta;
  resposta.Corpo = R"({"cStat":"225","xMotivo":"Rejeição: Falha no Schema XML da NFe; [cProd]"})";
  zandor.Roteiriza("NFe/Autoriza", resposta);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "225");
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  // JSonToObj folds the reply to ASCII.
  EXPECT_EQ(linhas[0], std::string(";2;4.00;") + kChave400 + ";;;;225;Rejeicao: Falha no Schema XML da NFe, [cProd];1;;");
  EXPECT_EQ(estrada.QuantidadeNotas(), 0);
}

// The service took the request and failed: it may hold the NF-e, so the
// row waits for the next tick's consultation.
TEST_F(EnvioZandor, AFailedExchangeWaitsForTheConsultationAt0) {
  TRespostaZandor resposta;
  resposta.Status = 500;
  resposta.Corpo = "<html>erro interno</html>";
  resposta.ContentType = "text/html";
  zandor.Roteiriza("NFe/Autoriza", resposta);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_TRUE(estrada.Linhas().empty());
}

// The service's document whose protocol names another NF-e, or whose NF-e
// is not the one posted, is never stored: the row waits for the key's
// consultation, as after a lost answer, and the next tick settles it.
class EnvioZandorDivergente : public EnvioZandor {
 protected:
  static constexpr const char* kOutraChave = "35241299888777000166550010000099991999999991";

  static std::string Documento(const std::string& nfe, const std::string& chave) {
    return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe +
           "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>Z</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-12-10T10:15:30-03:00</dhRecbto><nProt>235000000000099</nProt>"
           "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
  }

  void AutorizadaCom(const std::string& documento, const std::string& diferenca) {
    TRespostaZandor resposta;
    resposta.Corpo = R"({"cStat":"100","xMotivo":"Autorizado o uso da NF-e","XmlCompactado":")" +
                     tezmo::fakes::Base64(tezmo::fakes::Gzip(documento)) + "\"}";
    zandor.Roteiriza("NFe/Autoriza", resposta);
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
    EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), 0);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
    EXPECT_NE(estrada.Coluna(sequencia, "DESCR_STATUS")
                  .find("Protocolo do serviço Zandor não confere com a NF-e enviada: " + diferenca),
              std::string::npos)
        << estrada.Coluna(sequencia, "DESCR_STATUS");
    EXPECT_EQ(estrada.QuantidadeNotas(), 0);
    EXPECT_TRUE(estrada.Linhas().empty());

    // The next tick asks for the key first; the service answers as it should.
    const std::size_t chamadas = zandor.Requisicoes().size();
    EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
    EXPECT_EQ(zandor.Requisicoes().at(chamadas).Caminho, "NFe/Consulta");
    EXPECT_EQ(estrada.Situacao(sequencia), 4);
    EXPECT_EQ(SeparaTagXml(SeparaTagXml(estrada.XmlNota(), "protNFe", true), "chNFe", false), kChave400);
  }
};

TEST_F(EnvioZandorDivergente, AProtocolOfAnotherKeyIsNotStored) {
  AutorizadaCom(Documento(Nfe400(), kOutraChave), std::string("chNFe [") + kOutraChave + "]");
}

TEST_F(EnvioZandorDivergente, ADocumentOfAnotherNfeIsNotStored) {
  std::string outraNfe = Nfe400();
  outraNfe.replace(outraNfe.find(kChave400), std::string(kChave400).size(), kOutraChave);
  AutorizadaCom(Documento(outraNfe, kChave400), std::string("Id do infNFe [NFe") + kOutraChave + "]");
}

// A denial through the Zandor service, in the running server (activated as
// at start-up, its ticks on the program's clock): the denied NF-e is kept
// with its protocol and the ERP's line is the authorised line's form with
// the denial's code, whether the authorisation's answer says it or, that
// answer lost, the key's consultation; it is never posted again, printed or
// mailed.
class EnvioZandorServidor : public EnvioZandor {
 protected:
  void SetUp() override {
    EnvioZandor::SetUp();
    estrada.Instalacao().Executa("update QZEV_PARAMETROS set TIPO_INTEGRACAO = 'M', URL_ZANDOR = :URL",
                                 {{"URL", TValor::Texto(zandor.UrlBase())}});
    agendador.agora = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
    aplicacao = AplicacaoOffscreen();
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente);
    menu->FormShow({"/AUTO"});
  }
  // One tick; then the clock moves past any wait of a request's next
  // attempt.
  void Tique() {
    menu->Principal().tmProcessaRequisicaoTimer();
    agendador.agora += 2.0 / 24.0;
  }
  // A request of its own, with what earlier cases wrote cleared, under a
  // number of its own (the service knows NF-e by number); its key.
  std::string NovaNfe(int numero, std::int64_t& sequencia) {
    estrada.Instalacao().Executa("delete from qzevnotas");
    estrada.Instalacao().Executa("delete from qzevsaida");
    estrada.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    std::string xml = Nfe400();
    const std::string nNF = std::to_string(numero);
    xml.replace(xml.find("<nNF>1234</nNF>"), 15, "<nNF>" + nNF + "</nNF>");
    std::string chave = kChave400;
    chave.replace(30, 4, nNF);
    xml.replace(xml.find(kChave400), 44, chave);
    sequencia = estrada.InsereEnvio(xml, 0, "4.00", chave);
    return chave;
  }
  // The ERP's one line: the stored protocol's key, nProt, code and text.
  void ConfereLinhaDoProtocolo(const std::string& chave, const std::string& cStat) {
    const std::string protNFe = SeparaTagXml(estrada.XmlNota(), "protNFe", true);
    EXPECT_EQ(SeparaTagXml(protNFe, "cStat", false), cStat);
    EXPECT_EQ(SeparaTagXml(protNFe, "chNFe", false), chave);
    const auto linhas = estrada.Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    const auto campos = Campos(linhas[0]);
    ASSERT_EQ(campos.size(), 12u) << linhas[0];
    EXPECT_EQ(campos[3], chave);
    EXPECT_EQ(campos[5], SeparaTagXml(protNFe, "nProt", false)) << linhas[0];
    EXPECT_FALSE(campos[5].empty()) << linhas[0];
    EXPECT_EQ(campos[7], cStat);
    EXPECT_EQ(campos[8], SeparaTagXml(protNFe, "xMotivo", false));
  }
  int Postagens() {
    int n = 0;
    for (const auto& caminho : Caminhos()) n += caminho == "NFe/Autoriza";
    return n;
  }

  std::unique_ptr<QGuiApplication> aplicacao;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(EnvioZandorServidor, ADeniedNfeIsKeptWithItsProtocolAndNeverPostedAgain) {
  const struct {
    const char* caso;
    const char* cStat;
    bool respostaPerdida;
  } casos[] = {
      {"110 in the answer", "110", false},
      {"301, the answer lost, by the consultation", "301", true},
  };
  int numero = 1300;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    std::int64_t sequencia = 0;
    const std::string chave = NovaNfe(++numero, sequencia);
    const int postagensAntes = Postagens();
    zandor.DenegaProxima(caso.cStat);
    if (caso.respostaPerdida) {
      TRespostaZandor perdida;
      perdida.Status = 503;
      perdida.Corpo = "Service Unavailable";
      perdida.ContentType = "text/plain";
      perdida.AposProcessar = true;
      zandor.Roteiriza("NFe/Autoriza", perdida);
      Tique();
      EXPECT_EQ(estrada.Situacao(sequencia), 0);
      EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
      EXPECT_TRUE(estrada.Linhas().empty());
    }
    Tique();
    Tique();

    EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
    EXPECT_EQ(Postagens() - postagensAntes, 1);
    EXPECT_EQ(estrada.Situacao(sequencia), 9);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), caso.cStat);
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
    EXPECT_TRUE(estrada.Instalacao()
                    .Valor("select danfe_nfe from qzevnotas where CHAVE_NFE = :K", {{"K", TValor::Texto(chave)}})
                    .empty());
    ConfereLinhaDoProtocolo(chave, caso.cStat);
  }
}

// The service answers 204 (the NF-e is at SEFAZ already: an earlier
// posting whose answer was lost reached it): the key's consultation
// settles it with the authorisation SEFAZ gave, stored and answered with
// its protocol; never a refusal, never posted again.
TEST_F(EnvioZandorServidor, ADuplicateIsSettledByTheKeysConsultation) {
  std::int64_t sequencia = 0;
  const std::string chave = NovaNfe(1401, sequencia);
  TRespostaZandor duplicada;
  duplicada.Corpo = R"({"cStat":"204","xMotivo":"Rejeição: Duplicidade de NF-e; [nRec:351000000000001]"})";
  duplicada.AposProcessar = true;
  zandor.Roteiriza("NFe/Autoriza", duplicada);
  Tique();
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013") << estrada.Coluna(sequencia, "DESCR_STATUS");
  EXPECT_TRUE(estrada.Linhas().empty()) << ::testing::PrintToString(estrada.Linhas());

  Tique();
  Tique();
  EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
  EXPECT_EQ(Postagens(), 1);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
  ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  ConfereLinhaDoProtocolo(chave, "100");
}

}  // namespace
