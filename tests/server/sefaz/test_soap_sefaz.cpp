// The SEFAZ SOAP caller against the SEFAZ stand-in on loopback.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "CertificadosTeste.h"
#include "FakeSefaz.h"
#include "FakeServidorMudo.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/xml/uXmlExterno.h"
#include "server/sefaz/uHttpPost.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"

using namespace tezmo;
using namespace tezmo::fakes;

namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kChave = "35261212345678000195550010000000011000000016";
const std::string kCnpj = "12345678000195";

// A test certificate with its PEM texts at hand.
struct TParCertificado {
  std::string CertificadoPem, ChavePem, ArquivoCertificado, ArquivoChave;
};

TParCertificado Par(const test::CertificadoTeste& c) {
  return {test::LeArquivo(c.arquivoCertificado), test::LeArquivo(c.arquivoChave), c.arquivoCertificado,
          c.arquivoChave};
}

// Signs the element `elemento` (whose Id is the reference) of `xml` with
// xmlsec1, the signature placed right after the element, as SEFAZ wants it.
std::string AssinaComXmlsec1(const std::string& xml, const std::string& elemento, const TParCertificado& par,
                             const test::PastaTemporaria& pasta) {
  const std::string id = [&] {
    const size_t p = xml.find("Id=\"", xml.find("<" + elemento)) + 4;
    return xml.substr(p, xml.find('"', p) - p);
  }();
  const std::string modelo =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" +
      id +
      "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>"
      "</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>";
  std::string comModelo = xml;
  const std::string fim = "</" + elemento + ">";
  comModelo.insert(comModelo.find(fim) + fim.size(), modelo);
  test::GravaArquivo(pasta / "assinar.xml", comModelo);
  std::string saida;
  const int status = test::Executa("xmlsec1 --sign --privkey-pem '" + par.ArquivoChave + "," + par.ArquivoCertificado +
                                       "' --id-attr:Id " + kNs + ":" + elemento + " --output '" + (pasta / "assinado.xml") +
                                       "' '" + (pasta / "assinar.xml") + "'",
                                   &saida);
  EXPECT_EQ(status, 0) << saida;
  std::string assinado = test::LeArquivo(pasta / "assinado.xml");
  assinado.erase(0, assinado.find("?>") + 2);
  assinado.erase(0, assinado.find('<'));
  while (!assinado.empty() && assinado.back() == '\n') assinado.pop_back();
  return assinado;
}

class SefazSoapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta_ = new test::PastaTemporaria;
    test::Executa("mkdir -p '" + (*pasta_ / "ac") + "' '" + (*pasta_ / "outra") + "'");
    autoridade_ = new test::AutoridadeTeste(*pasta_ / "ac");
    outra_ = new test::AutoridadeTeste(*pasta_ / "outra", "OUTRA AC");
    test::OpcoesCertificado opcoes;
    opcoes.nome = "127.0.0.1";
    opcoes.servidor = true;
    servidor_ = new TParCertificado(Par(autoridade_->Emite(opcoes)));
    empresa_ = new TParCertificado(Par(autoridade_->EmiteEmpresa("EMPRESA TESTE LTDA", kCnpj)));
  }
  static void TearDownTestSuite() {
    delete empresa_;
    delete servidor_;
    delete outra_;
    delete autoridade_;
    delete pasta_;
  }

  void SetUp() override {
    TConfiguracaoFakeSefaz configuracao;
    configuracao.CertificadoServidorPem = servidor_->CertificadoPem;
    configuracao.ChaveServidorPem = servidor_->ChavePem;
    configuracao.CaClientesPem = test::LeArquivo(autoridade_->ArquivoCertificado());
    configuracao.PastaSchemas = test::PastaSchemas();
    sefaz_ = std::make_unique<FakeSefaz>(configuracao);
  }
  // The kept connections first, or the stand-in's stop waits out their idle time.
  void TearDown() override { FechaConexoesDosClientes(); }

  TSefazSoap Caller(TServicoSoap servico) const {
    TSefazSoap soap(servico);
    soap.SetCertificadoCliente({empresa_->CertificadoPem, empresa_->ChavePem});
    soap.SetArquivoCa(autoridade_->ArquivoCertificado());
    TTemposHttp tempos;
    tempos.ConexaoMs = 5000;
    tempos.TotalMs = 20000;
    soap.SetTempos(tempos);
    return soap;
  }

  TRequisicaoSefaz Ultima() const {
    const auto requisicoes = sefaz_->Requisicoes();
    EXPECT_FALSE(requisicoes.empty());
    return requisicoes.empty() ? TRequisicaoSefaz{} : requisicoes.back();
  }

  std::string InutNFe(const std::string& versao, const TParCertificado& par) const {
    const std::string id = "ID35" "26" + kCnpj + "55" "001" "000000010" "000000020";
    return AssinaComXmlsec1("<inutNFe xmlns=\"" + kNs + "\" versao=\"" + versao + "\"><infInut Id=\"" + id +
                                "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>" + kCnpj +
                                "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
                                "<xJust>Numeracao pulada por falha no sistema</xJust></infInut></inutNFe>",
                            "infInut", par, *pasta_);
  }

  std::string EnvEvento(const std::string& versao) const {
    const std::string id = "ID210210" + kChave + "01";
    return AssinaComXmlsec1("<envEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>1</idLote><evento versao=\"" +
                                versao + "\"><infEvento Id=\"" + id +
                                "\"><cOrgao>91</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCnpj + "</CNPJ><chNFe>" + kChave +
                                "</chNFe><dhEvento>2026-12-15T10:00:00-03:00</dhEvento><tpEvento>210210</tpEvento>"
                                "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                                "<descEvento>Ciencia da Operacao</descEvento></detEvento></infEvento></evento>"
                                "</envEvento>",
                            "infEvento", *empresa_, *pasta_);
  }

  static test::PastaTemporaria* pasta_;
  static test::AutoridadeTeste* autoridade_;
  static test::AutoridadeTeste* outra_;
  static TParCertificado* servidor_;
  static TParCertificado* empresa_;
  std::unique_ptr<FakeSefaz> sefaz_;
};

