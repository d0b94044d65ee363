// The request tick driven directly, headless, over a real SQLite
// configuration database: intake of every request kind, the passes over the
// work table, errors that escape a row, interrupted rows, the DF-e rotation.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "server/mensagens/uMensagem.h"
#include "ServidorComCatalogoTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/operacoes/uPexoBase.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

// A parser that takes field 2 of the last line as the access key; a text
// with the line "EXPLODE" raises.
class TParserTeste : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    if (FMensagem.back() == "EXPLODE") throw std::runtime_error("parser falhou");
    SetChaveNfe(SeparaCampos(FMensagem.back(), 2, ';'));
    SetXml("<NFe>" + ChaveNfe() + "</NFe>");
    FVersao = "4.00";
  }
};

// The test operations take the row as it stands.
constexpr TAberturaOperacao kSemExigencias{.exigeRequisicao = false};

// An operation that ends its row at 9 with 100, or raises when the row's
// XML says FALHA.
class TOperacaoTeste : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  TResultadoOperacao Executa() {
    if (!Requisicao().Lida()) return {};
    if (Requisicao().xmlOriginal.find("FALHA") != std::string::npos) throw std::runtime_error("operação falhou");
    const std::string motivo = "Autorizado o uso da NF-e";
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srFinalizada,
                        .Codigo = TCodigoSefaz::csAutorizada,
                        .Descricao = motivo});
    return {.sucesso = true, .cStat = TCodigoSefaz::csAutorizada, .xMotivo = motivo};
  }
  TResultadoOperacao Imprime() {
    if (Requisicao().xmlOriginal.find("FALHA") != std::string::npos) throw std::runtime_error("impressora falhou");
    AtualizaRequisicao(
        {.Situacao = TSituacaoRequisicao::srAguardandoFinalizacao});
    return {.sucesso = true};
  }
};

