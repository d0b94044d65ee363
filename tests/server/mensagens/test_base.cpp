// The operation base (work row, return lines, documents) and the request
// parser base (work row insert, SEQUENCIA) on a real SQLite database.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/mensagens/uMensagem.h"
#include "server/operacoes/uPexoBase.h"
#include "server/operacoes/uPexoImpressoras.h"

using namespace tezmo::test;

namespace {

// The refusal of the work row's insert; none when the row was written.
std::optional<EErroPexo> InsercaoRecusada(TMensagem& parser, std::int64_t idEnvio, const std::string& tipoKind) {
  // Only EErroPexo becomes a return value; any other exception passes through to the caller. The
  // parser keeps the number of the row it wrote, so a caller reads Sequencia() only when the
  // result is empty.
  try {
    parser.GravaRequisicao(idEnvio, tipoKind);
  } catch (const EErroPexo& erro) {
    return erro;
  }
  return std::nullopt;
}

// Each test runs on its own installation with one configuration connection, opened on first use.
// Parser() and Operacao() both take that connection, so what one writes the other reads through
// the same handle. Checks made through `instalacao` look at the tables directly, not through the
// classes under test.
class Base : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables the tests use come from this update, and Banco() opens the connection on the way.
    // A fatal failure here keeps the test body from running against a missing schema.
    ASSERT_TRUE(Sucesso(AtualizaVersaoBanco(Banco(), 2.0)));
  }
  TBanco& Banco() {
    // Opened once and then reused. The check inside is an EXPECT because an ASSERT returns without
    // a value, which a function returning a reference cannot do.
    if (!banco_.Conectado()) {
      banco_.SetTipo(tbSQLite);
      banco_.SetDataBase(instalacao.BancoConfiguracao());
      EXPECT_TRUE(Sucesso(banco_.Abrir()));
    }
    return banco_;
  }
  // An operation on the work row `sequencia` of company 11222333000181@1@1,
  // its context opened with the row as it stands.
  std::unique_ptr<TPexoBase> Operacao(std::int64_t sequencia = 1) {
    // The row is read while the context opens, so a test that needs its fields inserts it before
    // calling this. With no such row the operation is still created, and its requisicao reports
    // Lida() as false.
    TContextoOperacao contexto;
    contexto.sequencia = sequencia;
    contexto.baseConfiguracao = Banco().Conexao();
    return std::make_unique<TPexoBase>(AbreContexto(contexto, TCertificadoExigido::Nenhum));
  }
  std::unique_ptr<TMensagem> Parser() {
    // A new parser for each call, so that key, XML and number of one request never carry over into
    // the next. The company it sets is the one the tests insert in QZEV_EMPRESAS, which is where
    // the environment is looked up.
    auto p = std::make_unique<TMensagem>();
    p->SetBaseConfiguracao(Banco().Conexao());
    p->SetEmitente("11222333000181");
    p->SetIdServer("1");
    p->SetIdInstancia("1");
    return p;
  }

  TInstalacaoTeste instalacao;
  // Declared after `instalacao` and so destroyed before it: the connection closes while the
  // installation that holds its database file still exists.
  TBanco banco_;
};

TEST_F(Base, ParserWritesTheWorkRowAndTheOperationReadsIt) {
  // The company row must be there before the work row is read, since the environment 1 expected
  // below comes from it; without one the environment reads as 0.
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, "", "", 1);
  auto parser = Parser();
  ASSERT_NO_THROW(parser->LerRequisicao("0000;4.00;ENVIO\r\n1000;1\r\n"));
  // Key and XML are set on the parser directly, and the accented XML must come back unchanged from
  // the database.
  parser->SetChaveNfe("35261211222333000181550010000001231000001234");
  parser->SetXml("<NFe>ção</NFe>");
  ASSERT_NO_THROW(parser->GravaRequisicao(77, "ENVIO"));
  EXPECT_EQ(parser->Sequencia(), 1);

  const TRequisicaoAndamento lida = LeRequisicaoAndamento(Banco().Conexao().get(), 1);
  ASSERT_TRUE(lida.Lida());
  EXPECT_EQ(lida.xmlOriginal, "<NFe>ção</NFe>");
  EXPECT_EQ(lida.chaveNfe, "35261211222333000181550010000001231000001234");
  EXPECT_EQ(lida.tipoKind, "ENVIO");
  EXPECT_EQ(lida.kind, 0);
  EXPECT_EQ(lida.situacao, TSituacaoRequisicao::srRecebida);
  EXPECT_EQ(lida.codigoStatus.Texto(), "0");
  EXPECT_EQ(lida.descrStatus, "Requisição recebida para processamento");
  EXPECT_EQ(lida.ambiente, 1);
  // The request text is kept whole, line breaks included, exactly as LerRequisicao received it.
  EXPECT_EQ(instalacao.Valor("select MSG_ENTRADA from QZEV_REQANDAMENTO"), "0000;4.00;ENVIO\r\n1000;1\r\n");
  EXPECT_EQ(instalacao.Valor("select ID_ENVIO from QZEV_REQANDAMENTO"), "77");
  EXPECT_EQ(instalacao.Valor("select COPIA from QZEV_REQANDAMENTO"), "1");

  // A missing row: nothing read.
  const TRequisicaoAndamento ausente = LeRequisicaoAndamento(Banco().Conexao().get(), 99);
  // Kind -1 and an empty state tell a missing row from a real one, whose kind and state may both
  // be 0, as in the row above.
  EXPECT_FALSE(ausente.Lida());
  EXPECT_EQ(ausente.kind, -1);
  EXPECT_EQ(ausente.situacao, std::nullopt);
}