test::PastaTemporaria* SefazSoapTest::pasta_ = nullptr;
test::AutoridadeTeste* SefazSoapTest::autoridade_ = nullptr;
test::AutoridadeTeste* SefazSoapTest::outra_ = nullptr;
TParCertificado* SefazSoapTest::servidor_ = nullptr;
TParCertificado* SefazSoapTest::empresa_ = nullptr;

std::string ConsSitNFe(const std::string& versao, const std::string& chave = kChave) {
  return "<consSitNFe xmlns=\"" + kNs + "\" versao=\"" + versao +
         "\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave + "</chNFe></consSitNFe>";
}

std::string ConsReciNFe(const std::string& versao) {
  return "<consReciNFe xmlns=\"" + kNs + "\" versao=\"" + versao + "\"><tpAmb>2</tpAmb><nRec>351000000000009</nRec></consReciNFe>";
}

std::string DistDFeInt() {
  return "<distDFeInt xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><CNPJ>" + kCnpj +
         "</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU></distDFeInt>";
}

// An authorisation lot; its NF-e is not a real one, so the stand-in answers
// the lot with a schema rejection, which is enough to show the envelope.
std::string EnviNFe(const std::string& versao) {
  return "<enviNFe xmlns=\"" + kNs + "\" versao=\"" + versao +
         "\"><idLote>1</idLote><indSinc>1</indSinc><NFe xmlns=\"" + kNs + "\"><infNFe Id=\"NFe" + kChave +
         "\" versao=\"" + versao + "\"/></NFe></enviNFe>";
}

}  // namespace

// Every row the system calls, with the wire form a real SEFAZ expects: the
// path's service, its action, the header only where it is taken (cUF first),
// the message as the only child of nfeDadosMsg, and the answer document
// handed back as the stand-in sent it.
TEST_F(SefazSoapTest, EveryServiceRowGoesOutInItsOwnWireForm) {
  struct TCaso {
    TServicoSoap Servico;
    const char* Conjunto;
    const char* Sufixo;
    const char* Acao;       // expected, after the namespace
    bool Cabecalho;
    const char* Resultado;  // element the answer comes in
    std::string Mensagem;
    bool SchemaRecusado;    // the message is not a valid document of its schema
  };
  const std::string evento310 = EnvEvento("1.00");
  const std::vector<TCaso> casos{
      {TServicoSoap::NfeAutorizacao4, "aut", "NFeAutorizacao4", "nfeAutorizacaoLote", false, "nfeResultMsg",
       EnviNFe("4.00"), true},
      {TServicoSoap::NfeAutorizacao, "aut", "NfeAutorizacao", "nfeAutorizacaoLote", true, "nfeAutorizacaoLoteResult",
       EnviNFe("3.10"), true},
      {TServicoSoap::NfeRetAutorizacao4, "aut", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", false, "nfeResultMsg",
       ConsReciNFe("4.00"), false},
      {TServicoSoap::NfeRetAutorizacao, "aut", "NfeRetAutorizacao", "nfeRetAutorizacaoLote", true,
       "nfeRetAutorizacaoLoteResult", ConsReciNFe("3.10"), false},
      {TServicoSoap::NfeConsulta4, "aut", "NFeConsultaProtocolo4", "nfeConsultaNF", false, "nfeResultMsg",
       ConsSitNFe("4.00"), false},
      {TServicoSoap::NfeConsulta2, "aut", "NfeConsulta2", "nfeConsultaNF2", true, "nfeConsultaNF2Result",
       ConsSitNFe("3.10"), false},
      {TServicoSoap::NfeConsulta, "aut", "NfeConsulta", "nfeConsultaNF", true, "nfeConsultaNFResult",
       ConsSitNFe("3.10", "29" + kChave.substr(2)), false},
      {TServicoSoap::RecepcaoEvento, "evt", "RecepcaoEvento", "nfeRecepcaoEvento", true, "nfeRecepcaoEventoResult",
       evento310, false},
      {TServicoSoap::RecepcaoEvento4, "evtuf", "NFeRecepcaoEvento4", "nfeRecepcaoEvento", false, "nfeResultMsg",
       evento310, false},
      {TServicoSoap::NfeInutilizacao2, "aut", "NfeInutilizacao2", "nfeInutilizacaoNF2", true,
       "nfeInutilizacaoNF2Result", InutNFe("3.10", *empresa_), false},
      {TServicoSoap::NfeInutilizacao, "aut", "NfeInutilizacao", "nfeInutilizacaoNF", true, "nfeInutilizacaoNFResult",
       InutNFe("3.10", *empresa_), false},
      {TServicoSoap::NfeInutilizacao4, "aut", "NFeInutilizacao4", "nfeInutilizacaoNF", false, "nfeResultMsg",
       InutNFe("4.00", *empresa_), false},
      {TServicoSoap::NFeDistribuicaoDFe, "dfe", "NFeDistribuicaoDFe", "nfeDistDFeInteresse", false,
       "nfeDistDFeInteresseResult", DistDFeInt(), false},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Sufixo);
    TSefazSoap soap = Caller(caso.Servico);
    EXPECT_EQ(soap.Descritor().ElementoResultado, std::string(caso.Resultado));
    nfeCabecMsg cabecalho;
    cabecalho.SetcUF("35");
    cabecalho.SetversaoDados("3.10");
    soap.SetCabecalho(cabecalho);
    const std::string resposta = soap.Executa(sefaz_->Url("hom", caso.Conjunto, caso.Sufixo), caso.Mensagem);

    const TRequisicaoSefaz r = Ultima();
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Acao, kNs + "/wsdl/" + caso.Sufixo + "/" + caso.Acao);
    EXPECT_EQ(r.TemCabecalho, caso.Cabecalho);
    EXPECT_EQ(r.TemcUF, caso.Cabecalho);
    EXPECT_EQ(r.TemVersaoDados, caso.Cabecalho);
    if (caso.Cabecalho) {
      EXPECT_EQ(r.cUF, "35");
      EXPECT_EQ(r.versaoDados, "3.10");
    }
    EXPECT_EQ(r.Mensagem, caso.Mensagem);
    EXPECT_FALSE(r.ExpectRecebido);
    EXPECT_EQ(r.ImpressaoCertificado, FakeSefaz::ImpressaoDigital(empresa_->CertificadoPem));
    EXPECT_EQ(resposta, r.Resposta);
    if (caso.SchemaRecusado) {
      ASSERT_EQ(r.Violacoes.size(), 1u);
      EXPECT_EQ(r.Violacoes[0].rfind("schema enviNFe_v", 0), 0u) << r.Violacoes[0];
      EXPECT_NE(resposta.find("<cStat>225</cStat>"), std::string::npos) << resposta;
    } else {
      EXPECT_TRUE(r.Violacoes.empty()) << r.Violacoes[0];
    }
  }
}

