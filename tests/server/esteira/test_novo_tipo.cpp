// A request kind added the way src/README.md says, and by nothing else: a
// status-service kind only the server knows (its descriptor, its parser,
// its operation and its steps), registered with the call every kind of the
// build uses onto the build's own catalogue, and served by a real tick of
// the server against the SEFAZ stand-in over TLS.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "ServidorComCatalogoTeste.h"
#include "ServidorTeste.h"
#include "StatusServicoTeste.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/requisicao/uTipoServico.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "server/operacoes/uPexoBase.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/tipos/uPassosDosTipos.h"
#include "server/tipos/uTipoRequisicao.h"

using namespace tezmo::test;

namespace {

// Not STATUSSERVICO: a status-service kind of the build may take that name.
constexpr const char* kTipoKindStatus = "STATUSTESTE";
constexpr int kKindRetornoStatus = 0;

// Its descriptor: the first word ends with ENVIO's and the second begins
// with CONSULTA's, so a match by a part of a word would mix them up; the
// numbers are none the build's words have (TTipoServico). A request names
// no document, so its rows hold no key.
TDescritorTipoRequisicao DescritorStatus() {
  return {.tipoKind = kTipoKindStatus,
          .palavras = {{"STATUSENVIO", static_cast<TTipoServico>(90)},
                       {"CONSULTASTATUS", static_cast<TTipoServico>(91)}},
          .rotulo = "Status do serviço",
          .chave = TChaveRequisicao::Nenhuma};
}

// Its parser: record 1000 holds the ERP's name of the request and the
// state asked about. The message keeps marks for what only the operation
// knows (the column's version, the company's environment); the sending
// pass takes the row because it holds one.
class TStatusServicoXML : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    const std::string& registro = FMensagem.back();
    if (SeparaCampos(registro, 1, ';') != "1000") throw EErroPexo(TCodigoPexo::cpMontagemXml, "Registro 1000 ausente");
    SetChaveNfe(SeparaCampos(registro, 2, ';'));
    SetXml("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"@VERSAO@\"><tpAmb>@AMBIENTE@"
           "</tpAmb><cUF>" +
           EscapaXml(SeparaCampos(registro, 3, ';')) + "</cUF><xServ>STATUS</xServ></consStatServ>");
  }
};

// Its operation: asks SEFAZ, then answers the ERP with one line and ends
// its row at 9 in the same write. Nothing is sent that SEFAZ would act on,
// so it writes no XML_ENVIADO (and a lost answer is no 9013 wait).
class TPexoStatusServico : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  TResultadoOperacao Executa() {
    const TRequisicaoAndamento& requisicao = Requisicao();
    const std::string cUF = SeparaTagXml(requisicao.xmlOriginal, "cUF", false);
    const TWebService webService = LeWebservice(CodigoUfOuDaEmpresa(cUF), requisicao.ambiente, kStatusServico4.Conjunto);
    const std::string mensagem =
        PreencheMarcadores(requisicao.xmlOriginal, {{"@VERSAO@", EscapaXml(webService.Versao(kStatusServico4.Coluna))},
                                                    {"@AMBIENTE@", std::to_string(requisicao.ambiente)}});
    const TCanalSefaz canal = CanalSefaz();
    const TRespostaSefaz resposta =
        TConversaSefaz(webService, canal).Chama(kStatusServico4, mensagem, cUF, canal.TemposCurtos, "");
    const std::string& chave = requisicao.chaveNfe;
    if (const TResultadoOperacao escrita =
            GravaRetornoTxt(chave, MontaLinhaRetorno({chave, resposta.CStat.Texto(), resposta.XMotivo}),
                            kKindRetornoStatus, resposta.CStat, resposta.XMotivo,
                            {.Situacao = TSituacaoRequisicao::srFinalizada,
                             .Codigo = resposta.CStat,
                             .Descricao = resposta.XMotivo});
        !escrita.sucesso)
      return escrita;
    return {.sucesso = true, .cStat = resposta.CStat, .xMotivo = resposta.XMotivo};
  }
};

// Its registration, as a kind's folder writes it.
void RegistraTipoStatus(TCatalogoPexo& catalogo) {
  catalogo.Registra(DescritorStatus(),
                    {.leitor = Leitor<TStatusServicoXML>(),
                     .envio = Envio("Consultando status do serviço: [",
                                    Operacao<TPexoStatusServico>(&TPexoStatusServico::Executa,
                                                                 {.certificado = TCertificadoExigido::ForaDoZandor}))});
}

TCatalogoPexo CatalogoComStatus() {
  TCatalogoPexo catalogo = CatalogoPexo();
  RegistraTipoStatus(catalogo);
  return catalogo;
}