class Pipeline : public ServidorComCatalogo {
 protected:
  // The build's kinds, each read by the test parser, sent and printed by
  // the test operation.
  TCatalogoPexo CatalogoCompleto() {
    TCatalogoPexo c = CatalogoSemPassos();
    const TCatalogoPexo build = CatalogoPexo();
    for (TTipoRequisicao& tipo : c.tipos) {
      if (build.DoTipoKind(tipo.tipoKind)->leitor) tipo.leitor = Leitor<TParserTeste>();
      if (tipo.envio.Serve()) tipo.envio.operacao = Operacao<TOperacaoTeste>(&TOperacaoTeste::Executa, kSemExigencias);
      if (tipo.impressao.Serve()) tipo.impressao.operacao = Operacao<TOperacaoTeste>(&TOperacaoTeste::Imprime, kSemExigencias);
    }
    return c;
  }
  void Tick() { menu->Principal().tmProcessaRequisicaoTimer(); }
  std::int64_t InsereTrabalho(const std::string& tipoKind, int situacao, const char* xml = "<NFe/>",
                              const std::string& chave = "CHAVE") {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, SITUACAO, XML_ORIGINAL,"
        " CODIGO_STATUS, EMITENTE, ID_SERVER, ID_INSTANCIA)"
        " values ((select coalesce(max(SEQUENCIA), 0) + 1 from QZEV_REQANDAMENTO), 0, :T, :C, :S, :X, 0,"
        " '11222333000181', '1', '1')",
        {{"T", TValor::Texto(tipoKind)},
         {"C", TValor::Texto(chave)},
         {"S", TValor::Inteiro(situacao)},
         {"X", xml ? TValor::Memo(xml) : TValor()}});
    return std::stoll(instalacao.Valor("select max(SEQUENCIA) from QZEV_REQANDAMENTO"));
  }
  std::string Coluna(const std::string& coluna, std::int64_t sequencia) {
    return instalacao.Valor("select " + coluna + " from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                            {{"S", TValor::Inteiro(sequencia)}});
  }
  int Trabalhos() { return std::stoi(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO")); }
};

const std::vector<std::string> kTodosOsTipos = {
    "ENVIO",    "CANCELAMENTO", "CONSULTA",       "EVENTO",    "INUTILIZACAO", "IMPRESSAO",
    "CANCINUT", "CONSULTADEST", "PEDIDODOWNLOAD", "AQUISICAO", "OUTRA_COISA"};

// A kind without a reader is taken and nothing else happens; a text that
// names no kind at all, and a row without a text, are refused with a work
// row and a line the ERP reads.
TEST_F(Pipeline, WithoutParsersEveryInboxRowIsTakenAndUnknownTextsAreRefused) {
  Inicia(TCatalogoPexo{});
  std::vector<std::int64_t> ids;
  for (const std::string& tipo : kTodosOsTipos)
    ids.push_back(instalacao.InsereEntrada(("0000;4.00;" + tipo + "\n1000;1").c_str()));
  const std::int64_t vazio = instalacao.InsereEntrada("");
  const std::int64_t nulo = instalacao.InsereEntrada(nullptr);
  Tick();
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(instalacao.StatusEntrada(ids[i]), 7) << kTodosOsTipos[i];
  EXPECT_EQ(instalacao.StatusEntrada(vazio), 7);
  EXPECT_EQ(instalacao.StatusEntrada(nulo), 7);
  // OUTRA_COISA, the empty text and the null one.
  EXPECT_EQ(Trabalhos(), 3);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where TIPO_KIND = 'DESCONHECIDO'"
                             " and SITUACAO = 9 and CODIGO_STATUS = 9006"),
            "3");
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "3");
  EXPECT_EQ(saida.Conta("9006 - Requisição sem tipo reconhecido na primeira linha: [0000,4.00,OUTRA_COISA]"), 1);
  EXPECT_EQ(saida.Conta("9006 - Requisição sem texto: ARQUIVO vazio"), 1);
  EXPECT_EQ(saida.Conta("9006 - Requisição sem texto: ARQUIVO nulo"), 1);
  // A text without a kind has no key: its line and its log line name the
  // ERP's ID_ENVIO, so the ERP knows which request was refused.
  const std::int64_t outra = ids.back();
  std::set<std::string> linhas;
  for (const auto& linha : instalacao.Consulta("select DOCUMENTDATA from qzevsaida").linhas)
    linhas.insert(linha[0].AsString());
  for (const std::int64_t id : {outra, vazio, nulo}) {
    const std::string esperada = ";;;" + std::to_string(id) + ";;;;9006;";
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                            [&](const std::string& l) { return l.rfind(esperada, 0) == 0; }),
              1)
        << esperada << " in " << ::testing::PrintToString(linhas);
  }
  const auto sequencia = [&](std::int64_t id) {
    return instalacao.Valor("select SEQUENCIA from QZEV_REQANDAMENTO where ID_ENVIO = " + std::to_string(id));
  };
  EXPECT_TRUE(saida.Contem("9006 - Requisição sem tipo reconhecido na primeira linha: [0000,4.00,OUTRA_COISA] - Req: [" +
                           sequencia(outra) + "] - ID_ENVIO: [" + std::to_string(outra) + "]"))
      << ::testing::PrintToString(saida.Mensagens());
  // Answered once: the next tick finds nothing new.
  Tick();
  EXPECT_EQ(Trabalhos(), 3);
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "3");
}