// Of the services of one web-service column, the one of the layout, and the
// state's own where it has one; a column without a service of the layout
// is an error.
TEST(ServicosSefaz, EachColumnLayoutAndStateFindItsService) {
  struct TCaso {
    TColunaWeb Coluna;
    const char* Layout;
    const char* Uf;
    const char* Unidade;  // expected; empty: none
  };
  const TCaso casos[] = {
      {TColunaWeb::NfeAutorizacao, "4.00", "35", "NFeAutorizacao4"},
      {TColunaWeb::NfeAutorizacao, "3.10", "29", "NFeAutorizacao"},
      {TColunaWeb::NfeRetAutorizacao, "3.10", "35", "NFeRetAutorizacao"},
      {TColunaWeb::NfeConsultaProtocolo, "4.00", "29", "NFeConsultaProtocolo4"},
      {TColunaWeb::NfeConsultaProtocolo, "3.10", "29", "NfeConsulta3"},
      {TColunaWeb::NfeConsultaProtocolo, "3.10", "35", "NfeConsulta2"},
      {TColunaWeb::NfeInutilizacao, "3.10", "29", "NfeInutilizacao3"},
      {TColunaWeb::NfeInutilizacao, "3.10", "41", "nfeinutilizacao2"},
      {TColunaWeb::NfeInutilizacao, "4.00", "41", "nfeinutilizacao4"},
      {TColunaWeb::RecepcaoEvento, "4.00", "91", "NFeRecepcaoEvento4"},
      {TColunaWeb::RecepcaoEvento, "3.10", "91", "recepcaoevento"},
      {TColunaWeb::NfeDistribuicaoDFe, "4.00", "", "NFeDistribuicaoDFe"},
      {TColunaWeb::NfeDistribuicaoDFe, "3.10", "35", "NFeDistribuicaoDFe"},
      {TColunaWeb::NfeStatusServico, "4.00", "35", ""},
      {TColunaWeb::NfeDownloadNF, "3.10", "35", ""},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(kColunasServicoWeb[static_cast<size_t>(caso.Coluna)]) + " " + caso.Layout + " " +
                 caso.Uf);
    if (*caso.Unidade)
      EXPECT_STREQ(DescritorServico(caso.Coluna, caso.Layout, caso.Uf).Unidade, caso.Unidade);
    else
      EXPECT_THROW(DescritorServico(caso.Coluna, caso.Layout, caso.Uf), std::invalid_argument);
  }
}

// Each service value has one record of its own (its name and action no
// other has), and each record is the one the conversation finds for its
// column, layout and state: none hides behind another.
TEST(ServicosSefaz, EveryServiceHasOneRecordOfItsOwn) {
  std::set<std::string> unidades, acoes;
  const auto quantidade = static_cast<int>(TServicoSoap::Quantidade);
  for (int i = 0; i < quantidade; ++i) {
    const TDescritorServicoSoap& d = DescritorServico(static_cast<TServicoSoap>(i));
    SCOPED_TRACE(d.Unidade);
    EXPECT_TRUE(unidades.insert(d.Unidade).second);
    EXPECT_TRUE(acoes.insert(AcaoSoap(d)).second);
    EXPECT_EQ(&DescritorServico(d.Coluna, *d.Layout ? d.Layout : "4.00", *d.EstadoProprio ? d.EstadoProprio : "35"),
              &d);
  }
  EXPECT_THROW(DescritorServico(TServicoSoap::Quantidade), std::invalid_argument);
}

// The version a message carries: the request's own when it names one, or
// else the column's header version; the 4.00 event service's lot is "1.00".
// The column's version names the service and the message's version; the
// request's counts only where the set gives the column none.
TEST(ServicosSefaz, TheMessagesVersionAndServiceAreTheColumnsOrElseTheRequests) {
  struct TCaso {
    TColunaWeb Coluna;
    const char* DaColuna;
    const char* DoPedido;
    const char* Esperada;
    const char* Layout;  // of the service called
  };
  const TCaso casos[] = {
      {TColunaWeb::NfeAutorizacao, "4.00", "", "4.00", "4.00"},
      {TColunaWeb::NfeAutorizacao, "4.00", "3.10", "4.00", "4.00"},
      {TColunaWeb::NfeConsultaProtocolo, "3.10", "4.00", "3.10", "3.10"},
      {TColunaWeb::NfeInutilizacao, "4.00", "3.10", "4.00", "4.00"},
      {TColunaWeb::NfeInutilizacao, "", "3.10", "3.10", "3.10"},
      {TColunaWeb::NfeInutilizacao, "", "4.00", "4.00", "4.00"},
      {TColunaWeb::RecepcaoEvento, "4.00", "", "1.00", "4.00"},
      {TColunaWeb::RecepcaoEvento, "1.00", "", "1.00", "3.10"},
      {TColunaWeb::NfeStatusServico, "4.00", "", "4.00", "4.00"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(kColunasServicoWeb[static_cast<size_t>(caso.Coluna)]) + " " + caso.DaColuna + " " +
                 caso.DoPedido);
    TWebService webService;
    webService.SetVersao(caso.Coluna, caso.DaColuna);
    EXPECT_EQ(VersaoDaMensagem(webService, caso.Coluna, caso.DoPedido), caso.Esperada);
    EXPECT_EQ(LayoutDoServico(webService, caso.Coluna, caso.DoPedido), caso.Layout);
  }
}

