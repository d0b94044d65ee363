// An event type added the way src/README.md says, and by nothing else: the
// interested party of an NF-e (110150), one row of the table of event types
// with its detail record, its template and its official schema, served by a
// real tick of the server against the SEFAZ stand-in over TLS, which checks
// the event's detail against the schema the row names. A type that cancels
// the NF-e (the cancellation by substitution, 110112) is, once registered,
// the NF-e's cancellation wherever one is told: the monitor's lists and
// status and the DANFE's watermark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "TestSupport.h"
#include "danfe/uKelvoDanfe.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uXmlFramework.h"
#include "monitor/uConsultaEmitidas.h"
#include "server/mensagens/uRespostaErp.h"

using namespace tezmo::test;

namespace {

constexpr const char* kTransportador = "11222333000181";

// Its row: a detail record of its own, the fields the message needs, its
// detEvento, the state's event service, nothing stored but the work row's
// document, the ERP's "other event" kind.
TTipoEvento AtorInteressado() {
  return {.tpEvento = "110150",
          .registro = "3900",
          .campos = {{"descEvento"},
                     {"cOrgaoAutor"},
                     {"tpAutor"},
                     {"verAplic"},
                     {"CNPJ"},
                     {"tpAutorizacao", TExigenciaCampo::Opcional}},
          .modelo = "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento>"
                    "<cOrgaoAutor>@CORGAOAUTOR@</cOrgaoAutor><tpAutor>@TPAUTOR@</tpAutor>"
                    "<verAplic>@VERAPLIC@</verAplic><autXML><CNPJ>@CNPJ@</CNPJ></autXML>"
                    "<tpAutorizacao>@TPAUTORIZACAO@</tpAutorizacao></detEvento>",
          .schema = "e110150_v1.00.xsd",
          .servico = TServicoEvento::DoEstado,
          .armazenamento = TArmazenamentoEvento::SoNaRequisicao,
          .rotulo = "Ator Interessado"};
}

// A type that cancels the NF-e: stored as its cancellation, answered to the
// ERP as one.
TTipoEvento CancelamentoPorSubstituicao() {
  return {.tpEvento = "110112",
          .registro = "3910",
          .campos = {{"descEvento", TExigenciaCampo::Texto, 0, 0, {"Cancelamento por substituicao"}},
                     {"cOrgaoAutor"},
                     {"tpAutor"},
                     {"verAplic"},
                     {"nProt", TExigenciaCampo::Protocolo},
                     CampoJustificativa(),
                     {"chNFeRef"}},
          .modelo = "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento>"
                    "<cOrgaoAutor>@CORGAOAUTOR@</cOrgaoAutor><tpAutor>@TPAUTOR@</tpAutor>"
                    "<verAplic>@VERAPLIC@</verAplic><nProt>@NPROT@</nProt><xJust>@XJUST@</xJust>"
                    "<chNFeRef>@CHNFEREF@</chNFeRef></detEvento>",
          .schema = "e110112_v1.00.xsd",
          .servico = TServicoEvento::DoEstado,
          .armazenamento = TArmazenamentoEvento::CancelamentoNaNota,
          .kindErp = kKindCancelamento,
          .rotulo = "Cancelamento por Substituição"};
}

std::string Pedido(const std::string& detalhe) {
  const std::string chave = kChave400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110150" + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;110150;1;1.00\n" + detalhe + "\n";
}

const std::string kDetalhe = std::string("3900;1.00;Ator interessado na NF-e;35;1;TEZMO-1.0;") + kTransportador + ";0";

class NovoEvento : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpjEmpresa);
    // The state's event service of set 1, which state 35 uses.
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'"
        " where COD_WEBSERVICE = 1",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
  }

  // Serves the request by one tick; the work row of its inbox row.
  TResultado Serve(const std::string& texto) {
    const std::int64_t idEnvio = estrada.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
    estrada.TiqueDoServidor(saida);
    EXPECT_EQ(estrada.Instalacao().StatusEntrada(idEnvio), Numero(TSituacaoEntrada::Tomada));
    return estrada.Instalacao().Consulta(
        "select SITUACAO, CODIGO_STATUS, DESCR_STATUS, XML_RETORNO from QZEV_REQANDAMENTO where ID_ENVIO = :I",
        {{"I", TValor::Inteiro(idEnvio)}});
  }
  std::vector<tezmo::fakes::TRequisicaoSefaz> Eventos() {
    std::vector<tezmo::fakes::TRequisicaoSefaz> eventos;
    for (const auto& requisicao : estrada.Sefaz().Requisicoes())
      if (requisicao.RaizMensagem == "envEvento") eventos.push_back(requisicao);
    return eventos;
  }
  // The fields of the ERP's last line and its KIND.
  std::vector<std::string> Linha() { return Campos(estrada.Instalacao().UltimaLinhaSaida().documento); }
  int KindDaLinha() { return estrada.Instalacao().UltimaLinhaSaida().kind; }

  TEstradaEnvio estrada;
  TSaidaEventosTeste saida;
};

}  // namespace

