// No answer lost, doubled or misreported: the emission road against the
// SEFAZ stand-in over TLS on a real SQLite database, with failures injected
// where they hurt (answers lost after SEFAZ authorised, the database
// refusing a store or a return line, a stop during the e-mail step, two
// NF-e sharing their cNF, requests the intake cannot read).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "EstradaEnvioTeste.h"
#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/envio/uEnvioNfeXML.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

// The second NF-e of the company with the same cNF (10203040), number 1235.
class RespostasUnicas : public ::testing::Test {
 protected:
  void SetUp() override { estrada.InsereEmpresa(kCnpjEmpresa); }

  int Quantas(const std::string& raiz) {
    int n = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) n += r.RaizMensagem == raiz;
    return n;
  }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return estrada.Coluna(sequencia, coluna); }
  void Executa(const std::string& sql) { estrada.Instalacao().Executa(sql); }

  TEstradaEnvio estrada;
};

// The authorisation went through at SEFAZ but its answer was lost: the row
// waits (0, 9013) instead of being refused, and the next tick's
// consultation finds the authorisation; the NF-e is sent once.
TEST_F(RespostasUnicas, AnAnswerLostAfterAuthorisationIsFoundByTheNextTick) {
  TRoteiroSefaz corte;
  corte.Falha = TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, corte);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);

  EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srRecebida));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind(kTextoEnvioSemResposta, 0), 0u)
      << Coluna(sequencia, "DESCR_STATUS");
  EXPECT_TRUE(estrada.Linhas().empty());

  auto seguinte = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = seguinte->ExecutaEnvio();
  EXPECT_TRUE(resultado.sucesso) << resultado.cStat.Texto() << " " << resultado.xMotivo;
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAutorizada));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_NE(estrada.XmlNota().find("<protNFe"), std::string::npos);
  EXPECT_EQ(Quantas("enviNFe"), 1);

  Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(Campos(estrada.Linhas()[0])[7], "100");
}

// While the consultation cannot tell (SEFAZ unreachable), a row that may
// already be at SEFAZ is not sent again.
TEST_F(RespostasUnicas, APossiblySentRowIsNotSentAgainWhileTheKeyCannotBeAsked) {
  TRoteiroSefaz corte;
  corte.Falha = TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, corte);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);

  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::Http500;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, falha);
  EXPECT_FALSE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srRecebida));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Quantas("enviNFe"), 1);
  EXPECT_TRUE(estrada.Linhas().empty());
}

// An authorisation call that certainly did not reach SEFAZ (nothing
// listens at its address; the consultation before it was answered) still
// ends the row in error, to be refused by the finalisation.
TEST_F(RespostasUnicas, ACallThatNeverLeftIsAFailureBeforeSending) {
  Executa("update QZEV_WEBSERVICE set HOM_NFEAUTORIZACAO = 'https://127.0.0.1:1/hom/aut/NFeAutorizacao4'");
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  EXPECT_FALSE(estrada.Executa(&TTipoRequisicao::envio, sequencia).sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia), Numero(TSituacaoRequisicao::srErro));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9012");
}

// SEFAZ authorised and answered, and the database refused the store: no
// refusal, the answer stays on the row, and the next tick stores it.
TEST_F(RespostasUnicas, ADatabaseErrorAfterAuthorisationIsRetriedNotRefused) {
  Executa("create trigger recusa_nota before insert on qzevnotas begin select raise(fail, 'disco cheio'); end");
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  static_cast<void>(estrada.Operacao(sequencia)->ExecutaEnvio());
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srRecebida));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9022");
  EXPECT_NE(Coluna(sequencia, "DESCR_STATUS").find("disco cheio"), std::string::npos);
  EXPECT_NE(Coluna(sequencia, "XML_RETORNO").find("<protNFe"), std::string::npos);
  EXPECT_TRUE(estrada.Linhas().empty());

  Executa("drop trigger recusa_nota");
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAutorizada));
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
  EXPECT_EQ(Quantas("enviNFe"), 1);
}

// A store refused once is tried again after a pause, and the pause holds no
// lock: the ERP, on a connection of its own that will not wait, inserts its
// next request meanwhile. The second attempt stores the document and moves
// the row in one commit.
TEST_F(RespostasUnicas, ThePauseBetweenStoreAttemptsLeavesTheDatabaseFreeForTheErp) {
  Executa("create trigger recusa_nota before insert on qzevnotas begin select raise(fail, 'disco cheio'); end");
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  std::vector<int> respostasDoErp;
  auto operacao = estrada.Operacao(sequencia, kSemEspera, [&](int milissegundos) {
    if (milissegundos != 1000) return;  // the pause before authorising (none here)
    sqlite3* erp = nullptr;
    ASSERT_EQ(sqlite3_open(estrada.Instalacao().BancoConfiguracao().c_str(), &erp), SQLITE_OK);
    sqlite3_busy_timeout(erp, 0);
    respostasDoErp.push_back(sqlite3_exec(
        erp, "insert into qzeventrada (ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA) values (900, 0, 'x', 7, 'e')",
        nullptr, nullptr, nullptr));
    sqlite3_close(erp);
    Executa("drop trigger if exists recusa_nota");
  });
  EXPECT_TRUE(operacao->ExecutaEnvio().sucesso);
  EXPECT_EQ(respostasDoErp, std::vector<int>{SQLITE_OK});
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAutorizada));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
}