TEST_F(SefazSoapTest, EnvelopeIsBuiltAroundTheUnchangedMessage) {
  TSefazSoap v400(TServicoSoap::NfeConsulta4);
  nfeCabecMsg ignorado;
  ignorado.SetcUF("35");
  v400.SetCabecalho(ignorado);
  // Escaped data stays escaped; only the XML declaration is left out.
  const std::string dados = "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><xServ>a &lt; b &amp; c</xServ></consSitNFe>";
  EXPECT_EQ(v400.MontaEnvelope("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + dados),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\">" +
                dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>");

  // A header field never set is not written.
  TSefazSoap v310(TServicoSoap::NfeConsulta2);
  nfeCabecMsg soVersao;
  soVersao.SetversaoDados("3.10");
  v310.SetCabecalho(soVersao);
  EXPECT_NE(v310.MontaEnvelope(dados).find("<soap12:Header><nfeCabecMsg xmlns=\"" + kNs +
                                           "/wsdl/NfeConsulta2\"><versaoDados>3.10</versaoDados></nfeCabecMsg>"
                                           "</soap12:Header>"),
            std::string::npos);

  // The distribution service's own body form.
  TSefazSoap dfe(TServicoSoap::NFeDistribuicaoDFe);
  EXPECT_NE(dfe.MontaEnvelope(DistDFeInt())
                .find("<soap12:Body><nfeDistDFeInteresse xmlns=\"" + kNs + "/wsdl/NFeDistribuicaoDFe\"><nfeDadosMsg>" +
                      DistDFeInt() + "</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body>"),
            std::string::npos);

  // A message of the system's own goes into the same envelope unread.
  const std::uint64_t antes = LeiturasXmlExterno();
  EXPECT_EQ(v400.MontaEnvelope(TMensagemSoap::Propria(dados)), v400.MontaEnvelope(dados));
  EXPECT_EQ(LeiturasXmlExterno() - antes, 1u);

  try {
    v400.MontaEnvelope("<consSitNFe><aberto></consSitNFe>");
    FAIL() << "a malformed message must not be sent";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.Falha(), TFalhaSoap::MensagemInvalida);
  }
  // A byte-order mark goes with the declaration; one left open is refused.
  EXPECT_EQ(v400.MontaEnvelope("\xEF\xBB\xBF<?xml version=\"1.0\"?>" + dados),
            v400.MontaEnvelope(dados));
  try {
    v400.MontaEnvelope("<?xml version=\"1.0\" " + dados);
    FAIL() << "a message with an open declaration must not be sent";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.Falha(), TFalhaSoap::MensagemInvalida);
    EXPECT_STREQ(e.what(), "Mensagem SOAP inválida: declaração XML incompleta");
  }
}

TEST_F(SefazSoapTest, AnswerDocumentComesBackByteForByte) {
  const std::string documento =
      "\n  <retConsSitNFe versao='4.00' xmlns=\"" + kNs +
      "\"><tpAmb>2</tpAmb><cStat>217</cStat><xMotivo>Rejei&#231;&#227;o: a &lt; b</xMotivo></retConsSitNFe>\n";
  TRoteiroSefaz roteiro;
  roteiro.Documento = documento;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, roteiro);
  EXPECT_EQ(Caller(TServicoSoap::NfeConsulta4).Executa(sefaz_->Url("pro", "aut", "NFeConsultaProtocolo4"),
                                                        ConsSitNFe("4.00")),
            documento);

  // Result elements with a prefix, as some states send them.
  EXPECT_EQ(DocumentoResposta("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                              "<ns2:nfeResultMsg xmlns:ns2=\"x\"><ns2:retEnviNFe a=\"1>2\"/></ns2:nfeResultMsg>"
                              "</s:Body></s:Envelope>",
                              "nfeResultMsg"),
            "<ns2:retEnviNFe a=\"1>2\"/>");
  // The result element is the envelope's, not a name inside a comment.
  EXPECT_EQ(DocumentoResposta("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                              "<!-- <nfeResultMsg>velho</nfeResultMsg> --><nfeResultMsg xmlns=\"x\">"
                              "<retConsSitNFe versao='4.00'/></nfeResultMsg></s:Body></s:Envelope>",
                              "nfeResultMsg"),
            "<retConsSitNFe versao='4.00'/>");
  EXPECT_THROW(DocumentoResposta("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                                 "<outro/></s:Body></s:Envelope>",
                                 "nfeResultMsg"),
               ESefazSoap);
}