// The intake reads its detail record by the row, the sending pass signs it
// and sends it to the state's service, the stand-in takes it against its
// own schema and registers it, the row keeps the procEventoNFe, nothing else
// is stored, and the ERP gets its one line.
TEST_F(NovoEvento, ARegisteredEventTypeIsBuiltSentCheckedAndAnsweredInOneTick) {
  AdicionaTipoEvento(AtorInteressado());
  const TResultado linha = Serve(Pedido(kDetalhe));

  ASSERT_EQ(linha.linhas.size(), 1u);
  EXPECT_EQ(linha.linhas[0][0].AsInteger(), Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(linha.linhas[0][1].AsInteger(), 135) << linha.linhas[0][2].AsString();
  const std::string proc = linha.linhas[0][3].AsString();
  EXPECT_NE(proc.find("<procEventoNFe"), std::string::npos) << proc;
  EXPECT_NE(proc.find("<tpEvento>110150</tpEvento>"), std::string::npos) << proc;

  const auto eventos = Eventos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Sufixo, "NFeRecepcaoEvento4");
  EXPECT_EQ(eventos[0].Conjunto, "evtuf");
  EXPECT_NE(eventos[0].Mensagem.find("<detEvento versao=\"1.00\"><descEvento>Ator interessado na NF-e</descEvento>"
                                     "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>TEZMO-1.0</verAplic>"
                                     "<autXML><CNPJ>" +
                                     std::string(kTransportador) +
                                     "</CNPJ></autXML><tpAutorizacao>0</tpAutorizacao></detEvento>"),
            std::string::npos)
      << eventos[0].Mensagem;
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());

  const std::vector<std::string> campos = Linha();
  ASSERT_EQ(campos.size(), 15u);
  EXPECT_EQ(campos[4], "135");
  EXPECT_EQ(campos[6], kChave400);
  EXPECT_EQ(campos[7], "110150");
  EXPECT_EQ(campos[8], "Ator interessado na NF-e");
  EXPECT_EQ(KindDaLinha(), 9);
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from qzevnotas"), "0");
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from QZEV_DESTDFE"), "0");
}

// The stand-in judges each type by the schema its row names: a detail its
// schema refuses is answered 493, a type whose schema it does not have 491;
// either way the row ends with SEFAZ's answer and the ERP is told it.
TEST_F(NovoEvento, TheStandInRefusesADetailItsSchemaRefusesAndATypeWithoutSchema) {
  AdicionaTipoEvento(AtorInteressado());
  // A type of a schema the official set does not have.
  TTipoEvento semSchema = AtorInteressado();
  semSchema.tpEvento = "110151";
  semSchema.registro = "3901";
  semSchema.schema = "e110151_v1.00.xsd";
  AdicionaTipoEvento(semSchema);
  const std::string semSchemaPedido = TrocaSemCaixa(TrocaSemCaixa(Pedido(kDetalhe), "110150", "110151"), "\n3900;",
                                                    "\n3901;");
  const struct {
    const char* nome;
    std::string pedido;
    int cStat;
  } casos[] = {
      {"a value its schema does not allow",
       Pedido(std::string("3900;1.00;Ator interessado na NF-e;35;7;TEZMO-1.0;") + kTransportador + ";0"), 493},
      {"a description its schema does not allow",
       Pedido(std::string("3900;1.00;Ator interessado;35;1;TEZMO-1.0;") + kTransportador + ";0"), 493},
      {"no schema of the type", semSchemaPedido, 491},
  };
  std::size_t violacoes = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const TResultado linha = Serve(caso.pedido);
    ASSERT_EQ(linha.linhas.size(), 1u);
    EXPECT_EQ(linha.linhas[0][0].AsInteger(), Numero(TSituacaoRequisicao::srFinalizada));
    EXPECT_EQ(linha.linhas[0][1].AsInteger(), caso.cStat) << linha.linhas[0][2].AsString();
    EXPECT_EQ(estrada.Sefaz().Violacoes().size(), ++violacoes)
        << ::testing::PrintToString(estrada.Sefaz().Violacoes());
    EXPECT_EQ(Linha().at(4), std::to_string(caso.cStat));
  }
  EXPECT_EQ(Eventos().size(), 3u);
}