TEST_F(Base, SequenceIsHighestPlusOne) {
  EXPECT_EQ(Parser()->SequenciaRequisicao(), 1);
  for (int s : {1, 2, 7}) {
    instalacao.Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, SITUACAO) values (:S, 9)",
                       {{"S", TValor::Inteiro(s)}});
  }
  // Gaps are not filled: with 1, 2 and 7 taken the next number is 8, not 3. An empty table starts
  // at 1.
  EXPECT_EQ(Parser()->SequenciaRequisicao(), 8);
}

TEST_F(Base, CopiesAndStartingState) {
  struct Caso {
    const char* copia;
    const char* tipo;
    const char* esperadaCopia;
    const char* esperadaSituacao;
  };
  // A copy count that is empty or not a number becomes 1, and a number is kept. The starting state
  // depends on the kind alone: IMPRESSAO enters at 4, ENVIO at 0.
  const Caso casos[] = {{"", "ENVIO", "1", "0"},
                        {"dois", "ENVIO", "1", "0"},
                        {"2", "ENVIO", "2", "0"},
                        {"3", "IMPRESSAO", "3", "4"}};
  // FCopia is reachable from a derived class, which lets the test set the raw text without
  // composing a request that carries it.
  class TParserCopia : public TMensagem {
   public:
    void Copia(const std::string& c) { FCopia = c; }
  };
  for (const Caso& caso : casos) {
    TParserCopia p;
    p.SetBaseConfiguracao(Banco().Conexao());
    p.LerRequisicao("0000");
    p.Copia(caso.copia);
    ASSERT_NO_THROW(p.GravaRequisicao(1, caso.tipo));
    EXPECT_EQ(instalacao.Valor("select COPIA from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                               {{"S", TValor::Inteiro(p.Sequencia())}}),
              caso.esperadaCopia)
        << caso.copia;
    EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                               {{"S", TValor::Inteiro(p.Sequencia())}}),
              caso.esperadaSituacao);
  }
}

TEST_F(Base, TwoWritersNeverShareASequence) {
  // Two connections to one file, as the server and the monitor have.
  constexpr int kPorEscritor = 40;
  // Each writer opens its own connection, because a transaction belongs to a connection and
  // sharing one would not set the two against each other. The parser is new for each request, and
  // a number is recorded only when the row was written.
  auto escreve = [&](std::vector<std::int64_t>& obtidas) {
    auto conexao = ConexaoSQLite(instalacao.BancoConfiguracao(), "", "");
    conexao->Open();
    for (int i = 0; i < kPorEscritor; ++i) {
      TMensagem p;
      p.SetBaseConfiguracao(conexao);
      p.LerRequisicao("0000;4.00;CONSULTA");
      if (!InsercaoRecusada(p, i, "CONSULTA")) obtidas.push_back(p.Sequencia());
    }
  };
  std::vector<std::int64_t> a, b;
  std::thread outro([&] { escreve(b); });
  escreve(a);
  // Each vector is filled by one thread alone, and `b` is read only after this join, so neither
  // needs a lock.
  outro.join();
  // Three checks on 80 requests: the sizes add up to 80 only if no insert was refused, the set
  // holds 80 only if no number was given twice, and the table must hold the same 80 rows.
  EXPECT_EQ(a.size() + b.size(), 2u * kPorEscritor);
  std::set<std::int64_t> todas(a.begin(), a.end());
  todas.insert(b.begin(), b.end());
  EXPECT_EQ(todas.size(), 2u * kPorEscritor);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), std::to_string(2 * kPorEscritor));
}

