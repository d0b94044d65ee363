// A row another writer moved while this server worked on it (a second
// program on the same database, an operator's statement): the server's
// guarded write finds it elsewhere, leaves it to whoever moved it, says so
// in the log and tells the ERP nothing for it. The intake's take of an
// inbox row is guarded the same way.

#include <gtest/gtest.h>

#include <string>

#include "ServidorComCatalogoTeste.h"
#include "ServidorTeste.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/mensagens/uMensagem.h"
#include "server/operacoes/uPexoBase.h"

using namespace tezmo::test;

namespace {

// What the other writer does to the row while the step runs, and the write
// the step then makes.
struct TMovimento {
  const char* nome;
  TSituacaoRequisicao outro;  // where the other writer puts the row
  TCamposRequisicao escrita;  // the step's write afterwards
  const char* recusa;         // what the writer says of it
};

TMovimento movimentoAtual;

// An event step during which another writer moves its row.
class TPexoComOutroEscritor : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  TResultadoOperacao Executa() {
    TParams params;
    params.Add("SITUACAO").SetAsInteger(Numero(movimentoAtual.outro));
    params.Add("SEQUENCIA").SetAsInteger(Sequencia());
    BaseConfiguracao()->Executa("update QZEV_REQANDAMENTO set SITUACAO = :SITUACAO where SEQUENCIA = :SEQUENCIA",
                                params);
    AtualizaRequisicao(movimentoAtual.escrita);
    return {.sucesso = true, .cStat = TCodigoSefaz::csEventoVinculado, .xMotivo = "Evento registrado"};
  }
};

// A parser during whose reading another server's intake takes the inbox row.
class TLidaComOutraEntrada : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    SetChaveNfe("CHAVE-T");
    SetXml("<consulta/>");
    BaseConfiguracao()->Executa("update qzeventrada set STATUS = 7");
  }
};

TCatalogoPexo CatalogoComOutroEscritor() {
  TCatalogoPexo catalogo = CatalogoPexo();
  for (TTipoRequisicao& tipo : catalogo.tipos) {
    if (tipo.tipoKind == kTipoKindEvento)
      tipo.envio.operacao = Operacao<TPexoComOutroEscritor>(&TPexoComOutroEscritor::Executa, {});
    if (tipo.tipoKind == kTipoKindConsulta) tipo.leitor = Leitor<TLidaComOutraEntrada>();
  }
  return catalogo;
}

class RequisicaoMovida : public ServidorComCatalogo, public ::testing::WithParamInterface<TMovimento> {};

}  // namespace

// An event answers a failure with a line of its own, so a failure written
// for the row would reach the ERP: none is, and the row stays where the
// other writer put it.
TEST_P(RequisicaoMovida, IsLeftToWhoeverMovedItAndNotAnsweredToTheErp) {
  movimentoAtual = GetParam();
  Inicia(CatalogoComOutroEscritor());
  const std::string evento = "<evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento>";
  const std::int64_t sequencia = InsereRequisicao(
      instalacao.Banco(), {.TipoKind = kTipoKindEvento, .IdEnvio = 1, .Chave = "CHAVE-E", .Emitente = "11222333000181",
                           .XmlOriginal = evento, .IdServer = "1", .IdInstancia = "1"});

  menu->dmPexoServicos().ProcessaEnvio();
  menu->dmPexoServicos().ProcessaFinalizacao();

  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "0");
  const TResultado linha = instalacao.Consulta(
      "select SITUACAO, CODIGO_STATUS from QZEV_REQANDAMENTO where SEQUENCIA = :S",
      {{"S", TValor::Inteiro(sequencia)}});
  EXPECT_EQ(linha.linhas.at(0)[0].AsInteger(), Numero(movimentoAtual.outro));
  EXPECT_EQ(linha.linhas.at(0)[1].AsInteger(), 0);
  const std::string esperada = "Requisição movida por outro processo; deixada a ele, sem retorno ao ERP: [" +
                               std::string(movimentoAtual.recusa) + "]";
  EXPECT_TRUE(saida.Contem(esperada)) << esperada << "\n" << ::testing::PrintToString(saida.Mensagens());
  for (const std::string& mensagem : saida.Mensagens())
    EXPECT_EQ(mensagem.find("Falha de execução"), std::string::npos) << mensagem;
  EXPECT_NE(instalacao.LogDoDia().find(esperada), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Escritas, RequisicaoMovida,
    ::testing::Values(
        // Another start-up returned the row for sending; the step writes
        // SEFAZ's answer where it read the row.
        TMovimento{"DevolvidaParaEnvio", TSituacaoRequisicao::srRecebida,
                   {.Codigo = TCodigoSefaz::csEventoVinculado, .Descricao = "Evento registrado"},
                   "Escrita não permitida - Req: [1] - na situação [0], esperada [1]"},
        // Another server ended the row; the step moves it on.
        TMovimento{"EncerradaPorOutro", TSituacaoRequisicao::srFinalizada,
                   {.Situacao = TSituacaoRequisicao::srAguardandoRetorno},
                   "Mudança de situação não permitida - Req: [1] - de [9] para [2]"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The intake takes an inbox row only while it is new: one another server
// took meanwhile gets no work row from this one.
TEST_F(ServidorComCatalogo, AnInboxRowTakenByAnotherIntakeGetsNoWorkRowHere) {
  Inicia(CatalogoComOutroEscritor());
  const std::int64_t idEnvio = instalacao.InsereEntrada("0000;1.00;CONSULTA\n1000;CHAVE-T");

  menu->dmPexoServicos().BuscaRequisicoes();

  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "0");
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), Numero(TSituacaoEntrada::Tomada));
  const std::string esperada =
      "Requisição movida por outro processo; deixada a ele, sem retorno ao ERP: [Requisição do ERP já tomada - "
      "ID_ENVIO: [" + std::to_string(idEnvio) + "] - STATUS [7]]";
  EXPECT_TRUE(saida.Contem(esperada)) << ::testing::PrintToString(saida.Mensagens());
}

// The sending pass takes a row only from 0: one another server took between
// this pass's query and its take is not served a second time here.
TEST_F(ServidorComCatalogo, ARowAnotherServerTookAfterThePassReadItIsNotServedTwice) {
  Inicia(CatalogoComOutroEscritor());
  const std::int64_t sequencia = InsereRequisicao(
      instalacao.Banco(), {.TipoKind = kTipoKindEvento, .IdEnvio = 1, .Chave = "CHAVE-E", .Emitente = "11222333000181",
                           .XmlOriginal = "<evento/>", .IdServer = "1", .IdInstancia = "1"});
  // The other server's take comes right before this pass's.
  menu->dmPexoServicos().SetPodeServir([&] {
    instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 1");
    return true;
  });

  menu->dmPexoServicos().ProcessaEnvio();

  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO"), "1");
  EXPECT_FALSE(saida.Contem("Processando Evento: [CHAVE-E]")) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_TRUE(saida.Contem("Requisição movida por outro processo; deixada a ele, sem retorno ao ERP: [Mudança de "
                           "situação não permitida - Req: [" + std::to_string(sequencia) + "] - de [1] para [1]]"))
      << ::testing::PrintToString(saida.Mensagens());
}
