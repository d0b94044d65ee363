// The operation base's endpoint choice, lot numbers and client-certificate
// hook, on a real SQLite configuration database and the SEFAZ stand-in.

#include <gtest/gtest.h>

#include "CertificadosTeste.h"
#include "FakeSefaz.h"
#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "StatusServicoTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/operacoes/uPexoBase.h"
#include "server/sefaz/uHttpPost.h"
#include "server/sefaz/uSefazSoap.h"

using namespace tezmo::test;

namespace {

const char* const kServicos[] = {"NFECONSULTACADASTRO", "RECEPCAOEVENTO",    "NFEDOWNLOADNF",
                                 "NFECONSULTADEST",     "NFEINUTILIZACAO",   "NFECONSULTAPROTOCOLO",
                                 "NFESTATUSSERVICO",    "NFEAUTORIZACAO",    "NFERETAUTORIZACAO",
                                 "NFEDISTRIBUICAODFE"};

// The endpoint record as "service=address version" lines, for whole-record
// comparisons.
std::string Registro(const TWebService& w) {
  std::string r;
  for (std::size_t i = 0; i < std::size(kServicos); ++i) {
    const TColunaWeb servico = static_cast<TColunaWeb>(i);
    r += std::string(kServicos[i]) + "=" + w.Endereco(servico) + " " + w.Versao(servico) + "\n";
  }
  return r + "Tipo=" + std::to_string(w.TipoWebService());
}

// What the record must hold for endpoint set `set` and prefix PRO/HOM.
std::string Esperado(int set, const std::string& prefixo) {
  TWebService w;
  for (std::size_t i = 0; i < std::size(kServicos); ++i) {
    w.SetEndereco(static_cast<TColunaWeb>(i), "https://ws" + std::to_string(set) + "/" + prefixo + "_" + kServicos[i]);
    w.SetVersao(static_cast<TColunaWeb>(i), std::to_string(set) + "." + prefixo + std::to_string(i));
  }
  w.SetTipoWebService(set == 4 ? 6 : set == 3 ? 2 : 0);
  return Registro(w);
}

// The SEFAZ stand-in on loopback, its authority and the company's
// certificate issued by it.
OpcoesCertificado OpcoesServidor() {
  OpcoesCertificado opcoes;
  opcoes.nome = "127.0.0.1";
  opcoes.servidor = true;
  return opcoes;
}

struct TSefazDaEmpresa {
  TSefazDaEmpresa()
      : autoridade(pasta.Caminho()),
        servidor(autoridade.Emite(OpcoesServidor())),
        empresa(autoridade.EmiteEmpresa("ALFA LTDA", "11222333000181")),
        sefaz(std::make_unique<tezmo::fakes::FakeSefaz>(tezmo::fakes::TConfiguracaoFakeSefaz{
            LeArquivo(servidor.arquivoCertificado), LeArquivo(servidor.arquivoChave),
            LeArquivo(autoridade.ArquivoCertificado()), PastaSchemas()})) {}
  ~TSefazDaEmpresa() { FechaConexoesDosClientes(); }  // or the stand-in's stop waits out their idle time