TEST_F(Pipeline, EachKindGoesToItsParserAndWorkRowType) {
  Inicia(CatalogoCompleto());
  const std::map<std::string, std::string> tipoKind = {
      {"ENVIO", "ENVIO"},      {"CANCELAMENTO", "EVENTO"},       {"CONSULTA", "CONSULTA"},
      {"EVENTO", "EVENTO"},    {"INUTILIZACAO", "INUTILIZACAO"}, {"IMPRESSAO", "IMPRESSAO"},
      {"CANCINUT", "CANCINUT"}};
  std::map<std::string, std::int64_t> idsEnvio;
  for (const std::string& tipo : kTodosOsTipos) {
    idsEnvio[tipo] = instalacao.InsereEntrada(("0000;4.00;" + tipo + "\n1000;K-" + tipo).c_str());
  }
  // Only intake: stop the other passes from serving the rows.
  menu->dmPexoServicos().BuscaRequisicoes();
  EXPECT_EQ(std::stoi(instalacao.Valor("select count(*) from qzeventrada where STATUS = 7")),
            static_cast<int>(kTodosOsTipos.size()));
  // The seven kinds with a reader, and OUTRA_COISA refused.
  EXPECT_EQ(Trabalhos(), 8);
  for (const auto& [tipo, esperado] : tipoKind) {
    const TResultado r = instalacao.Consulta(
        "select TIPO_KIND, SITUACAO, CODIGO_STATUS, DESCR_STATUS, ID_EMPRESA_OK, SEQUENCIA from (select *, "
        " EMITENTE || '@' || ID_SERVER || '@' || ID_INSTANCIA as ID_EMPRESA_OK from QZEV_REQANDAMENTO)"
        " where CHAVE_NFE = :C",
        {{"C", TValor::Texto("K-" + tipo)}});
    ASSERT_EQ(r.linhas.size(), 1u) << tipo;
    EXPECT_EQ(r.linhas[0][0].AsString(), esperado);
    EXPECT_EQ(r.linhas[0][1].AsInteger(), tipo == "IMPRESSAO" ? 4 : 0);
    EXPECT_EQ(r.linhas[0][2].AsInteger(), 0);
    EXPECT_EQ(r.linhas[0][3].AsString(), "Requisição recebida para processamento");
    EXPECT_EQ(r.linhas[0][4].AsString(), "11222333000181@1@1");
    EXPECT_EQ(
        saida.Conta("Iniciando processamento - Tipo: [" + esperado + "] - Chave: [K-" + tipo + "] - Req: ["),
        1);
    // The work row's number beside the ERP's own.
    EXPECT_TRUE(saida.Contem("Iniciando processamento - Tipo: [" + esperado + "] - Chave: [K-" + tipo + "] - Req: [" +
                             r.linhas[0][5].AsString() + "] - ID_ENVIO: [" + std::to_string(idsEnvio[tipo]) + "]"))
        << tipo;
  }
}

TEST_F(Pipeline, RowsAreServedInTheTickThatTakesThemAndAnEscapedErrorEndsInThree) {
  Inicia(CatalogoCompleto());
  const std::int64_t falha = instalacao.InsereEntrada("0000;4.00;ENVIO\n1000;FALHA");
  const std::int64_t boa = instalacao.InsereEntrada("0000;4.00;ENVIO\n1000;BOA");
  const std::int64_t impressao = instalacao.InsereEntrada("0000;4.00;IMPRESSAO\n1000;IMP");
  const std::int64_t explode = instalacao.InsereEntrada("0000;4.00;ENVIO\nEXPLODE");
  Tick();
  for (std::int64_t id : {falha, boa, impressao, explode}) EXPECT_EQ(instalacao.StatusEntrada(id), 7);

  const std::string seqFalha =
      instalacao.Valor("select SEQUENCIA from QZEV_REQANDAMENTO where CHAVE_NFE = 'FALHA'");
  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO where CHAVE_NFE = 'FALHA'"), "3");
  EXPECT_EQ(instalacao.Valor("select CODIGO_STATUS from QZEV_REQANDAMENTO where CHAVE_NFE = 'FALHA'"),
            "9030");
  EXPECT_EQ(instalacao.Valor("select DESCR_STATUS from QZEV_REQANDAMENTO where CHAVE_NFE = 'FALHA'"),
            "Falha de execução: [operação falhou]");
  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO where CHAVE_NFE = 'BOA'"), "9");
  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO where CHAVE_NFE = 'IMP'"), "9");
  EXPECT_EQ(instalacao.Valor("select DESCR_STATUS from QZEV_REQANDAMENTO where CHAVE_NFE = 'IMP'"),
            "NFe impressa");
  // The request whose parser raised has a work row in error, to be answered.
  EXPECT_EQ(Trabalhos(), 4);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 3 and CODIGO_STATUS = 9030"
                             " and DESCR_STATUS = 'Falha de execução: [parser falhou]'"),
            "1");

  EXPECT_TRUE(saida.Contem("Processando Nfe: [FALHA]"));
  EXPECT_TRUE(saida.Contem("Falha de execução: [operação falhou]"));
  EXPECT_TRUE(saida.Contem("Processando Nfe: [BOA]"));
  EXPECT_TRUE(saida.Contem("100 - Autorizado o uso da NF-e"));
  EXPECT_TRUE(saida.Contem("Imprimindo Nfe: [IMP]"));
  EXPECT_TRUE(saida.Contem("9030 - Falha de execução: [parser falhou]"));
  EXPECT_FALSE(ProcessandoVerificacao);

  const std::string log = instalacao.LogDoDia();
  std::size_t posicao = 0;
  for (const char* linha :
       {"Buscando novas requisições recebida do ERP - INICIO",
        "Buscando novas requisições recebida do ERP - FIM", "Processando ENVIO ao SEFAZ - INICIO",
        "Processando ENVIO ao SEFAZ - FIM", "Processando RETORNO do SEFAZ - INICIO",
        "Processando RETORNO do SEFAZ - FIM", "Processando IMPRESSÃO da NFe - INICIO",
        "Processando IMPRESSÃO da NFe - FIM", "Processando envio da NFe ao ERP - INICIO",
        "Processando envio da NFe ao ERP - FIM", "Liberando memória... Total:[",
        "Memória atual... Total:["}) {
    posicao = log.find(linha, posicao);
    ASSERT_NE(posicao, std::string::npos) << linha;
  }
}