class NovoTipo : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa);
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_NFESTATUSSERVICO = :HOM, HOM_NFESTATUSSERVICO_VER = '4.00',"
        " PRO_NFESTATUSSERVICO = :PRO, PRO_NFESTATUSSERVICO_VER = '4.00'",
        {{"HOM", TValor::Texto(estrada.Sefaz().Url("hom", "aut", "NFeStatusServico4"))},
         {"PRO", TValor::Texto(estrada.Sefaz().Url("pro", "aut", "NFeStatusServico4"))}});
  }

  TEstradaEnvio estrada;
  TSaidaEventosTeste saida;
};

class PalavrasNovoTipo : public ServidorComCatalogo {
 protected:
  // The kinds of the work rows, in the order of the inbox rows.
  std::vector<std::string> TiposDasLinhas() {
    std::vector<std::string> tipos;
    for (const auto& linha : instalacao.Consulta("select TIPO_KIND from QZEV_REQANDAMENTO order by ID_ENVIO").linhas)
      tipos.push_back(linha[0].AsString());
    return tipos;
  }
};

}  // namespace

// The intake takes a request of the new word, the sending pass runs the new
// step on its row against SEFAZ, and the ERP gets its one line; the next
// tick finds nothing more to do.
TEST_F(NovoTipo, ARegisteredKindIsReadSentToSefazAndAnsweredInOneTick) {
  const std::int64_t idEnvio = estrada.Instalacao().InsereEntrada("0000;4.00;STATUSENVIO\n1000;STATUS-1;35",
                                                                  std::string(kCnpjEmpresa) + "@1@1");
  estrada.TiqueDoServidor(saida, CatalogoComStatus());

  EXPECT_EQ(estrada.Instalacao().StatusEntrada(idEnvio), Numero(TSituacaoEntrada::Tomada));
  const TResultado linha = estrada.Instalacao().Consulta(
      "select TIPO_KIND, SITUACAO, CODIGO_STATUS, DESCR_STATUS, CHAVE_NFE, XML_ENVIADO from QZEV_REQANDAMENTO");
  ASSERT_EQ(linha.linhas.size(), 1u);
  EXPECT_EQ(linha.linhas[0][0].AsString(), kTipoKindStatus);
  EXPECT_EQ(linha.linhas[0][1].AsInteger(), Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(linha.linhas[0][2].AsInteger(), 107);
  EXPECT_EQ(linha.linhas[0][3].AsString(), "Serviço em Operação");
  EXPECT_EQ(linha.linhas[0][4].AsString(), "STATUS-1");
  EXPECT_TRUE(linha.linhas[0][5].IsNull());
  EXPECT_TRUE(saida.Contem("Consultando status do serviço: [STATUS-1]")) << ::testing::PrintToString(saida.Mensagens());

  // SEFAZ took the message the operation completed, at the record's service.
  ASSERT_EQ(estrada.Sefaz().Requisicoes().size(), 1u);
  const tezmo::fakes::TRequisicaoSefaz chamada = estrada.Sefaz().Requisicoes()[0];
  EXPECT_EQ(chamada.Sufixo, "NFeStatusServico4");
  EXPECT_EQ(chamada.Mensagem,
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
            "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());

  const TResultado erp = estrada.Instalacao().Consulta("select DOCUMENTDATA, KIND, STATUS, ID_EMPRESA from qzevsaida");
  ASSERT_EQ(erp.linhas.size(), 1u);
  EXPECT_EQ(erp.linhas[0][0].AsString(), MontaLinhaRetorno({"STATUS-1", "107", "Serviço em Operação"}));
  EXPECT_EQ(erp.linhas[0][1].AsInteger(), kKindRetornoStatus);
  EXPECT_EQ(erp.linhas[0][2].AsInteger(), 0);
  EXPECT_EQ(erp.linhas[0][3].AsString(), std::string(kCnpjEmpresa) + "@1@1");

  estrada.TiqueDoServidor(saida, CatalogoComStatus());
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevsaida"), "1");
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), 1u);
}

// The build's catalogue alone does not know the word: the request names no
// kind and is refused at the intake, with the words it does know.
TEST_F(NovoTipo, WithoutItsRegistrationItsWordNamesNoKind) {
  const std::int64_t idEnvio = estrada.Instalacao().InsereEntrada("0000;4.00;STATUSENVIO\n1000;STATUS-1;35",
                                                                  std::string(kCnpjEmpresa) + "@1@1");
  estrada.TiqueDoServidor(saida);
  EXPECT_EQ(estrada.Instalacao().Valor("select TIPO_KIND from QZEV_REQANDAMENTO where ID_ENVIO = :I",
                                       {{"I", TValor::Inteiro(idEnvio)}}),
            kTipoKindDesconhecido);
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
}