  PastaTemporaria pasta;
  AutoridadeTeste autoridade;
  CertificadoTeste servidor, empresa;
  std::unique_ptr<tezmo::fakes::FakeSefaz> sefaz;
};

class WebserviceServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    banco_.SetTipo(tbSQLite);
    banco_.SetDataBase(instalacao.BancoConfiguracao());
    ASSERT_TRUE(Sucesso(banco_.Abrir()));
    ASSERT_TRUE(Sucesso(AtualizaVersaoBanco(banco_, 2.0)));
    // Five endpoint sets (1 to 5), each kind of state 35 on its own set;
    // state 41 has only an authorisation set.
    for (int set = 1; set <= 5; ++set) {
      std::string colunas = "COD_WEBSERVICE, TIPO_AUTORIZADOR", valores = ":COD, :TIPO";
      std::vector<std::pair<std::string, TValor>> parametros{
          {"COD", TValor::Inteiro(set)}, {"TIPO", TValor::Inteiro(set == 4 ? 6 : set == 3 ? 2 : 0)}};
      for (const std::string prefixo : {"PRO", "HOM"}) {
        for (int i = 0; i < 10; ++i) {
          const std::string nome = prefixo + "_" + kServicos[i];
          colunas += ", " + nome + ", " + nome + "_VER";
          valores += ", :U" + nome + ", :V" + nome;
          parametros.push_back({"U" + nome, TValor::Texto("https://ws" + std::to_string(set) + "/" + nome)});
          parametros.push_back({"V" + nome, TValor::Texto(std::to_string(set) + "." + prefixo + std::to_string(i))});
        }
      }
      instalacao.Executa("insert into QZEV_WEBSERVICE (" + colunas + ") values (" + valores + ")", parametros);
    }
    // The states come with the base schema, with no sets.
    instalacao.Executa(
        "update QZEV_ESTADOS set WS_AUTORIZACAO = 1, WS_EVENTOS = 2, WS_EPEC = 3, WS_SVC = 4, WS_EVENTO_UF = 5"
        " where COD_UF = 35");
    instalacao.Executa("update QZEV_ESTADOS set WS_AUTORIZACAO = 5 where COD_UF = 41");
    instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, "", "");
  }

  // An operation's context for a row of the company.
  TContextoOperacao Contexto(const std::string& cnpj = "11222333000181", const std::string& idInstancia = "1") {
    TContextoOperacao contexto;
    contexto.baseConfiguracao = banco_.Conexao();
    contexto.configuracao = ConfiguracaoDoPrograma();
    contexto.requisicao.emitente = cnpj;
    contexto.requisicao.idServer = "1";
    contexto.requisicao.idInstancia = idInstancia;
    return contexto;
  }
  int NroLote(const std::string& cnpj, const std::string& idInstancia) {
    TPexoBase operacao(Contexto(cnpj, idInstancia));
    return operacao.NroLote();
  }

  TInstalacaoTeste instalacao;
  TBanco banco_;
};

}  // namespace

TEST_F(WebserviceServidor, EachKindAndEnvironmentReadsItsOwnColumns) {
  const char* colunas[] = {"WS_AUTORIZACAO", "WS_EVENTOS", "WS_EPEC", "WS_SVC", "WS_EVENTO_UF"};
  for (int tipo = 0; tipo <= 4; ++tipo) {
    for (int ambiente : {1, 2, 0, -5}) {
      SCOPED_TRACE("kind " + std::to_string(tipo) + ", environment " + std::to_string(ambiente));
      const std::string prefixo = ambiente == 1 ? "PRO" : "HOM";
      const TWebService dado = LeWebservice(Contexto(), 35, ambiente, static_cast<TConjuntoServicos>(tipo));
      EXPECT_EQ(Registro(dado), Esperado(tipo + 1, prefixo));
      EXPECT_EQ(dado.CodigoUf(), 35);
      // -1 stands for the company's own state (35).
      const TWebService proprio = LeWebservice(Contexto(), -1, ambiente, static_cast<TConjuntoServicos>(tipo));
      EXPECT_EQ(Registro(proprio), Registro(dado));
    }
    EXPECT_NE(instalacao.LogDoDia().find(std::string("Server selecionado: [Tipo-") + colunas[tipo] + "] - [Uf-35]"),
              std::string::npos);
  }
  EXPECT_EQ(Registro(LeWebservice(Contexto(), 41, 2, TConjuntoServicos::Autorizacao)), Esperado(5, "HOM"));
}

TEST_F(WebserviceServidor, NoEndpointLeavesTheRecordAsItWasAndLogsNothing) {
  const TWebService autorizacao = LeWebservice(Contexto(), 35, 2, TConjuntoServicos::Autorizacao);
  const std::string antes = Registro(autorizacao);
  const std::string log = instalacao.LogDoDia();
  // State 41 has no events set.
  EXPECT_EQ(Registro(LeWebservice(Contexto(), 41, 2, TConjuntoServicos::Eventos, autorizacao)), antes);
  // No company row: state 0, no endpoints.
  EXPECT_EQ(Registro(LeWebservice(Contexto("99999999000191"), -1, 2, TConjuntoServicos::Autorizacao)),
            Registro(TWebService()));
  EXPECT_EQ(instalacao.LogDoDia(), log);
  EXPECT_THROW(LeWebservice(Contexto(), 35, 2, static_cast<TConjuntoServicos>(5)), std::invalid_argument);
}