// The result element each service really answers in: the national
// environment's event service (where every recipient manifestation goes)
// answers in nfeRecepcaoEventoNFResult, the states' in nfeResultMsg; the
// envelope as each state writes it (its prefix, a header, the xsi and xsd
// declarations, single quotes) is read all the same. A name that is no
// result element of the service called is still no answer.
TEST_F(SefazSoapTest, EachServiceIsReadInTheResultElementItsAuthoriserAnswersIn) {
  struct TCaso {
    const char* Nome;
    TServicoSoap Servico;
    const char* Conjunto;
    const char* Sufixo;
    std::string Mensagem;
    TEstiloEnvelope Estilo;
  };
  const TCaso casos[] = {
      {"evento no AN", TServicoSoap::RecepcaoEvento4, "an", "NFeRecepcaoEvento4", EnvEvento("1.00"), {}},
      {"evento no AN, conjunto 91", TServicoSoap::RecepcaoEvento4, "91", "NFeRecepcaoEvento4", EnvEvento("1.00"),
       {.Prefixo = "S"}},
      {"evento na UF", TServicoSoap::RecepcaoEvento4, "evtuf", "NFeRecepcaoEvento4", EnvEvento("1.00"), {}},
      {"soapenv com xsi e xsd", TServicoSoap::NfeConsulta4, "aut", "NFeConsultaProtocolo4", ConsSitNFe("4.00"),
       {.Prefixo = "soapenv", .DeclaracoesXsi = true}},
      {"env com cabeçalho vazio", TServicoSoap::NfeInutilizacao4, "aut", "NFeInutilizacao4",
       InutNFe("4.00", *empresa_), {.Prefixo = "env", .CabecalhoVazio = true}},
      {"S com aspas simples", TServicoSoap::NfeConsulta4, "aut", "NFeConsultaProtocolo4", ConsSitNFe("4.00"),
       {.Prefixo = "S", .AspasSimples = true}},
      {"3.10 com nfeCabecMsg e xsi", TServicoSoap::NfeConsulta2, "aut", "NfeConsulta2", ConsSitNFe("3.10"),
       {.Prefixo = "soapenv", .DeclaracoesXsi = true, .AspasSimples = true}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TRoteiroSefaz roteiro;
    roteiro.Envelope = caso.Estilo;
    sefaz_->Roteiriza(caso.Servico == TServicoSoap::RecepcaoEvento4     ? TGrupoSefaz::Evento
                      : caso.Servico == TServicoSoap::NfeInutilizacao4 ? TGrupoSefaz::Inutilizacao
                                                                       : TGrupoSefaz::Consulta,
                      roteiro);
    std::string resposta;
    ASSERT_NO_THROW(resposta = Caller(caso.Servico).Executa(sefaz_->Url("hom", caso.Conjunto, caso.Sufixo),
                                                            caso.Mensagem));
    const TRequisicaoSefaz r = Ultima();
    EXPECT_TRUE(r.Violacoes.empty()) << r.Violacoes[0];
    EXPECT_EQ(resposta, r.Resposta);
    EXPECT_NE(resposta.find("<cStat>"), std::string::npos) << resposta;
  }

  const std::string corpoAN = "<S:Envelope xmlns:S='http://www.w3.org/2003/05/soap-envelope'><S:Body>"
                              "<nfeRecepcaoEventoNFResult xmlns='" + kNs + "/wsdl/NFeRecepcaoEvento4'>"
                              "<retEnvEvento versao='1.00'/></nfeRecepcaoEventoNFResult></S:Body></S:Envelope>";
  EXPECT_EQ(DocumentoResposta(corpoAN, "nfeResultMsg", "nfeRecepcaoEventoNFResult"), "<retEnvEvento versao='1.00'/>");
  try {
    static_cast<void>(DocumentoResposta(corpoAN, "nfeResultMsg"));  // a consultation's answer
    ADD_FAILURE() << "the AN's event wrapper read as a consultation's answer";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.Falha(), TFalhaSoap::Resposta);
    EXPECT_STREQ(e.what(), "Resposta SOAP sem o elemento nfeResultMsg");
  }
}

// Each failure ends as an error the operation turns into its own code.
TEST_F(SefazSoapTest, TransportFailuresEndAsErrors) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  struct TCaso {
    const char* Nome;
    std::function<void(TSefazSoap&)> Prepara;
    TFalhaSoap Falha;
    TFalhaHttp FalhaHttp;
    const char* Texto;
  };
  const TParCertificado estranho = Par(outra_->EmiteEmpresa("OUTRA EMPRESA", "99999999000191"));
  const std::vector<TCaso> casos{
      {"client certificate of an unknown authority",
       [&](TSefazSoap& s) { s.SetCertificadoCliente({estranho.CertificadoPem, estranho.ChavePem}); },
       TFalhaSoap::StatusHttp, TFalhaHttp::Transmissao, "HTTP 403"},
      {"client key that is not a key",
       [&](TSefazSoap& s) { s.SetCertificadoCliente({empresa_->CertificadoPem, "lixo"}); }, TFalhaSoap::Transporte,
       TFalhaHttp::CertificadoCliente, "Certificado do cliente"},
      {"server certificate of an untrusted authority", [&](TSefazSoap& s) { s.SetArquivoCa(outra_->ArquivoCertificado()); },
       TFalhaSoap::Transporte, TFalhaHttp::CertificadoServidor, "Certificado do servidor não confiável"},
      {"server certificate with only the system's store", [&](TSefazSoap& s) { s.SetArquivoCa(""); },
       TFalhaSoap::Transporte, TFalhaHttp::CertificadoServidor, "Certificado do servidor não confiável"},
      {"HTTP 500 with a SOAP fault",
       [&](TSefazSoap&) {
         TRoteiroSefaz r;
         r.Falha = TFalhaFake::Http500;
         sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
       },
       TFalhaSoap::StatusHttp, TFalhaHttp::Transmissao, "HTTP 500"},
      {"connection reset",
       [&](TSefazSoap&) {
         TRoteiroSefaz r;
         r.Falha = TFalhaFake::Reset;
         sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
       },
       TFalhaSoap::Transporte, TFalhaHttp::Transmissao, "Falha na transmissão"},
      // Last: on a loaded machine the time-out can fire before the request
      // reaches the stand-in, leaving its delay queued for whoever asks next.
      {"time-out",
       [&](TSefazSoap& s) {
         TRoteiroSefaz r;
         r.Falha = TFalhaFake::Atraso;
         sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
         TTemposHttp curto;
         curto.TotalMs = 300;
         s.SetTempos(curto);
       },
       TFalhaSoap::Transporte, TFalhaHttp::TempoEsgotado, "Tempo esgotado"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TSefazSoap soap = Caller(TServicoSoap::NfeConsulta4);
    caso.Prepara(soap);
    try {
      soap.Executa(url, ConsSitNFe("4.00"));
      ADD_FAILURE() << "no error";
    } catch (const ESefazSoap& e) {
      EXPECT_EQ(e.Falha(), caso.Falha) << e.what();
      if (caso.Falha == TFalhaSoap::Transporte) {
        EXPECT_EQ(e.FalhaHttp(), caso.FalhaHttp) << e.what();
      }
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
    }
  }
  // Without a client certificate the handshake fails; how the refusal shows
  // (an alert or a reset) depends on when the client reads.
  try {
    TSefazSoap semCertificado = Caller(TServicoSoap::NfeConsulta4);
    semCertificado.SetCertificadoCliente({});
    semCertificado.Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.Falha(), TFalhaSoap::Transporte) << e.what();
  }
  // The fault's own text reaches the message.
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, falha);
  try {
    Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.StatusHttp(), 500);
    EXPECT_NE(std::string(e.what()).find("Falha interna do servidor"), std::string::npos) << e.what();
  }
}

