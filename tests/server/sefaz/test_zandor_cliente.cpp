// The Zandor client against the Zandor stand-in on loopback.

#include <gtest/gtest.h>

#include "CertificadosTeste.h"
#include "FakeUtil.h"
#include "FakeZandor.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uXmlExterno.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uZandorCliente.h"

using namespace tezmo::fakes;

namespace {

// The value mixes an apostrophe, double quotes and an &amp; entity, the characters most likely to
// be altered when XML travels inside JSON. The CNPJ, series 1 and number 15 agree with the key in
// the Id, and the consultation test asks for the same three values, so change them together.
const std::string kNFe =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe35261212345678000195550010000000151000000150\" "
    "versao=\"4.00\"><ide><cUF>35</cUF><serie>1</serie><nNF>15</nNF><tpAmb>2</tpAmb></ide><emit><CNPJ>"
    "12345678000195</CNPJ><xNome>Empresa 'Aspas' &amp; \"Filhos\"</xNome></emit></infNFe></NFe>";

}  // namespace

// MontaJsonZandor treats a value by where its placeholder stands in the template: between double
// quotes it is escaped as a JSON string, between single quotes it is copied verbatim, and with no
// quotes it has to be numeric. The three templates used here cover one case each.
TEST(MontaJsonZandor, EscapesJsonStringsAndLeavesTheRawXmlAlone) {
  // A quote or backslash in a value stays inside its JSON string.
  const std::string inutiliza = MontaJsonZandor(
      kJsonZandorInutiliza, {{"@CNPJ@", "12345678000195"}, {"@nf_ini@", "10"}, {"@NF_FIN@", "20"},
                             {"@NF_SERIE@", "1"}, {"@ANO@", "26"}, {"@JUST@", "Falha \"grave\" no C:\\ERP\n"},
                             {"@TPAMB@", "2"}});
  EXPECT_EQ(inutiliza,
            R"({"DevolveXml": "true","CNPJ": "12345678000195","nNFIni": "10","nNFFin": "20","serie": "1",)"
            R"("ano": "26","xJust": "Falha \"grave\" no C:\\ERP\n","tpAmb": "2"})");

  // The XML goes between the single quotes as it is, quotes and all.
  EXPECT_EQ(MontaJsonZandor(kJsonZandorAutoriza, {{"@XML_NFE@", kNFe}}),
            "{\"GeraDanfe\":\"false\",\"DevolveXml\":\"true\",\"xml\":'" + kNFe + "'}");

  // A bare value must be a number; a placeholder without a value stays.
  EXPECT_EQ(MontaJsonZandor(kJsonZandorConsulta, {{"@AMBIENTE@", "2"}, {"@CNPJ@", "1"}}),
            R"({"tpDANFE":"2","DevolveXml":"true","tpAmb":2,"CNPJ": "1","serie": "@SERIE@","nNF": "@NUMERO@"})");
  // tpAmb stands bare in the template, so this text, if copied in, would end the number at 2 and
  // add a member x to the request.
  EXPECT_THROW(MontaJsonZandor(kJsonZandorConsulta, {{"@AMBIENTE@", "2,\"x\":1"}}), std::invalid_argument);
}

class ZandorClienteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta_ = new tezmo::test::PastaTemporaria;
    autoridade_ = new tezmo::test::AutoridadeTeste(pasta_->Caminho());
    tezmo::test::OpcoesCertificado opcoes;
    opcoes.nome = "127.0.0.1";
    opcoes.servidor = true;
    servidor_ = new tezmo::test::CertificadoTeste(autoridade_->Emite(opcoes));
  }
  // Deletes in the reverse order of creation, so the folder goes last, after the authority that
  // was built on its path.
  static void TearDownTestSuite() {
    delete servidor_;
    delete autoridade_;
    delete pasta_;
  }

  // Posts as the operations do, trusting the authority of the stand-in.
  static void Envia(const std::string& url, const std::string& corpo, TValorRetorno& retorno) {
    // The last argument is the authority file to trust. The test of verified https calls
    // EnviaZandor directly because it varies that file from case to case.
    EnviaZandor(url, corpo, retorno, autoridade_->ArquivoCertificado());
  }

  static tezmo::test::PastaTemporaria* pasta_;
  static tezmo::test::AutoridadeTeste* autoridade_;
  static tezmo::test::CertificadoTeste* servidor_;
  // This initialiser dereferences servidor_, which works because googletest runs SetUpTestSuite
  // before it constructs the first fixture object.
  FakeZandor zandor_{tezmo::test::LeArquivo(servidor_->arquivoCertificado),
                     tezmo::test::LeArquivo(servidor_->arquivoChave)};
};