TEST_F(WebserviceServidor, ZandorModeFillsThePathsBelowTheBaseAddress) {
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  ConfiguracaoNFe->SetTipoIntegracao("M");
  ConfiguracaoNFe->SetUrlZandor("http://zandor.local/api/");
  TContextoOperacao contexto = Contexto();
  const TWebService zandor =
      LeWebservice(contexto, 35, 1, TConjuntoServicos::Autorizacao);  // state, environment and kind do not matter
  TWebService esperado;
  esperado.SetEndereco(TColunaWeb::NfeAutorizacao, "http://zandor.local/api/NFe/Autoriza");
  esperado.SetEndereco(TColunaWeb::NfeConsultaProtocolo, "http://zandor.local/api/NFe/Consulta");
  esperado.SetEndereco(TColunaWeb::NfeInutilizacao, "http://zandor.local/api/NFe/Inutiliza");
  esperado.SetEndereco(TColunaWeb::NfeStatusServico, "http://zandor.local/api/Zandor/Consulta_Status");
  esperado.SetEndereco(TColunaWeb::NfeDistribuicaoDFe, "http://zandor.local/api/NFEntrada/ManifestaXml");
  esperado.SetEndereco(TColunaWeb::RecepcaoEvento, "http://zandor.local/api/");
  EXPECT_EQ(Registro(zandor), Registro(esperado));

  // The operation reads the configuration its context was given.
  ConfiguracaoNFe->SetTipoIntegracao("D");
  contexto.configuracao = ConfiguracaoDoPrograma();
  EXPECT_EQ(Registro(LeWebservice(contexto, 35, 1, TConjuntoServicos::Autorizacao)), Esperado(1, "PRO"));
}

// What an operation reads of the configuration comes in its context: a
// change of the program's configuration after the runner built it does not
// reach the operation, and the context's values hold whatever the program's
// say.
TEST_F(WebserviceServidor, TheEndpointsFollowTheContextsConfigurationNotTheProgramsLater) {
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  ConfiguracaoNFe->SetTipoIntegracao("D");
  TContextoOperacao contexto = Contexto();
  ConfiguracaoNFe->SetTipoIntegracao("M");
  ConfiguracaoNFe->SetUrlZandor("http://zandor.local/api/");
  EXPECT_EQ(Registro(LeWebservice(contexto, 35, 1, TConjuntoServicos::Autorizacao)), Esperado(1, "PRO"));

  contexto.configuracao = {.tipoIntegracao = "M", .urlZandor = "http://outro.local/", .pastaPrograma = "", .arquivoAutoridadesTls = ""};
  ConfiguracaoNFe->SetTipoIntegracao("D");
  const TWebService zandor = LeWebservice(contexto, 35, 1, TConjuntoServicos::Autorizacao);
  EXPECT_EQ(zandor.Endereco(TColunaWeb::NfeAutorizacao), "http://outro.local/NFe/Autoriza");
  EXPECT_EQ(zandor.Endereco(TColunaWeb::RecepcaoEvento), "http://outro.local/");
}

TEST_F(WebserviceServidor, LotNumbersCountPerCompany) {
  EXPECT_EQ(NroLote("11222333000181", "1"), 1);
  EXPECT_EQ(NroLote("11222333000181", "1"), 2);
  EXPECT_EQ(NroLote("11222333000181", "2"), 1);
  EXPECT_EQ(NroLote("44555666000199", "1"), 1);
  EXPECT_EQ(NroLote("11222333000181", "1"), 3);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_SEQLOTE"), "3");
}