// Stops the calls once `pronto` says the call is where the test wants it,
// and keeps when that was; calls are allowed again when it goes.
class TParadaDeChamadas {
 public:
  explicit TParadaDeChamadas(std::function<bool()> pronto)
      : linha_([this, pronto] {
          pronto_ = pronto();
          pedida_ = std::chrono::steady_clock::now();
          InterrompeChamadasHttp();
        }) {}
  ~TParadaDeChamadas() {
    if (linha_.joinable()) linha_.join();
    PermiteChamadasHttp();
  }
  // Joins the stopping thread: whether the call got where it was waited
  // for, and how long after the stop `fim` is.
  bool Pronto() {
    linha_.join();
    return pronto_;
  }
  std::chrono::milliseconds DesdeAParada(std::chrono::steady_clock::time_point fim) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(fim - pedida_);
  }

 private:
  bool pronto_ = false;
  std::chrono::steady_clock::time_point pedida_;
  std::thread linha_;
};

// Long limits, so that only the stop can end the calls of the stop tests.
TTemposHttp TemposLongos() {
  TTemposHttp tempos;
  tempos.ConexaoMs = 120000;
  tempos.TotalMs = 120000;
  return tempos;
}

// A stop asked while a call hangs ends the call (it may have reached SEFAZ)
// instead of waiting for its time limit; no call starts until calls are
// allowed again.
TEST_F(SefazSoapTest, AStopEndsAHangingCall) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  TRoteiroSefaz r;
  r.Falha = TFalhaFake::Atraso;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
  TParadaDeChamadas parada([this] { return sefaz_->EsperaChamadasRetidas(1, 60000); });
  try {
    TSefazSoap soap = Caller(TServicoSoap::NfeConsulta4);
    soap.SetTempos(TemposLongos());
    soap.Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    const auto fim = std::chrono::steady_clock::now();
    ASSERT_TRUE(parada.Pronto()) << "the stand-in never held the call";
    EXPECT_LT(parada.DesdeAParada(fim).count(), 2000);
    EXPECT_EQ(e.FalhaHttp(), TFalhaHttp::Transmissao) << e.what();
    EXPECT_TRUE(e.PodeTerChegado());
    EXPECT_FALSE(e.PelaParada()) << "a request that went out is settled, not made again blindly";
    EXPECT_NE(std::string(e.what()).find("Chamada interrompida"), std::string::npos) << e.what();
  }
  try {
    Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    EXPECT_FALSE(e.PodeTerChegado()) << e.what();
    EXPECT_TRUE(e.PelaParada()) << e.what();
  }
  PermiteChamadasHttp();
  EXPECT_NE(Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00")).find("<cStat>"), std::string::npos);
}

// A SEFAZ that takes the connection and never answers the TLS handshake:
// the stop ends the call at once, and the call, whose request never left,
// says it was stopped.
TEST_F(SefazSoapTest, AStopEndsACallHeldInTheTlsHandshake) {
  FakeServidorMudo mudo;
  TParadaDeChamadas parada([&] { return mudo.EsperaConexoes(1, 60000); });
  try {
    TSefazSoap soap = Caller(TServicoSoap::NfeConsulta4);
    soap.SetTempos(TemposLongos());
    soap.Executa("https://127.0.0.1:" + std::to_string(mudo.Porta()) + "/hom/aut/NFeConsultaProtocolo4",
                 ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    const auto fim = std::chrono::steady_clock::now();
    ASSERT_TRUE(parada.Pronto()) << "the connection was never taken";
    EXPECT_LT(parada.DesdeAParada(fim).count(), 2000);
    EXPECT_EQ(e.Falha(), TFalhaSoap::Transporte) << e.what();
    EXPECT_FALSE(e.PodeTerChegado()) << e.what();
    EXPECT_TRUE(e.PelaParada()) << e.what();
    EXPECT_NE(std::string(e.what()).find("Chamada interrompida: o servidor está parando"), std::string::npos)
        << e.what();
  }
}

// AddressSanitizer pads every block and keeps freed ones in quarantine, so
// the memory a bounded read takes grows by a few times there.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFatorMemoriaSanitizador = 4;
#else
constexpr long kFatorMemoriaSanitizador = 1;
#endif

// The peak memory of the process so far, in MiB.
long PicoMemoriaMiB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return uso.ru_maxrss / 1024;
}

// Whoever answers at a configured address holds the answer's text: it is
// read as any XML from outside, never into a tree larger than SEFAZ's
// answers, and what cannot be read counts as an answer lost on the way (the
// request went out).
TEST_F(SefazSoapTest, AnswersAreReadAsOutsideXml) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  const std::string abre = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>";
  const std::string resultado = "<nfeResultMsg xmlns=\"" + kNs + "/wsdl/NFeConsultaProtocolo4\">";
  // Each entity ten times the one before: expanded, the reason would be
  // 10^9 "lol"s.
  std::string bomba = "<!DOCTYPE soap:Envelope [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    bomba += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) bomba += "&l" + std::to_string(i - 1) + ";";
    bomba += "\">";
  }
  bomba += "]>";
  std::string milhoes;
  for (int i = 0; i < 2'000'000; ++i) milhoes += "<a/>";
  const std::string faultBomba = abre +
                                 "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
                                 "<soap:Reason><soap:Text xml:lang=\"pt\">&l9;</soap:Text></soap:Reason></soap:Fault>"
                                 "</soap:Body></soap:Envelope>";
  struct TCaso {
    const char* Nome;
    std::string Corpo;
    int Status;
    TFalhaSoap Falha;
    const char* Texto;
  };
  const std::vector<TCaso> casos{
      {"an answer with a DOCTYPE",
       "<!DOCTYPE soap:Envelope>" + abre + resultado + "<retConsSitNFe><cStat>100</cStat></retConsSitNFe>" +
           "</nfeResultMsg></soap:Body></soap:Envelope>",
       200, TFalhaSoap::Resposta, kXmlComDoctype},
      {"a fault whose reason is an entity bomb, status 200", bomba + faultBomba, 200, TFalhaSoap::Resposta,
       kXmlComDoctype},
      {"a fault whose reason is an entity bomb, status 500", bomba + faultBomba, 500, TFalhaSoap::StatusHttp,
       "HTTP 500"},
      {"an entity it never declared", abre + resultado + "&l9;</nfeResultMsg></soap:Body></soap:Envelope>", 200,
       TFalhaSoap::Resposta, "não é um envelope SOAP"},
      // 8 MiB, far below the byte bound: as a tree, hundreds of megabytes.
      {"a valid answer beside two million empty elements",
       abre + resultado + "<retConsSitNFe><cStat>100</cStat>" + milhoes + "</retConsSitNFe>" +
           "</nfeResultMsg></soap:Body></soap:Envelope>",
       200, TFalhaSoap::Resposta, "Resposta SOAP inválida: XML com mais de 100.000 nós"},
      {"a fault beside two million empty elements, status 500",
       abre + "<soap:Fault><soap:Reason><soap:Text>x</soap:Text></soap:Reason>" + milhoes +
           "</soap:Fault></soap:Body></soap:Envelope>",
       500, TFalhaSoap::StatusHttp, "HTTP 500"},
  };
  const long picoAntes = PicoMemoriaMiB();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TRoteiroSefaz r;
    r.CorpoBruto = caso.Corpo;
    r.StatusCorpoBruto = caso.Status;
    sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
    try {
      Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00"));
      ADD_FAILURE() << "no error";
    } catch (const ESefazSoap& e) {
      EXPECT_EQ(e.Falha(), caso.Falha) << e.what();
      EXPECT_TRUE(e.PodeTerChegado()) << e.what();
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("lollol"), std::string::npos) << e.what();
      EXPECT_LT(std::string(e.what()).size(), 2 * kTamanhoMaximoTextoSefaz);
    }
  }
  // Expanded, the bomb alone would take gigabytes, and the empty elements
  // as a tree more than this.
  EXPECT_LT(PicoMemoriaMiB() - picoAntes, kFatorMemoriaSanitizador * 200);
}