tezmo::test::PastaTemporaria* ZandorClienteTest::pasta_ = nullptr;
tezmo::test::AutoridadeTeste* ZandorClienteTest::autoridade_ = nullptr;
tezmo::test::CertificadoTeste* ZandorClienteTest::servidor_ = nullptr;

TEST_F(ZandorClienteTest, VoidingWithAQuoteInItsJustificationIsReadBackExactly) {
  const std::string justificativa = "Numeracao \"pulada\" pelo ERP";
  TValorRetorno retorno;
  Envia(zandor_.UrlBase() + kZandorInutiliza,
              MontaJsonZandor(kJsonZandorInutiliza, {{"@CNPJ@", "12345678000195"}, {"@NF_INI@", "10"},
                                                      {"@NF_FIN@", "20"}, {"@NF_SERIE@", "1"}, {"@ANO@", "26"},
                                                      {"@JUST@", justificativa}, {"@TPAMB@", "2"}}),
              retorno);
  EXPECT_EQ(retorno.cStat(), "102");
  EXPECT_FALSE(retorno.ID().empty());
  EXPECT_FALSE(retorno.nProt().empty());
  EXPECT_FALSE(retorno.dhRetorno().empty());

  const auto requisicoes = zandor_.Requisicoes();
  // ASSERT stops the test here when the count is wrong, since the next lines index element 0.
  ASSERT_EQ(requisicoes.size(), 1u);
  EXPECT_EQ(requisicoes[0].Campos.at("xJust"), justificativa);
  EXPECT_EQ(requisicoes[0].Campos.at("nNFIni"), "10");
  // The message is evaluated only when the assertion fails, so element 0 is not read while the
  // list is empty. The other tests rely on the same behaviour.
  EXPECT_TRUE(zandor_.Violacoes().empty()) << zandor_.Violacoes()[0];
}

TEST_F(ZandorClienteTest, AuthorisedNFeComesBackCompressedAndIsFoundByConsultation) {
  TValorRetorno autorizacao;
  Envia(zandor_.UrlBase() + kZandorAutoriza, MontaJsonZandor(kJsonZandorAutoriza, {{"@XML_NFE@", kNFe}}),
              autorizacao);
  EXPECT_EQ(autorizacao.cStat(), "100");
  const std::string nfeProc = DecompressNfe(autorizacao.XmlCompactado());
  EXPECT_NE(nfeProc.find("<nfeProc"), std::string::npos);
  // The NF-e has to sit inside the nfeProc byte for byte, with its quotes and entity untouched.
  EXPECT_NE(nfeProc.find(kNFe), std::string::npos) << nfeProc;
  EXPECT_EQ(zandor_.Requisicoes().at(0).Xml, kNFe);

  TValorRetorno consulta;
  Envia(zandor_.UrlBase() + kZandorConsulta,
              MontaJsonZandor(kJsonZandorConsulta,
                              {{"@AMBIENTE@", "2"}, {"@CNPJ@", "12345678000195"}, {"@SERIE@", "1"}, {"@NUMERO@", "15"}}),
              consulta);
  EXPECT_EQ(consulta.cStat(), "100");
  EXPECT_EQ(DecompressNfe(consulta.XmlCompactado()), nfeProc);

  // Number 16 was not sent, so the service answers 217. That is a normal reply delivered in the
  // return value, not an exception.
  TValorRetorno desconhecida;
  Envia(zandor_.UrlBase() + kZandorConsulta,
              MontaJsonZandor(kJsonZandorConsulta,
                              {{"@AMBIENTE@", "2"}, {"@CNPJ@", "12345678000195"}, {"@SERIE@", "1"}, {"@NUMERO@", "16"}}),
              desconhecida);
  EXPECT_EQ(desconhecida.cStat(), "217");
  EXPECT_TRUE(zandor_.Violacoes().empty()) << zandor_.Violacoes()[0];
}