// The channel's hook puts the company's certificate, loaded from its PFX in
// memory, on the real call; without a certificate it raises 9003 and
// nothing is sent.
TEST_F(WebserviceServidor, CertificateHookPutsTheCompanyCertificateOnTheCall) {
  TSefazDaEmpresa padrao;
  tezmo::fakes::FakeSefaz& sefaz = *padrao.sefaz;
  AutoridadeTeste& autoridade = padrao.autoridade;
  const CertificadoTeste& empresa = padrao.empresa;
  const std::string consulta =
      "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<xServ>CONSULTAR</xServ><chNFe>35261211222333000181550010000000011000000016</chNFe></consSitNFe>";

  TContextoOperacao contexto = Contexto();
  contexto.certificado = ValorDoSucesso(Certificado(empresa.pfx, empresa.senha));
  ASSERT_TRUE(contexto.certificado);
  TSefazSoap soap(TServicoSoap::NfeConsulta4);
  soap.SetArquivoCa(autoridade.ArquivoCertificado());
  soap.SetAntesDeEnviar(CanalSefaz(contexto).AntesDeEnviar);
  const std::string resposta = soap.Executa(sefaz.Url("hom", "aut", "NFeConsultaProtocolo4"), consulta);
  EXPECT_NE(resposta.find("<cStat>217</cStat>"), std::string::npos) << resposta;
  ASSERT_EQ(sefaz.Requisicoes().size(), 1u);
  EXPECT_EQ(sefaz.Requisicoes()[0].ImpressaoCertificado,
            tezmo::fakes::FakeSefaz::ImpressaoDigital(LeArquivo(empresa.arquivoCertificado)));

  const TCanalSefaz semCertificado = CanalSefaz(Contexto());
  TSefazSoap semCliente(TServicoSoap::NfeConsulta4);
  semCliente.SetArquivoCa(autoridade.ArquivoCertificado());
  semCliente.SetAntesDeEnviar(semCertificado.AntesDeEnviar);
  try {
    semCliente.Executa(sefaz.Url("hom", "aut", "NFeConsultaProtocolo4"), consulta);
    ADD_FAILURE() << "a call without certificate went out";
  } catch (const ESefazSoap& e) {
    EXPECT_FALSE(e.PodeTerChegado());
    EXPECT_EQ(e.FalhaHttp(), TFalhaHttp::CertificadoCliente);
  }
  EXPECT_EQ(sefaz.Requisicoes().size(), 1u);
  try {
    semCertificado.AntesDeEnviar(nullptr);
    ADD_FAILURE() << "the hook let a call without certificate go";
  } catch (const EErroPexo& e) {
    EXPECT_EQ(e.Codigo(), TCodigoPexo::cpCertificadoInvalido);
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao selecionar certificado: ", 0), 0u) << e.what();
    EXPECT_NE(instalacao.LogDoDia().find(e.what()), std::string::npos);
  }
}

// A service added as src/README.md's "Where a new SEFAZ service plugs in"
// says, without touching the table: the 4.00 status service, its record and
// its message, called against the stand-in. The address is the one the
// record's endpoint set and column hold (every other column and set of the
// state leads nowhere), and the envelope and action are the record's.
TEST_F(WebserviceServidor, AServiceOfItsOwnRecordIsCalledAtTheAddressAndInTheFormItNames) {
  const TDescritorServicoSoap& statusServico4 = kStatusServico4;
  TSefazDaEmpresa padrao;
  const std::string endereco = padrao.sefaz->Url("hom", "aut", "NFeStatusServico4");
  // State 35's authorisation set is set 1.
  instalacao.Executa(
      "update QZEV_WEBSERVICE set HOM_NFESTATUSSERVICO = :URL, HOM_NFESTATUSSERVICO_VER = '4.00'"
      " where COD_WEBSERVICE = 1",
      {{"URL", TValor::Texto(endereco)}});

  TContextoOperacao contexto = Contexto();
  contexto.certificado = ValorDoSucesso(Certificado(padrao.empresa.pfx, padrao.empresa.senha));
  ASSERT_TRUE(contexto.certificado);
  contexto.configuracao.arquivoAutoridadesTls = padrao.autoridade.ArquivoCertificado();
  const TWebService webService = LeWebservice(contexto, -1, 2, statusServico4.Conjunto);
  ASSERT_EQ(webService.Endereco(statusServico4.Coluna), endereco);

  // Its message, with the version of its column.
  const std::string consStatServ = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" +
                                   webService.Versao(statusServico4.Coluna) +
                                   "\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  const TCanalSefaz canal = CanalSefaz(contexto);
  const TRespostaSefaz resposta =
      TConversaSefaz(webService, canal).Chama(statusServico4, consStatServ, "35", canal.TemposCurtos, "");
  EXPECT_EQ(resposta.CStat.Texto(), "107");
  EXPECT_EQ(resposta.XMotivo, "Serviço em Operação");

  ASSERT_EQ(padrao.sefaz->Requisicoes().size(), 1u);
  const tezmo::fakes::TRequisicaoSefaz chamada = padrao.sefaz->Requisicoes()[0];
  EXPECT_EQ(chamada.Sufixo, "NFeStatusServico4");
  EXPECT_EQ(chamada.Acao, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  EXPECT_FALSE(chamada.TemCabecalho);
  EXPECT_EQ(chamada.Mensagem, consStatServ);
  EXPECT_NE(chamada.Envelope.find("<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                  "NFeStatusServico4\">" +
                                  consStatServ),
            std::string::npos)
      << chamada.Envelope;
  EXPECT_TRUE(chamada.Violacoes.empty()) << chamada.Violacoes.front();
  EXPECT_EQ(chamada.ImpressaoCertificado,
            tezmo::fakes::FakeSefaz::ImpressaoDigital(LeArquivo(padrao.empresa.arquivoCertificado)));
}