// The cancellation by substitution, added with its row, is served by a tick
// like any type; registered, it is the NF-e's cancellation: kept in its
// XML_CANC, answered with KIND 1, listed among the monitor's cancellations
// and not among its events, the NF-e shown cancelled and its DANFE drawn
// with the watermark; and the stand-in answers the key's consultation as
// cancelled.
TEST_F(NovoEvento, ATypeThatCancelsTheNfeIsListedShownAndDrawnAsCancelled) {
  const auto aplicacao = AplicacaoOffscreen();
  AdicionaTipoEvento(CancelamentoPorSubstituicao());
  const auto emissao = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(emissao)->ExecutaEnvio().sucesso);
  const std::string substituta = "35241212345678000195550010000012351102030405";
  const std::string chave = kChave400;
  const TResultado linha = Serve("0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110112" + chave + "01;35;2;" +
                                 kCnpjEmpresa + ";" + chave + ";2024-12-10T10:15:30-03:00;110112;1;1.00\n"
                                 "3910;1.00;Cancelamento por substituicao;35;1;TEZMO-1.0;135240000000001;"
                                 "Substituida pela NF-e de numero 1235;" + substituta + "\n");
  ASSERT_EQ(linha.linhas.size(), 1u);
  EXPECT_EQ(linha.linhas[0][1].AsInteger(), 135) << linha.linhas[0][2].AsString();
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  // Its line is a cancellation's (the tick also finished the emission's).
  const std::vector<std::string> campos =
      Campos(estrada.Instalacao().Valor("select DOCUMENTDATA from qzevsaida where KIND = 1"));
  ASSERT_GT(campos.size(), 7u);
  EXPECT_EQ(campos[6], chave);
  EXPECT_EQ(campos[7], "110112");
  const std::string cancelamento = estrada.Instalacao().Valor("select XML_CANC from qzevnotas");
  EXPECT_NE(cancelamento.find("<tpEvento>110112</tpEvento>"), std::string::npos) << cancelamento;
  // SEFAZ (its stand-in) holds the NF-e cancelled: the key's consultation says so.
  const TResultado consulta = Serve("0000;4.00;CONSULTA\n1000;" + chave + ";1\n1100;2\n");
  ASSERT_EQ(consulta.linhas.size(), 1u);
  EXPECT_EQ(consulta.linhas[0][1].AsInteger(), 101) << consulta.linhas[0][2].AsString();

  // The monitor's connection of its own.
  TBanco monitor;
  monitor.SetTipo(tbSQLite);
  monitor.SetDataBase(estrada.Instalacao().BancoConfiguracao());
  ASSERT_TRUE(monitor.Abrir().sucesso);
  const std::shared_ptr<TConexao> conexao = monitor.Conexao();
  const TLeituraLista cancelamentos = LeRequisicoesAutorizadas(conexao, lrCancelamentos, {});
  ASSERT_EQ(cancelamentos.linhas.size(), 1u);
  EXPECT_EQ(cancelamentos.linhas[0][ceChave].AsString(), chave);
  EXPECT_TRUE(LeRequisicoesAutorizadas(conexao, lrEventos, {}).linhas.empty());
  const TLeituraLista notas = LeNotasEmitidas(conexao, {});
  ASSERT_EQ(notas.linhas.size(), 1u);
  EXPECT_EQ(notas.linhas[0][cnStatus].AsString(), "NF-e Cancelada");

  const TPreviaDanfe previa = MontaPreviaDanfe(conexao, notas.linhas[0]);
  EXPECT_TRUE(previa.marcaAguaCancel);
  const std::unique_ptr<TfrmKelvoDanfeBase> danfe = NovoDanfe(previa.xml);
  danfe->SetImpMarcaAguaCancel(previa.marcaAguaCancel);
  PastaTemporaria pasta;
  GravaArquivo(pasta / "danfe.pdf", danfe->Pdf());
  std::string imagens;
  Executa("pdfimages -list '" + (pasta / "danfe.pdf") + "' 2>&1", &imagens);
  // The CANCELADO picture, the page's only one: the company has no logo.
  EXPECT_NE(imagens.find(" image "), std::string::npos) << imagens;
}

// Without its row the type is no type of the system: the intake refuses it
// by its field, naming the types it takes, and nothing goes to SEFAZ.
TEST_F(NovoEvento, WithoutItsRowTheTypeIsRefusedAtTheIntake) {
  const TResultado linha = Serve(Pedido(kDetalhe));
  ASSERT_EQ(linha.linhas.size(), 1u);
  EXPECT_EQ(linha.linhas[0][1].AsInteger(), 9006);
  const std::string recusa = linha.linhas[0][2].AsString();
  EXPECT_EQ(recusa.rfind("Registro 2100, campo tpEvento: esperado um tipo de evento entre 110110, 110111, ", 0), 0u)
      << recusa;
  EXPECT_TRUE(recusa.ends_with(", recebido [110150]")) << recusa;
  EXPECT_TRUE(Eventos().empty());
  EXPECT_EQ(Linha().at(4), "9006");
}