// Receipt polling: a store refused after 104/100 keeps the row waiting for
// its lot.
TEST_F(RespostasUnicas, AStoreRefusedWhilePollingKeepsTheRowWaiting) {
  estrada.Sefaz().DefineConsultasEmProcessamento(0);  // the lot processed at the first query
  TRoteiroSefaz lote;
  lote.CStat = "776";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, lote);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  ASSERT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAguardandoRetorno));

  Executa("create trigger recusa_nota before insert on qzevnotas begin select raise(fail, 'disco cheio'); end");
  static_cast<void>(estrada.Operacao(sequencia)->ExecutaRetorno());
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAguardandoRetorno));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9022");
  EXPECT_TRUE(estrada.Linhas().empty());

  Executa("drop trigger recusa_nota");
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaRetorno().sucesso);
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srAutorizada));
  EXPECT_EQ(estrada.QuantidadeNotas(), 1);
}

// The ERP's table refuses the line: the row stays for finalisation with
// 9021, and once the table takes lines it gets exactly one.
TEST_F(RespostasUnicas, ARefusedReturnLineIsWrittenOnceTheTableAcceptsIt) {
  const auto autorizada = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(autorizada)->ExecutaEnvio().sucesso);
  Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  const auto recusada = estrada.InsereEnvio(Nfe400(), 3);
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set CODIGO_STATUS = 539, DESCR_STATUS = :T where SEQUENCIA = :S",
                               {{"T", TValor::Memo("Rejeição: Duplicidade; com [colchetes]")},
                                {"S", TValor::Inteiro(recusada)}});
  Executa("create trigger recusa_linha before insert on qzevsaida begin select raise(fail, 'tabela cheia'); end");
  for (auto sequencia : {autorizada, recusada}) {
    auto operacao = estrada.Operacao(sequencia);
    const TResultadoOperacao resultado = operacao->ExecutaFinal();
    EXPECT_FALSE(resultado.sucesso);
    EXPECT_EQ(resultado.cStat.Texto(), "9021");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9021");
  }
  EXPECT_EQ(estrada.Situacao(autorizada),
            Numero(TSituacaoRequisicao::srAguardandoFinalizacao));
  EXPECT_EQ(estrada.Situacao(recusada), Numero(TSituacaoRequisicao::srErro));

  Executa("drop trigger recusa_linha");
  for (auto sequencia : {autorizada, recusada}) EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(Campos(linhas[0])[7], "100");
  EXPECT_EQ(Campos(linhas[1])[7], "539");
  EXPECT_EQ(Campos(linhas[1])[8], "Rejeição: Duplicidade, com [colchetes]");
  EXPECT_EQ(estrada.Situacao(autorizada),
            Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(Coluna(autorizada, "CODIGO_STATUS"), "100");
  EXPECT_EQ(estrada.Situacao(recusada),
            Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(Coluna(recusada, "CODIGO_STATUS"), "539");
}

// The line and the row's move to 9 are one: a failure in the e-mail step
// (here the database refusing the e-mail's outcome on the row marked with
// the line, as a stop at that point would leave it) never writes the line
// again.
TEST_F(RespostasUnicas, AFailureDuringTheEmailNeverDoublesTheLine) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  Executa("update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = 1");
  Executa(
      "create trigger para_email before update of CODIGO_STATUS on QZEV_REQANDAMENTO"
      " when old.CODIGO_STATUS = 9920 begin select raise(fail, 'servidor parado'); end");

  TContextoOperacao pedido;
  pedido.sequencia = sequencia;
  pedido.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao();
  pedido.configuracao = ConfiguracaoDoPrograma();
  const TCatalogoPexo catalogo = CatalogoPexo();
  EXPECT_ANY_THROW(catalogo.DoTipoKind("ENVIO")->finalizacao.operacao(pedido));
  EXPECT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(estrada.Situacao(sequencia),
            Numero(TSituacaoRequisicao::srFinalizada));

  // Nothing takes a finalised row again.
  Executa("drop trigger para_email");
  EXPECT_EQ(estrada.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO in (3, 8)"), "0");
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

// A request the intake cannot read gets a work row at 3 with its code,
// text and request text, and its refusal line like any other.
TEST_F(RespostasUnicas, AnUnreadableRequestGetsARowInErrorAndARefusalLine) {
  TPedidoLeitura pedido;
  pedido.idEnvio = 77;
  pedido.empresa = std::string(kCnpjEmpresa) + "@1@1";
  pedido.texto = "ENVIO\r\nlinha que nenhum leiaute conhece";
  pedido.tipoKind = "ENVIO";
  pedido.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao();
  const TResultadoLeitura resultado = Leitor<TEnvioNfeXML>()(pedido);
  EXPECT_FALSE(resultado.gravou);
  const std::string sequencia = estrada.Instalacao().Valor("select SEQUENCIA from QZEV_REQANDAMENTO");
  ASSERT_FALSE(sequencia.empty());
  const auto seq = std::stoll(sequencia);
  EXPECT_EQ(estrada.Situacao(seq), Numero(TSituacaoRequisicao::srErro));
  EXPECT_EQ(Coluna(seq, "CODIGO_STATUS"), resultado.cStat.Texto());
  EXPECT_TRUE(resultado.cStat.DoServidor()) << resultado.cStat.Texto();
  EXPECT_EQ(Coluna(seq, "DESCR_STATUS"), resultado.xMotivo);
  EXPECT_EQ(Coluna(seq, "MSG_ENTRADA"), pedido.texto);
  EXPECT_EQ(Coluna(seq, "ID_ENVIO"), "77");

  EXPECT_TRUE(estrada.Operacao(seq)->ExecutaFinal().sucesso);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[7], resultado.cStat.Texto());
  EXPECT_EQ(estrada.Situacao(seq), Numero(TSituacaoRequisicao::srFinalizada));
}

}  // namespace