TEST_F(Pipeline, TheTickTurnsTheTimerBackOnOnlyForAnActiveService) {
  Inicia(CatalogoPexo());
  Tick();
  EXPECT_FALSE(Teste(menu->Principal().tmProcessaRequisicao()).Enabled());
  menu->Principal().AtivaVerificacao();
  Tick();
  EXPECT_TRUE(Teste(menu->Principal().tmProcessaRequisicao()).Enabled());
  EXPECT_TRUE(Teste(menu->dmPexoServicos().tmMonitorDF()).Enabled());
}

// A stop request (SIGTERM, "Sair") made while a row is served: that row
// ends, the rest of the pass and the passes after it do not run, the rows
// not yet taken keep their state and the timer stays off.
TEST_F(Pipeline, AStopRequestEndsTheTickAfterTheRowBeingServed) {
  TCatalogoPexo catalogo = CatalogoCompleto();
  const TOperacaoRequisicao envio = catalogo.Tipo("ENVIO").envio.operacao;
  catalogo.Tipo("ENVIO").envio.operacao = [this, envio](const TContextoOperacao& pedido) {
    agendador.PedeParada();
    return envio(pedido);
  };
  Inicia(std::move(catalogo));
  menu->Principal().AtivaVerificacao();
  std::vector<std::int64_t> envios;
  for (int i = 0; i < 4; ++i) envios.push_back(InsereTrabalho("ENVIO", 0));
  const std::int64_t impressao = InsereTrabalho("IMPRESSAO", 4);
  Tick();
  EXPECT_EQ(Coluna("SITUACAO", envios[0]), "9");
  for (std::size_t i = 1; i < envios.size(); ++i) EXPECT_EQ(Coluna("SITUACAO", envios[i]), "0") << i;
  EXPECT_EQ(Coluna("SITUACAO", impressao), "4");
  EXPECT_FALSE(Teste(menu->Principal().tmProcessaRequisicao()).Enabled());
}

TEST_F(Pipeline, SendingPassByType) {
  Inicia(CatalogoCompleto());
  const std::int64_t cancelamento = InsereTrabalho("CANCELAMENTO", 0, "<e/>", "CANC");
  const std::int64_t aquisicao = InsereTrabalho("AQUISICAO", 0);
  const std::int64_t impressao = InsereTrabalho("IMPRESSAO", 0);
  const std::int64_t semXml = InsereTrabalho("ENVIO", 0, nullptr);
  const std::int64_t tomada = InsereTrabalho("CONSULTA", 1);
  menu->dmPexoServicos().ProcessaEnvio();
  EXPECT_EQ(Coluna("SITUACAO", cancelamento), "9");
  EXPECT_TRUE(saida.Contem("Processando Evento: [CANC]"));
  EXPECT_EQ(Coluna("SITUACAO", aquisicao), "0");
  EXPECT_EQ(Coluna("SITUACAO", impressao), "0");
  EXPECT_EQ(Coluna("SITUACAO", semXml), "0");
  EXPECT_EQ(Coluna("SITUACAO", tomada), "1");
}