TEST_F(Base, InsertFailureGives9020) {
  // The new table has only SEQUENCIA, so the next number can still be worked out, but the insert
  // names columns that do not exist and the database refuses it.
  instalacao.Executa("drop table QZEV_REQANDAMENTO");
  instalacao.Executa("create table QZEV_REQANDAMENTO (SEQUENCIA integer primary key)");
  auto p = Parser();
  p->LerRequisicao("0000");
  p->SetChaveNfe("CHAVE");
  const auto recusa = InsercaoRecusada(*p, 1, "ENVIO");
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->Codigo(), TCodigoPexo::cpGravacaoRequisicao);
  // A result of 0 from rfind with position 0 means the text starts with this prefix, the key in
  // brackets. What follows is left unchecked, and the log must carry the same beginning.
  EXPECT_EQ(std::string(recusa->what()).rfind("Erro ao gravar requisiçao: [CHAVE] - ", 0), 0u);
  EXPECT_NE(instalacao.LogDoDia().find("Erro ao gravar requisiçao: [CHAVE] - "), std::string::npos);
}

// A work row whose commit is refused is not written, and the connection is
// left as it was: the next request is written and committed, visible to
// every other reader. (Readers no longer hold up a commit, the file keeping
// a write-ahead log; a constraint checked at commit refuses it here.)
TEST_F(Base, ARefusedCommitLeavesNoTransactionOpen) {
  instalacao.Executa("create table PAI (ID integer primary key)");
  // Being deferred, the reference is not checked when the row goes in but at the commit. The
  // trigger below adds a child of parent -1, which does not exist, so the insert itself succeeds
  // and the commit fails.
  instalacao.Executa("create table FILHO (ID_PAI integer references PAI (ID) deferrable initially deferred)");
  instalacao.Executa(
      "create trigger RECUSA after insert on QZEV_REQANDAMENTO begin insert into FILHO values (-1); end");
  // SQLite keeps this setting per connection, so it is made on the one the parser writes through;
  // without enforcement the commit would pass.
  Banco().Conexao()->Executa("PRAGMA foreign_keys = ON");
  auto recusada = Parser();
  recusada->SetChaveNfe("RECUSADA");
  const auto recusa = InsercaoRecusada(*recusada, 1, "ENVIO");
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->Codigo(), TCodigoPexo::cpGravacaoRequisicao);
  instalacao.Executa("drop trigger RECUSA");

  auto seguinte = Parser();
  seguinte->SetChaveNfe("SEGUINTE");
  ASSERT_NO_THROW(seguinte->GravaRequisicao(2, "ENVIO"));
  // The list covers the whole table, so it shows both that the refused row is gone and that the
  // following one was committed.
  EXPECT_EQ(instalacao.Valor("select group_concat(CHAVE_NFE) from QZEV_REQANDAMENTO"), "SEGUINTE");
}

TEST_F(Base, UpdatesBindTheirValues) {
  instalacao.Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, SITUACAO, CODIGO_STATUS) values (5, 1, 0)");
  auto op = Operacao(5);
  // The quote and the statement after it must end up as plain text in DESCR_STATUS, which happens
  // only if the value is bound and not pasted into the SQL.
  const std::string perigoso = "x'; drop table qzevsaida; --";
  op->AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAguardandoRetorno,
                          .Codigo = TCodigoSefaz::csLoteRecebido,
                          .Descricao = perigoso,
                          .XmlRetorno = "<ret/>",
                          .Recibo = "3510000012345"});
  EXPECT_EQ(
      instalacao.Valor("select DESCR_STATUS || '|' || RECIBO_ENVIO || '|' || XML_RETORNO || '|' || SITUACAO"
                       " || '|' || CODIGO_STATUS from QZEV_REQANDAMENTO"),
      perigoso + "|3510000012345|<ret/>|2|103");
  // Read at 1, the row is at 2 now: the writes name it.
  op->AtualizaRequisicao({.Esperada = TSituacaoRequisicao::srAguardandoRetorno,
                          .Codigo = TCodigoPexo::cpEnvioSemResposta,
                          .Descricao = "lote em processamento"});
  op->AtualizaRequisicao({.Esperada = TSituacaoRequisicao::srAguardandoRetorno,
                          .XmlEnviado = "<assinado/>"});
  // A move may leave Esperada out, as it is judged from the state the row holds, here 2 to 4.
  // Writes without a move, like the two above, have to name the state.
  op->AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAutorizada});
  // An empty set of fields needs no state, throws nothing and leaves the row as it was, as the
  // check below shows.
  op->AtualizaRequisicao({});
  EXPECT_EQ(
      instalacao.Valor("select SITUACAO || '|' || CODIGO_STATUS || '|' || DESCR_STATUS || '|' || XML_ENVIADO"
                       " from QZEV_REQANDAMENTO"),
      "4|9013|lote em processamento|<assinado/>");
}