// A fault's code and reason and an xMotivo longer than any SEFAZ writes are
// cut, never inside a character.
TEST_F(SefazSoapTest, LongTextsOfAnAnswerAreCut) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  const std::string longo(3 * kTamanhoMaximoTextoSefaz, 'x');
  const std::string acentuado = [] {
    std::string t = "x";
    while (t.size() < 3 * kTamanhoMaximoTextoSefaz) t += "ção";
    return t;
  }();
  TRoteiroSefaz fault;
  fault.CorpoBruto = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault>"
                     "<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text>" +
                     longo + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
  fault.StatusCorpoBruto = 500;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, fault);
  try {
    Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    const std::string mensagem = e.what();
    EXPECT_NE(mensagem.find("SOAP Fault soap:Receiver - " + longo.substr(0, kTamanhoMaximoTextoSefaz) + "..."),
              std::string::npos)
        << mensagem;
    EXPECT_EQ(mensagem.find(longo.substr(0, kTamanhoMaximoTextoSefaz + 1)), std::string::npos);
  }

  TRoteiroSefaz motivo;
  motivo.XMotivo = acentuado;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, motivo);
  TCanalSefaz canal;
  canal.Certificado = {empresa_->CertificadoPem, empresa_->ChavePem};
  canal.ArquivoCa = autoridade_->ArquivoCertificado();
  TWebService webService;
  webService.SetEndereco(TColunaWeb::NfeConsultaProtocolo, url);
  const TRespostaSefaz resposta =
      TConversaSefaz(webService, canal)
          .Chama(DescritorServico(TServicoSoap::NfeConsulta4), ConsSitNFe("4.00"), "", canal.TemposCurtos, "protNFe");
  EXPECT_LE(resposta.XMotivo.size(), kTamanhoMaximoTextoSefaz + 3);
  EXPECT_EQ(resposta.XMotivo.substr(resposta.XMotivo.size() - 3), "...");
  const std::string parte = resposta.XMotivo.substr(0, resposta.XMotivo.size() - 3);
  EXPECT_GE(parte.size(), kTamanhoMaximoTextoSefaz - 3);
  EXPECT_EQ(acentuado.rfind(parte, 0), 0u);
  EXPECT_NE(static_cast<unsigned char>(acentuado[parte.size()]) & 0xC0, 0x80) << "cut inside a character";
}

// SEFAZ's codes are numbers: an answer whose cStat, or its result
// element's, is missing or is not a number is not SEFAZ's, and the call
// fails as one whose answer was lost (the request may have reached SEFAZ).
TEST_F(SefazSoapTest, AnAnswerWithoutANumericCodeIsUnreadable) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  const std::string abre = "<retConsSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb>";
  TCanalSefaz canal;
  canal.Certificado = {empresa_->CertificadoPem, empresa_->ChavePem};
  canal.ArquivoCa = autoridade_->ArquivoCertificado();
  TWebService webService;
  webService.SetEndereco(TColunaWeb::NfeConsultaProtocolo, url);
  const auto consulta = [&] {
    return TConversaSefaz(webService, canal)
        .Chama(DescritorServico(TServicoSoap::NfeConsulta4), ConsSitNFe("4.00"), "", canal.TemposCurtos, "protNFe");
  };
  struct TCaso {
    const char* Nome;
    TRoteiroSefaz Roteiro;
    const char* Texto;
  };
  const auto roteiro = [](std::string cStat, std::string cStatInterno, std::string documento) {
    TRoteiroSefaz r;
    r.CStat = std::move(cStat);
    r.CStatInterno = std::move(cStatInterno);
    r.Documento = std::move(documento);
    return r;
  };
  const std::vector<TCaso> casos{
      {"the answer's code is not a number", roteiro("10x", "", ""),
       "Resposta SOAP inválida: cStat não numérico [10x]"},
      {"the answer's code is signed", roteiro("-100", "", ""), "Resposta SOAP inválida: cStat não numérico [-100]"},
      {"the answer has no code", roteiro("", "", abre + "<xMotivo>sem codigo</xMotivo></retConsSitNFe>"),
       "Resposta da SEFAZ sem cStat ("},
      {"the protocol's code is not a number", roteiro("100", "1OO", ""),
       "Resposta SOAP inválida: cStat em protNFe não numérico [1OO]"},
      {"the protocol has no code",
       roteiro("", "",
               abre + "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><protNFe versao=\"4.00\">"
                      "<infProt><chNFe>" + kChave + "</chNFe><xMotivo>sem codigo</xMotivo></infProt></protNFe>"
                      "</retConsSitNFe>"),
       "Resposta da SEFAZ sem cStat em protNFe ("},
      {"the answer is not one document",
       roteiro("", "", abre + "<cStat>100</cStat></retConsSitNFe><retConsSitNFe/>"), "Resposta da SEFAZ ilegível: "},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    sefaz_->Roteiriza(TGrupoSefaz::Consulta, caso.Roteiro);
    try {
      static_cast<void>(consulta());
      ADD_FAILURE() << "no error";
    } catch (const EFalhaConversa& e) {
      EXPECT_TRUE(e.PodeTerChegado()) << e.what();
      EXPECT_NE(std::string(e.what()).find(caso.Texto), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
    }
  }

  // Numbers are read as SEFAZ's codes, the answer's and its protocol's.
  const TRespostaSefaz desconhecida = consulta();
  EXPECT_EQ(desconhecida.CStat.Texto(), "217");
  EXPECT_TRUE(desconhecida.Protocolo.empty());
  EXPECT_TRUE(desconhecida.CStatProtocolo.Vazio());
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, roteiro("100", "", ""));
  const TRespostaSefaz autorizada = consulta();
  EXPECT_TRUE(autorizada.CStat == TCodigoSefaz::csAutorizada) << autorizada.CStat.Texto();
  EXPECT_TRUE(autorizada.CStatProtocolo == TCodigoSefaz::csAutorizada) << autorizada.CStatProtocolo.Texto();
  EXPECT_EQ(autorizada.XMotivoProtocolo, "Autorizado o uso da NF-e");
}