// Its words name it and the build's words still name theirs: ENVIO is not
// read as STATUSENVIO, nor CONSULTA as CONSULTASTATUS, nor the other way
// round; PEDIDODOWNLOAD is still taken without a row; XSTATUSENVIO names no
// kind.
TEST_F(PalavrasNovoTipo, ItsWordsNeitherHideNorAreHiddenByAnother) {
  Inicia(CatalogoComStatus());
  const std::int64_t pedido = instalacao.InsereEntrada("0000;1.00;PEDIDODOWNLOAD\n1000;CHAVE-P");
  for (const char* texto : {"0000;4.00;STATUSENVIO\n1000;S-1;35", "0000;4.00;ENVIO\n1000;CHAVE-E",
                            "0000;1.00;CONSULTASTATUS\n1000;S-2;35", "0000;1.00;CONSULTA\n1000",
                            "0000;1.00;XSTATUSENVIO\n1000;S-3;35"})
    instalacao.InsereEntrada(texto);
  menu->dmPexoServicos().BuscaRequisicoes();

  EXPECT_EQ(instalacao.Valor("select count(*) from qzeventrada where STATUS = :S",
                             {{"S", TValor::Inteiro(Numero(TSituacaoEntrada::Tomada))}}),
            "6");
  // The ENVIO text is no NF-e and the CONSULTA one has no key: their rows
  // are their kinds' refusals.
  EXPECT_EQ(TiposDasLinhas(), (std::vector<std::string>{kTipoKindStatus, kTipoKindEnvio, kTipoKindStatus,
                                                        kTipoKindConsulta, kTipoKindDesconhecido}));
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where ID_ENVIO = :I",
                             {{"I", TValor::Inteiro(pedido)}}),
            "0");
}

// A registration that would make a kind or a word name two things is
// refused, and leaves the catalogue as it was.
TEST(CatalogoPexo, RegistraRefusesWhatWouldNameTwoKinds) {
  const struct {
    const char* nome;
    std::function<void(TCatalogoPexo&)> registra;
  } casos[] = {
      {"a second row of a kind", [](TCatalogoPexo& c) { c.Registra({.tipoKind = kTipoKindEnvio}); }},
      {"a kind without descriptor", [](TCatalogoPexo& c) { c.Registra({.tipoKind = "XYZ"}); }},
      {"a descriptor of a known kind",
       [](TCatalogoPexo& c) { c.Registra({.tipoKind = "CONSULTADEST"}, {}); }},
      {"a word another kind has",
       [](TCatalogoPexo& c) {
         c.Registra({.tipoKind = "XYZ", .palavras = {{"ENVIO", static_cast<TTipoServico>(90)}}}, {});
       }},
      {"a number another word has",
       [](TCatalogoPexo& c) { c.Registra({.tipoKind = "XYZ", .palavras = {{"XYZ", TTipoServico::Evento}}}, {}); }},
      {"a word twice", [](TCatalogoPexo& c) {
         c.Registra({.tipoKind = "XYZ",
                     .palavras = {{"XYZ", static_cast<TTipoServico>(90)}, {"XYZ", static_cast<TTipoServico>(91)}}},
                    {});
       }},
      {"a server's own kind starting elsewhere", [](TCatalogoPexo& c) {
         c.Registra({.tipoKind = "XYZ", .inicio = TSituacaoRequisicao::srAutorizada}, {});
       }},
      {"the new kind twice", [](TCatalogoPexo& c) { RegistraTipoStatus(c); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TCatalogoPexo catalogo = CatalogoComStatus();
    const std::size_t tipos = catalogo.tipos.size(), descritores = catalogo.descritores.size();
    EXPECT_THROW(caso.registra(catalogo), std::logic_error);
    EXPECT_EQ(catalogo.tipos.size(), tipos);
    EXPECT_EQ(catalogo.descritores.size(), descritores);
  }
}

// Every row of the build's catalogue stands for a kind of the descriptors,
// and every kind a reader reads has words the intake can find it by; the
// new kind's descriptor is among them, the programs' table keeps none of it.
TEST(CatalogoPexo, EveryRowHasADescriptorAndEveryReaderWords) {
  const TCatalogoPexo catalogo = CatalogoComStatus();
  for (const TTipoRequisicao& tipo : catalogo.tipos) {
    const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipo.tipoKind, catalogo.descritores);
    ASSERT_NE(descritor, nullptr) << tipo.tipoKind;
    if (tipo.leitor) {
      EXPECT_FALSE(descritor->palavras.empty()) << tipo.tipoKind;
    }
  }
  EXPECT_NE(DescritorDoTipoKind(kTipoKindStatus, catalogo.descritores), nullptr);
  EXPECT_EQ(DescritorDoTipoKind(kTipoKindStatus), nullptr);
}