TEST_F(Base, ReturnLinesAlwaysNew) {
  auto op = Operacao();
  // The number goes only into the line's text. Two calls with the same empty key must give two
  // rows, neither replacing the other.
  for (int situacao : {8, 0})
    EXPECT_TRUE(op->GravaRetornoTxt("", "linha;" + std::to_string(situacao), 0, TCodigoSefaz::csAutorizada,
                                    "ok")
                    .sucesso);  // no refusal
  const std::vector<TLinhaSaida> linhas = instalacao.LinhasSaida();
  ASSERT_EQ(linhas.size(), 2u);
  for (const TLinhaSaida& linha : linhas) {
    EXPECT_EQ(linha.status, 0);
    EXPECT_EQ(linha.kind, 0);
    EXPECT_EQ(linha.empresa, "@@");  // no row read: the company key of empty parts
  }
  EXPECT_NE(instalacao.LogDoDia().find("Retorno ao ERP gravado com sucesso para a NF-e: [] - Req.: [linha;8] "
                                       "- Kind: [0] - Status: [100-ok]"),
            std::string::npos);
}

// One row per key of a company's invoice id: the id is the NF-e's cNF,
// which another NF-e of the company may share, and both are kept.
TEST_F(Base, DocumentsAreStoredOncePerKey) {
  instalacao.Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, EMITENTE, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, XML_ORIGINAL)"
      " values (1, '11222333000181', '1', '1', 'K1', '<x/>')");
  auto op = Operacao();
  ASSERT_TRUE(op->Contexto().requisicao.Lida());
  EXPECT_EQ(op->GravaRetornoXml("1234", "K1", "<nfeProc><serie>1</serie><nNF>000123</nNF></nfeProc>", "N").gravacao,
            TGravacaoDocumento::Gravado);
  // The same key is written over; another NF-e with the same id has its own row.
  const TDocumentoGravado mesma = op->GravaRetornoXml("1234", "K1", "<nfeProc><serie>2</serie><nNF>9</nNF>v2</nfeProc>", "N");
  // Writing K1 again replaces the XML but not the number and series taken at the first write: the
  // row read below holds v2 and still 123 and 1, not 9 and 2. The number is stored as an integer,
  // so 000123 reads as 123.
  EXPECT_EQ(mesma.gravacao, TGravacaoDocumento::Gravado);
  EXPECT_EQ(mesma.motivo, "");
  const TDocumentoGravado outra =
      op->GravaRetornoXml("1234", "OUTRA", "<nfeProc><serie>1</serie><nNF>124</nNF>v3</nfeProc>", "N");
  EXPECT_EQ(outra.gravacao, TGravacaoDocumento::Gravado);
  EXPECT_EQ(outra.motivo, "");
  EXPECT_TRUE(op->GravaRetornoXml("1234", "OUTRA", "<evento>da outra</evento>", "E").Gravado());
  const TResultado r = instalacao.Consulta(
      "select ID_EMPRESA, ID_NFCAPA, XML, qtd_impressa, CNPJ, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO, XML_EVENTO"
      " from qzevnotas order by CHAVE_NFE");
  ASSERT_EQ(r.linhas.size(), 2u);
  EXPECT_EQ(r.linhas[0][0].AsString(), "11222333000181@1@1");
  EXPECT_EQ(r.linhas[0][1].AsInteger(), 1234);
  EXPECT_NE(r.linhas[0][2].AsString().find("v2"), std::string::npos);
  EXPECT_EQ(r.linhas[0][3].AsInteger(), 1);
  EXPECT_EQ(r.linhas[0][4].AsString(), "11222333000181");
  EXPECT_EQ(r.linhas[0][5].AsString(), "K1");
  EXPECT_EQ(r.linhas[0][6].AsInteger(), 123);
  EXPECT_EQ(r.linhas[0][7].AsInteger(), 1);
  // The event was written for OUTRA, which shares the id 1234, so this row must not have received
  // it.
  EXPECT_TRUE(r.linhas[0][8].IsNull());
  EXPECT_EQ(r.linhas[1][1].AsInteger(), 1234);
  EXPECT_EQ(r.linhas[1][2].AsString(), "<nfeProc><serie>1</serie><nNF>124</nNF>v3</nfeProc>");
  EXPECT_EQ(r.linhas[1][5].AsString(), "OUTRA");
  EXPECT_EQ(r.linhas[1][6].AsInteger(), 124);
  EXPECT_EQ(r.linhas[1][8].AsString(), "<evento>da outra</evento>");

  // "E" and "C" fill columns of their own in the existing row. A second event replaces the first,
  // while the cancellation leaves the event in place.
  op->GravaRetornoXml("1234", "K1", "<evento>1</evento>", "E");
  op->GravaRetornoXml("1234", "K1", "<evento>2</evento>", "E");
  op->GravaRetornoXml("1234", "K1", "<canc/>", "C");
  // K1 exists, but under id 1234: id and key must both match. The call still reports success and
  // inserts nothing, as the count of 2 below confirms.
  EXPECT_TRUE(op->GravaRetornoXml("999", "K1", "<canc/>", "C").Gravado());  // no document row: nothing to do
  EXPECT_EQ(instalacao.Valor("select XML_EVENTO || XML_CANC from qzevnotas where CHAVE_NFE = 'K1'"),
            "<evento>2</evento><canc/>");
  EXPECT_EQ(instalacao.Valor("select XML_CANC is null from qzevnotas where CHAVE_NFE = 'OUTRA'"), "1");
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevnotas"), "2");

  // The DANFE goes to the document of the work row's key.
  const std::string pdf("%PDF-1.4\0binario", 16);
  op->GravaDanfe("1234", pdf);
  op->GravaDanfe("999", pdf);
  op->GravaDanfe("1234", "");  // no PDF: the stored one stays
  EXPECT_EQ(instalacao.Valor("select length(danfe_nfe) from qzevnotas where CHAVE_NFE = 'K1'"), "16");
  EXPECT_EQ(instalacao.Valor("select danfe_nfe is null from qzevnotas where CHAVE_NFE = 'OUTRA'"), "1");
}