TEST_F(Pipeline, WorkRowsWithoutTheirOperationKeepTheirState) {
  Inicia(CatalogoSemPassos());
  const std::vector<std::pair<std::string, int>> linhas = {{"ENVIO", 0},    {"CONSULTA", 0}, {"EVENTO", 0},
                                                           {"ENVIO", 2},    {"ENVIO", 4},    {"ENVIO", 3},
                                                           {"AQUISICAO", 8}};
  std::vector<std::int64_t> sequencias;
  for (const auto& [tipo, situacao] : linhas) sequencias.push_back(InsereTrabalho(tipo, situacao));
  Tick();
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    EXPECT_EQ(Coluna("SITUACAO", sequencias[i]), std::to_string(linhas[i].second)) << linhas[i].first;
  }
  EXPECT_EQ(saida.Mensagens(), std::vector<std::string>{"Verificando requisição"});
}

TEST_F(Pipeline, EscapedErrorsPerPass) {
  TCatalogoPexo c = CatalogoCompleto();
  c.Tipo("ENVIO").retorno.operacao = Operacao<TOperacaoTeste>(&TOperacaoTeste::Executa, kSemExigencias);
  c.Tipo("ENVIO").finalizacao.operacao =
      Operacao<TOperacaoTeste>([](TOperacaoTeste&) -> TResultadoOperacao { throw std::runtime_error("final"); },
                               kSemExigencias);
  Inicia(std::move(c));
  const std::int64_t retorno = InsereTrabalho("ENVIO", 2, "<FALHA/>");
  const std::int64_t impressaoEnvio = InsereTrabalho("ENVIO", 4, "<FALHA/>");
  const std::int64_t impressaoPedido = InsereTrabalho("IMPRESSAO", 4, "<FALHA/>");
  Tick();
  // Receipt: the lot may still be authorised, so the row keeps waiting at 2
  // with the failure on it, for its next attempt to ask again.
  EXPECT_EQ(Coluna("SITUACAO", retorno), "2");
  EXPECT_EQ(Coluna("CODIGO_STATUS", retorno), "9030");
  const std::string texto = Coluna("DESCR_STATUS", retorno);
  EXPECT_EQ(texto.rfind("Falha de execução: [operação falhou] - Tentativa [1] - próxima tentativa: [", 0), 0u)
      << texto;
  // An authorised emission whose printing raised goes on to finalisation.
  EXPECT_EQ(Coluna("SITUACAO", impressaoEnvio), "9");
  EXPECT_EQ(Coluna("SITUACAO", impressaoPedido), "3");
  EXPECT_EQ(Coluna("DESCR_STATUS", impressaoPedido), "Falha de execução: [impressora falhou]");
}

// An error that escapes the sending step after the message may have left
// (this step wrote it, or an earlier attempt did) does not end the row: it
// waits at 0 with 9013 for the next tick to settle it with SEFAZ.
TEST_F(Pipeline, AnErrorAfterTheMessageLeftWaitsToBeSettled) {
  TCatalogoPexo c = CatalogoSemPassos();
  c.Tipo("ENVIO").envio.operacao = Operacao<TOperacaoTeste>([](TOperacaoTeste& op) -> TResultadoOperacao {
    if (op.Requisicao().xmlEnviado.empty()) op.AtualizaRequisicao({.XmlEnviado = "<NFe>assinada</NFe>"});
    throw std::runtime_error("resposta perdida");
  }, kSemExigencias);
  Inicia(std::move(c));
  const std::int64_t nestePasso = InsereTrabalho("ENVIO", 0, "<NFe/>", "K1");
  const std::int64_t antes = InsereTrabalho("ENVIO", 0, "<NFe/>", "K2");
  instalacao.Executa("update QZEV_REQANDAMENTO set XML_ENVIADO = '<NFe/>' where SEQUENCIA = :S",
                     {{"S", TValor::Inteiro(antes)}});
  Tick();
  for (const std::int64_t sequencia : {nestePasso, antes}) {
    EXPECT_EQ(Coluna("SITUACAO", sequencia), "0") << sequencia;
    EXPECT_EQ(Coluna("CODIGO_STATUS", sequencia), "9013") << sequencia;
    EXPECT_NE(Coluna("DESCR_STATUS", sequencia).find("Falha de execução: [resposta perdida]"), std::string::npos)
        << Coluna("DESCR_STATUS", sequencia);
  }
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "0");
}