TEST_F(ZandorClienteTest, EventAnswerCarriesKeyProtocolAndTheProcessedEvent) {
  // The Id joins the event type 110111, the 44-digit key and the sequence as 01. The literals are
  // split mid-number, so an edit to the key has to be made in both the Id and chNFe.
  const std::string evento =
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID1101113526121234567800"
      "019555001000000015100000015001\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><chNFe>352612123456780001955500100000001"
      "51000000150</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><detEvento versao=\"1.00\">"
      "<descEvento>Cancelamento</descEvento></detEvento></infEvento></evento>";
  TValorRetorno retorno;
  // The path comes from the event type's own entry, not from a constant as in the other
  // operations.
  Envia(zandor_.UrlBase() + TipoEvento(kTipoEventoCancelamento)->caminhoZandor, MontaJsonZandor(kJsonZandorEvento, {{"@XML_EVENTO@", evento}}),
              retorno);
  EXPECT_EQ(retorno.cStat(), "135");
  EXPECT_EQ(retorno.chNFe(), "35261212345678000195550010000000151000000150");
  EXPECT_FALSE(retorno.nProt().empty());
  const std::string procEvento = DecompressNfe(retorno.XmlCompactado());
  EXPECT_NE(procEvento.find("<dhRegEvento>"), std::string::npos);
  // The protocol in the reply's field and the one inside the compressed document have to be the
  // same.
  EXPECT_NE(procEvento.find("<nProt>" + retorno.nProt() + "</nProt>"), std::string::npos);
}