// An answer that never ends is read up to the limit, held nowhere whole,
// and ends the call as one that reached SEFAZ.
TEST_F(SefazSoapTest, AnAnswerPastTheSizeLimitEndsTheCall) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  TRoteiroSefaz r;
  r.BytesCorpoGerado = 1536LL * 1024 * 1024;
  sefaz_->Roteiriza(TGrupoSefaz::Consulta, r);
  const long picoAntes = PicoMemoriaMiB();
  try {
    Caller(TServicoSoap::NfeConsulta4).Executa(url, ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.Falha(), TFalhaSoap::Transporte) << e.what();
    EXPECT_EQ(e.FalhaHttp(), TFalhaHttp::Transmissao) << e.what();
    EXPECT_TRUE(e.PodeTerChegado()) << e.what();
    EXPECT_NE(std::string(e.what()).find("Resposta grande demais de " + url + ": passou de 64 MiB"),
              std::string::npos)
        << e.what();
  }
  EXPECT_LT(PicoMemoriaMiB() - picoAntes,
            kFatorMemoriaSanitizador * (2 * static_cast<long>(kTamanhoMaximoRespostaHttp / (1024 * 1024)) + 64));
}

TEST_F(SefazSoapTest, RefusedConnectionIsAConnectionError) {
  const int porta = sefaz_->Porta();
  sefaz_.reset();
  try {
    Caller(TServicoSoap::NfeConsulta4)
        .Executa("https://127.0.0.1:" + std::to_string(porta) + "/hom/aut/NFeConsultaProtocolo4", ConsSitNFe("4.00"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazSoap& e) {
    EXPECT_EQ(e.FalhaHttp(), TFalhaHttp::Conexao) << e.what();
  }
}

// The trust store is kept between calls: each call still trusts exactly the
// bundle PATH_CA names at that moment, its file rewritten in place included.
TEST_F(SefazSoapTest, EachCallTrustsTheBundleNamedAtThatMoment) {
  const std::string url = sefaz_->Url("hom", "aut", "NFeConsultaProtocolo4");
  const std::string pacote = *pasta_ / "pacote.pem";
  const std::string acPem = test::LeArquivo(autoridade_->ArquivoCertificado());
  const std::string outraPem = test::LeArquivo(outra_->ArquivoCertificado());
  struct TPasso {
    const char* Nome;
    std::string Arquivo;
    const std::string* Conteudo;  // written to `pacote` first, when set
    bool Confia;
    const char* Texto;  // the error, when not trusted
  };
  const std::string semCertificado = "nenhum certificado aqui\n";
  const std::string ambas = outraPem + acPem;
  const std::vector<TPasso> passos{
      {"the authority's own file", autoridade_->ArquivoCertificado(), nullptr, true, ""},
      {"another authority's file", outra_->ArquivoCertificado(), nullptr, false, "não confiável"},
      {"back to the authority's file", autoridade_->ArquivoCertificado(), nullptr, true, ""},
      {"a bundle holding the authority", pacote, &acPem, true, ""},
      {"the same bundle rewritten with another authority", pacote, &outraPem, false, "não confiável"},
      {"the same bundle rewritten with both", pacote, &ambas, true, ""},
      {"the system's store only", "", nullptr, false, "não confiável"},
      {"a bundle with no certificate", pacote, &semCertificado, false, "autoridades certificadoras"},
      {"a bundle that is not there", *pasta_ / "ausente.pem", nullptr, false, "autoridades certificadoras"},
      {"the authority's file once more", autoridade_->ArquivoCertificado(), nullptr, true, ""},
  };
  for (const TPasso& passo : passos) {
    SCOPED_TRACE(passo.Nome);
    if (passo.Conteudo) test::GravaArquivo(pacote, *passo.Conteudo);
    TSefazSoap soap = Caller(TServicoSoap::NfeConsulta4);
    soap.SetArquivoCa(passo.Arquivo);
    try {
      soap.Executa(url, ConsSitNFe("4.00"));
      EXPECT_TRUE(passo.Confia);
    } catch (const ESefazSoap& e) {
      EXPECT_FALSE(passo.Confia) << e.what();
      EXPECT_EQ(e.FalhaHttp(), TFalhaHttp::CertificadoServidor) << e.what();
      EXPECT_NE(std::string(e.what()).find(passo.Texto), std::string::npos) << e.what();
    }
  }
}