TEST_F(Pipeline, FinalisationAndEmailEndAtNine) {
  std::vector<std::int64_t> finalizadas, emails;
  TCatalogoPexo c = CatalogoSemPassos();
  // An emission's final step ends its own row (with its line, in one
  // transaction); the pipeline ends the e-mail rows.
  c.Tipo("ENVIO").finalizacao.operacao = Operacao<TOperacaoTeste>([&](TOperacaoTeste& op) {
    finalizadas.push_back(op.Sequencia());
    op.AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srFinalizada});
    return TResultadoOperacao{.sucesso = false, .cStat = TCodigoPexo::cpDocumentoAusente, .xMotivo = "sem documento"};
  }, kSemExigencias);
  c.Tipo("AQUISICAO").finalizacao.operacao = Operacao<TOperacaoTeste>([&](TOperacaoTeste& op) {
    emails.push_back(op.Sequencia());
    return TResultadoOperacao{.sucesso = true, .cStat = TCodigoPexo::cpEmailEnviado};
  }, kSemExigencias);
  Inicia(std::move(c));
  const std::int64_t envio = InsereTrabalho("ENVIO", 8, "<x/>", "K1");
  const std::int64_t aquisicao = InsereTrabalho("AQUISICAO", 3, "<x/>", "K2");
  const std::int64_t consulta = InsereTrabalho("CONSULTA", 3);
  Tick();
  EXPECT_EQ(finalizadas, std::vector<std::int64_t>{envio});
  EXPECT_EQ(emails, std::vector<std::int64_t>{aquisicao});
  EXPECT_EQ(Coluna("SITUACAO", envio), "9");
  EXPECT_EQ(Coluna("SITUACAO", aquisicao), "9");
  EXPECT_EQ(Coluna("SITUACAO", consulta), "3");
  EXPECT_TRUE(saida.Contem("Finalizando Nfe: [K1]"));
  EXPECT_TRUE(saida.Contem("9023 - sem documento"));
  EXPECT_TRUE(saida.Contem("Enviando email Nfe: [K2]"));
  EXPECT_EQ(saida.Conta("9900"), 0);  // an e-mail step with an empty text is not reported
}

// Rows a stop left taken go back to be served; those whose message had gone
// out wait for their operation to settle them with SEFAZ (9013).
TEST_F(Pipeline, ActivationRecoversRowsLeftInStateOne) {
  Inicia(CatalogoPexo());
  const std::int64_t envio = InsereTrabalho("ENVIO", 1);
  const std::int64_t evento = InsereTrabalho("EVENTO", 1);
  const std::int64_t enviado = InsereTrabalho("INUTILIZACAO", 1);
  instalacao.Executa("update QZEV_REQANDAMENTO set XML_ENVIADO = '<inutNFe/>' where SEQUENCIA = :S",
                     {{"S", TValor::Inteiro(enviado)}});
  const std::int64_t impressao = InsereTrabalho("IMPRESSAO", 1);
  const std::int64_t pronta = InsereTrabalho("ENVIO", 9);
  Certificados().clear();
  // Recovery belongs to an activation that starts the service.
  menu->dmPexoServicos().RecuperaRequisicoesInterrompidas();
  EXPECT_EQ(Coluna("SITUACAO", envio), "0");
  EXPECT_EQ(Coluna("SITUACAO", evento), "0");
  EXPECT_EQ(Coluna("CODIGO_STATUS", evento), "0");
  EXPECT_EQ(Coluna("SITUACAO", enviado), "0");
  EXPECT_EQ(Coluna("CODIGO_STATUS", enviado), "9013");
  EXPECT_EQ(Coluna("DESCR_STATUS", enviado), kTextoProcessamentoInterrompidoEnviado);
  EXPECT_EQ(Coluna("SITUACAO", impressao), "3");
  EXPECT_EQ(Coluna("CODIGO_STATUS", impressao), "9029");
  EXPECT_EQ(Coluna("DESCR_STATUS", impressao), kTextoProcessamentoInterrompido);
  EXPECT_EQ(Coluna("SITUACAO", pronta), "9");
  EXPECT_TRUE(saida.Contem("Requisições interrompidas devolvidas para envio: [3] - a confirmar com a SEFAZ: [1]"));
  EXPECT_TRUE(saida.Contem("Requisições interrompidas encerradas com erro 9029: [1]"));
}