TEST_F(Base, DfeRegisterEventAndCompanyEnvironment) {
  instalacao.Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values ('11222333000181', '1', "
      "'1', 'K')");
  instalacao.Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, EMITENTE, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, XML_ORIGINAL)"
      " values (1, '11222333000181', '1', '1', 'K', '<x/>')");
  auto op = Operacao();
  ASSERT_TRUE(op->Contexto().requisicao.Lida());
  EXPECT_EQ(op->Contexto().requisicao.ambiente, 0);  // the company has no QZEV_EMPRESAS row
  // The register row is found by the operation's company together with the key; the event's code
  // and its status, 135, are written to it.
  op->AtualizaEvento("K", "210210", TCodigoSefaz::csEventoVinculado);
  EXPECT_EQ(instalacao.Valor("select STATUS_EVENTO || '|' || ULTIMO_EVENTO from QZEV_DESTDFE"), "135|210210");
  // A status that is not a number is no code: it never reaches the register.
  EXPECT_TRUE(LeCodigoStatus("13x").Vazio());
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, "", "", 1);
  EXPECT_EQ(Parser()->Ambiente("11222333000181", "1", "1"), 1);
  // The environment belongs to the exact company, server and instance: instance 2 has no row and
  // gives 0.
  EXPECT_EQ(Parser()->Ambiente("11222333000181", "1", "2"), 0);
}

TEST_F(Base, PrinterFoundIgnoringCase) {
  // The provider is set outside the operation and outlives the fixture, which is why the test
  // takes its own away before it ends.
  DefineProvedorImpressoras([] { return std::vector<std::string>{"PDF", "HP_LaserJet_Sala"}; });
  auto op = Operacao();
  std::vector<std::string> lista;
  // The index counts from 0, so the second printer gives 1. The list is filled with the names as
  // the provider spells them, also when the printer is not found.
  EXPECT_EQ(op->IndexImpressora("hp_laserjet_sala", lista), 1);
  EXPECT_EQ(lista, (std::vector<std::string>{"PDF", "HP_LaserJet_Sala"}));
  EXPECT_EQ(op->IndexImpressora("Outra", lista), -1);
  DefineProvedorImpressoras(nullptr);
  // The operation already open sees the change: with no provider the list left from the earlier
  // calls is emptied and no name is found.
  EXPECT_EQ(op->IndexImpressora("PDF", lista), -1);
  EXPECT_TRUE(lista.empty());
}

TEST(SeparaLinhas, LineBreaksOfEveryKind) {
  // A CR followed by LF is one break, not two, and the break that ends the text adds no empty line
  // after "d". An empty line in the middle is kept, and an empty text has no lines at all.
  EXPECT_EQ(SeparaLinhas("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SeparaLinhas("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SeparaLinhas("").empty());
}

}  // namespace