namespace {

// Requests the intake or the operations refuse before anything reaches
// SEFAZ, served by the real pipeline and catalogue: each gets exactly one
// line with its code, and its work row ends answered.
TEST(RespostasRecusadas, EveryRefusedRequestGetsOneLineWithItsCode) {
  TOperacoesSefaz ops;
  TSaidaEventosTeste saida;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, ops.Estrada().Agendador(), ambiente);
  menu.FormShow({"/AUTO"});
  const std::string chave = kChave400;
  const std::string evento = "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" +
                             kCnpjEmpresa + ";" + chave + ";2024-12-10T10:15:30-03:00;110110;1;1.00\n" +
                             "3000;1.00;Carta de Correcao;Endereco corrigido\n";
  auto troca = [](std::string texto, const std::string& de, const std::string& para) {
    texto.replace(texto.find(de), de.size(), para);
    return texto;
  };
  const struct {
    std::string texto, codigo;
  } casos[] = {
      {"", "9006"},
      {" ", "9006"},
      {";", "9006"},
      {"0000", "9006"},
      {"0000;;", "9006"},
      {"0000;4.00;EVEN\n1000;1", "9006"},
      // An author that is not the inbox row's company.
      {troca(evento, std::string(";2;") + kCnpjEmpresa, ";2;99888777000166"), "9016"},
      // An environment that is neither 1 nor 2, refused by its field.
      {troca(evento, ";35;2;", ";35;X;"), "9006"},
      // An id its fields do not make (one that could not even be signed).
      {troca(evento, "2100;ID110110", "2100;ID1101@"), "9006"},
  };
  for (const auto& caso : casos) ops.Instalacao().InsereEntrada(caso.texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  menu.Principal().tmProcessaRequisicaoTimer();

  // The refusals of the intake are answered by the finalisation, after the
  // operations' own: the codes are compared as a whole.
  const TResultado linhas = ops.Instalacao().Consulta("select DOCUMENTDATA from qzevsaida");
  ASSERT_EQ(linhas.linhas.size(), std::size(casos)) << ::testing::PrintToString(saida.Mensagens());
  std::multiset<std::string> esperados, achados;
  for (const auto& caso : casos) esperados.insert(caso.codigo);
  for (const auto& linha : linhas.linhas) {
    for (const char* codigo : {"9006", "9016", "9008", "9007"})
      if (linha[0].AsString().find(std::string(";") + codigo + ";") != std::string::npos) achados.insert(codigo);
  }
  EXPECT_EQ(achados, esperados);
  EXPECT_EQ(ops.Instalacao().Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO <> 9"), "0");
  EXPECT_EQ(ops.Instalacao().Valor("select count(*) from qzeventrada where STATUS <> 7"), "0");
  EXPECT_TRUE(ops.Pedidos("envEvento").empty());
}

}  // namespace