// An e-mail a stop cut short (9 with 9920) is sent again at activation.
TEST_F(Pipeline, ActivationSendsAgainAnEmailAStopCutShort) {
  std::vector<std::int64_t> emails;
  TCatalogoPexo c = CatalogoSemPassos();
  c.Tipo("ENVIO").email =
      Operacao<TOperacaoTeste>([&](TOperacaoTeste& op) {
        emails.push_back(op.Sequencia());
        return TResultadoOperacao{.sucesso = true};
      }, kSemExigencias);
  Inicia(std::move(c));
  const std::int64_t cortado = InsereTrabalho("ENVIO", 9);
  instalacao.Executa("update QZEV_REQANDAMENTO set CODIGO_STATUS = 9920 where SEQUENCIA = :S",
                     {{"S", TValor::Inteiro(cortado)}});
  InsereTrabalho("ENVIO", 9);
  menu->dmPexoServicos().RecuperaRequisicoesInterrompidas();
  EXPECT_EQ(emails, std::vector<std::int64_t>{cortado});
}

TEST_F(Pipeline, DfeTimerRotatesOverEightCompanies) {
  std::vector<std::string> servidas;
  TCatalogoPexo c;
  c.ProcessaDFe = [&](const std::string& cnpj, std::shared_ptr<TConexao> banco, const TConfiguracaoOperacao&) {
    EXPECT_NE(banco, nullptr);
    servidas.push_back(cnpj);
    return TResultadoOperacao{.sucesso = true};
  };
  Inicia(std::move(c));
  lstCNPJ().clear();
  for (int i = 1; i <= 8; ++i) lstCNPJ().push_back("CNPJ" + std::to_string(i));
  menu->dmPexoServicos().SetaParametros();
  for (int tick = 1; tick <= 9; ++tick) {
    menu->dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    EXPECT_EQ(agendador.Fila().Drena(), 1);
  }
  EXPECT_EQ(servidas, (std::vector<std::string>{"CNPJ1", "CNPJ2", "CNPJ3", "CNPJ4", "CNPJ5", "CNPJ6", "CNPJ7",
                                                "CNPJ8", "CNPJ1"}));
  EXPECT_TRUE(saida.Contem("Iniciando consulta de documentos destinados. - Empresa: [CNPJ8]"));
  EXPECT_TRUE(saida.Contem("Finalizando consulta de documentos destinados.  - Empresa: [CNPJ8]"));

  // With an empty list every tick serves all companies.
  lstCNPJ().clear();
  servidas.clear();
  menu->dmPexoServicos().tmMonitorDFTimer();
  agendador.Fila().AguardaPendentes(1);
  agendador.Fila().Drena();
  EXPECT_EQ(servidas, std::vector<std::string>{""});
  EXPECT_TRUE(saida.Contem("Iniciando consulta de documentos destinados."));
}

// A pass's failure reaches the event log with its code and text, as a
// step's does; a pass that succeeded adds nothing to it.
TEST_F(Pipeline, DfePassThatFailedIsReportedWithItsCodeAndText) {
  TResultadoOperacao passagem{
      .sucesso = true, .cStat = TCodigoStatus(138), .xMotivo = "Documento localizado"};
  TCatalogoPexo c;
  c.ProcessaDFe = [&](const std::string&, std::shared_ptr<TConexao>, const TConfiguracaoOperacao&) {
    return passagem;
  };
  Inicia(std::move(c));
  const auto passa = [&] {
    menu->dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    EXPECT_EQ(agendador.Fila().Drena(), 1);
  };
  passa();
  EXPECT_FALSE(saida.Contem("Documento localizado"));
  passagem = {.sucesso = false,
              .cStat = TCodigoPexo::cpDocumentosRecebidos,
              .xMotivo = "Erro ao processar documentos recebidos: sem rede"};
  passa();
  EXPECT_TRUE(saida.Contem("9021 - Erro ao processar documentos recebidos: sem rede"));
}

TEST_F(Pipeline, DfeTaskWaitingAtShutdownIsReleased) {
  TCatalogoPexo c;
  c.ProcessaDFe = [](const std::string&, std::shared_ptr<TConexao>, const TConfiguracaoOperacao&) {
    ADD_FAILURE() << "must not run";
    return TResultadoOperacao{};
  };
  Inicia(std::move(c));
  menu->dmPexoServicos().tmMonitorDFTimer();
  agendador.Fila().AguardaPendentes(1);
  menu.reset();  // joins the task without running its work
}

}  // namespace