TEST_F(ZandorClienteTest, FailuresEndAsErrors) {
  const std::string url = zandor_.UrlBase() + kZandorConsulta;
  const std::string corpo = MontaJsonZandor(
      kJsonZandorConsulta, {{"@AMBIENTE@", "2"}, {"@CNPJ@", "1"}, {"@SERIE@", "1"}, {"@NUMERO@", "1"}});
  struct TCaso {
    const char* Nome;
    TRespostaZandor Resposta;
    const char* Texto;
  };
  // The first case has a well-formed JSON body, so the status alone causes its error. The other
  // two answer 200, so there the body does.
  const std::vector<TCaso> casos{
      {"HTTP 500", {500, "{\"erro\":\"interno\"}", "application/json"}, "HTTP 500"},
      {"an HTML page", {200, "<html><body>Manutencao</body></html>", "text/html"}, "Resposta inválida"},
      {"an empty body", {200, "", "application/json"}, "Resposta inválida"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    zandor_.Roteiriza(kZandorConsulta, caso.Resposta);
    TValorRetorno retorno;
    try {
      Envia(url, corpo, retorno);
      // Reached only when Envia returns normally. ADD_FAILURE records the failure without ending
      // the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EErroZandor& e) {
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
    }
  }

  // A compressed document that is not gzip reaches the caller, whose
  // decompression refuses it.
  zandor_.Roteiriza(kZandorConsulta, {200, R"({"cStat":"100","XmlCompactado":"bmFvIGUgZ3ppcA=="})", "application/json"});
  TValorRetorno retorno;
  // The envelope is valid JSON with a numeric code, so Envia accepts it without looking into the
  // document. The error below is thus a std::runtime_error from DecompressNfe, not an EErroZandor.
  Envia(url, corpo, retorno);
  EXPECT_THROW(DecompressNfe(retorno.XmlCompactado()), std::runtime_error);

  const std::string base = zandor_.UrlBase();
  zandor_.Para();
  EXPECT_THROW(Envia(base + kZandorConsulta, corpo, retorno), EErroZandor);
  // No request went to the status path, which nothing posts to.
  EXPECT_TRUE(zandor_.Violacoes().empty()) << zandor_.Violacoes()[0];
}

// Its replies carry the authorised NF-e and its protocol: the service is
// reached over verified https only, and an address of another kind never
// gets the request.
TEST_F(ZandorClienteTest, OnlyAVerifiedHttpsServiceIsReached) {
  const std::string corpo = MontaJsonZandor(
      kJsonZandorConsulta, {{"@AMBIENTE@", "2"}, {"@CNPJ@", "1"}, {"@SERIE@", "1"}, {"@NUMERO@", "1"}});
  // Kept without a scheme so that each case puts its own in front of the same host, port and path.
  const std::string endereco = "127.0.0.1:" + std::to_string(zandor_.Porta()) + "/" + kZandorConsulta;
  struct TCaso {
    const char* Nome;
    std::string Url, ArquivoCa;
    const char* Texto;
  };
  const std::vector<TCaso> casos{
      {"plain http", "http://" + endereco, autoridade_->ArquivoCertificado(), "deve começar com https://"},
      {"plain http in capitals", "HTTP://" + endereco, autoridade_->ArquivoCertificado(),
       "deve começar com https://"},
      {"https to a server the trust store does not vouch for", "https://" + endereco, "",
       "Certificado do servidor não confiável"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TValorRetorno retorno;
    try {
      EnviaZandor(caso.Url, corpo, retorno, caso.ArquivoCa);
      ADD_FAILURE() << "no error";
    } catch (const EErroZandor& e) {
      // False tells the caller that the service cannot have received the request, as the call
      // ended before anything was sent. The empty request list after the loop confirms it from the
      // server's side.
      EXPECT_FALSE(e.PodeTerChegado()) << e.what();
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(zandor_.Requisicoes().empty());
}

// The document a reply carries is read as any XML from outside.
TEST_F(ZandorClienteTest, AReturnedDocumentWithADoctypeIsUnreadable) {
  // The Base64 and gzip layers are well formed, so decoding succeeds and the DOCTYPE is what gets
  // the document refused.
  zandor_.Roteiriza(kZandorConsulta,
                    {200,
                     "{\"cStat\":\"100\",\"XmlCompactado\":\"" +
                         Base64(Gzip("<!DOCTYPE nfeProc [<!ENTITY x \"y\">]><nfeProc>&x;</nfeProc>")) + "\"}",
                     "application/json"});
  TWebService webService;
  webService.SetEndereco(TColunaWeb::NfeConsultaProtocolo, zandor_.UrlBase() + kZandorConsulta);
  try {
    TConversaZandor(webService, autoridade_->ArquivoCertificado())
        .Consulta(2, "35261212345678000195550010000000151000000150");
    ADD_FAILURE() << "no error";
  } catch (const EFalhaConversa& e) {
    // True here, unlike in the https test: a reply came back, so the request was delivered even
    // though its result cannot be read.
    EXPECT_TRUE(e.PodeTerChegado()) << e.what();
    EXPECT_NE(std::string(e.what()).find("Documento ilegível na resposta do serviço Zandor"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(kXmlComDoctype), std::string::npos) << e.what();
  }
}

// A reply is the service's only with a numeric code: without one it is
// unreadable, as one lost on the way (the request may have reached it).
TEST_F(ZandorClienteTest, AReplyWithoutANumericCodeIsUnreadable) {
  TWebService webService;
  webService.SetEndereco(TColunaWeb::NfeConsultaProtocolo, zandor_.UrlBase() + kZandorConsulta);
  const TConversaZandor zandor(webService, autoridade_->ArquivoCertificado());
  const char* const chave = "35261212345678000195550010000000151000000150";
  struct TCaso {
    const char* Nome;
    const char* Corpo;
    const char* Texto;
  };
  // The second code is a digit one followed by two capital letters O, which looks like 100 but is
  // not numeric. The message shows the received code in brackets, and they are empty when it is
  // absent.
  const TCaso casos[] = {
      {"no code", R"({"xMotivo":"Autorizado o uso da NF-e"})", "cStat ausente ou não numérico []"},
      {"a code that is not a number", R"({"cStat":"1OO","xMotivo":"Autorizado o uso da NF-e"})",
       "cStat ausente ou não numérico [1OO]"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    zandor_.Roteiriza(kZandorConsulta, {200, caso.Corpo, "application/json"});
    try {
      static_cast<void>(zandor.Consulta(2, chave));
      ADD_FAILURE() << "no error";
    } catch (const EFalhaConversa& e) {
      EXPECT_TRUE(e.PodeTerChegado()) << e.what();
      EXPECT_NE(std::string(e.what()).find("Resposta inválida do serviço Zandor"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
    }
  }
  // The counterpart of the cases above: a rejection with a numeric code is a valid answer, so
  // Consulta returns it instead of throwing, even with no document attached.
  zandor_.Roteiriza(kZandorConsulta, {200, R"({"cStat":"217","xMotivo":"Rejeicao"})", "application/json"});
  EXPECT_EQ(zandor.Consulta(2, chave).CStat.Texto(), "217");
}

// A reply that never ends is read up to the limit and ends the call as one
// that reached the service.
TEST_F(ZandorClienteTest, AReplyPastTheSizeLimitEndsTheCall) {
  // The body is given as a byte count, 1536 * 1024 * 1024 = 1,610,612,736 bytes or 1.5 GiB, not as
  // a string held in the test. The count has to stay above the client's limit for the test to
  // reach it.
  TRespostaZandor infinita;
  infinita.BytesGerados = 1536LL * 1024 * 1024;
  zandor_.Roteiriza(kZandorConsulta, infinita);
  TValorRetorno retorno;
  try {
    Envia(zandor_.UrlBase() + kZandorConsulta,
          MontaJsonZandor(kJsonZandorConsulta,
                          {{"@AMBIENTE@", "2"}, {"@CNPJ@", "1"}, {"@SERIE@", "1"}, {"@NUMERO@", "1"}}),
          retorno);
    ADD_FAILURE() << "no error";
  } catch (const EErroZandor& e) {
    EXPECT_TRUE(e.PodeTerChegado()) << e.what();
    EXPECT_NE(std::string(e.what()).find("Resposta grande demais"), std::string::npos) << e.what();
  }
}
