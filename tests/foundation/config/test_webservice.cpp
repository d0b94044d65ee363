// LeWebService on the embedded database: which endpoint set and columns a
// company, an environment and a kind of service lead to.

#include <gtest/gtest.h>

#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Runs LeWebService against a temporary SQLite configuration database and compares the TWebService
// it fills with the expected texts. The fixture builds four endpoint sets whose values spell out
// their own set number, environment and service, so a wrong row or column shows up in the compared
// string. Company rows lead to a state, and the state's WS_ columns lead to a set. The tests cover
// that path, the mapping of each service to its columns, and the outcomes for no match, a bad kind
// and a closed database.
const char* const kServicos[] = {"NFECONSULTACADASTRO", "RECEPCAOEVENTO",   "NFEDOWNLOADNF",
                                 "NFECONSULTADEST",     "NFEINUTILIZACAO",  "NFECONSULTAPROTOCOLO",
                                 "NFESTATUSSERVICO",    "NFEAUTORIZACAO",   "NFERETAUTORIZACAO",
                                 "NFEDISTRIBUICAODFE"};

// Endpoint set `codigo` whose every URL reads "<codigo>-<PRO|HOM>-<service>"
// and every version "<codigo>v<PRO|HOM>-<service>".
std::string InsereConjunto(int codigo, int tipoAutorizador) {
  // The three fixed columns come first; the loop then adds ten services times two environments
  // times an address and a version, so one insert names 43 columns.
  std::string colunas = "COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR";
  std::string valores = std::to_string(codigo) + ", 'Conjunto " + std::to_string(codigo) + "', " +
                        std::to_string(tipoAutorizador);
  for (const char* amb : {"PRO", "HOM"})
    for (const char* servico : kServicos) {
      // Names and values grow in the same pass because the insert pairs them by position. For set
      // 2, HOM and NFEAUTORIZACAO, this adds HOM_NFEAUTORIZACAO with '2-HOM-NFEAUTORIZACAO' and
      // HOM_NFEAUTORIZACAO_VER with '2vHOM-NFEAUTORIZACAO'.
      colunas += std::string(", ") + amb + "_" + servico + ", " + amb + "_" + servico + "_VER";
      valores += ", '" + std::to_string(codigo) + "-" + amb + "-" + servico + "', '" + std::to_string(codigo) + "v" +
                 amb + "-" + servico + "'";
    }
  return "insert into QZEV_WEBSERVICE (" + colunas + ") values (" + valores + ");";
}

// Gives each test its own folder, database and data module. Members are destroyed in reverse
// order, so dm_ goes before the folder that holds its database file.
class LeWebServiceTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration object is shared beyond the fixture, so a new one replaces whatever an
    // earlier test left in it, such as a closed connection.
    ConfiguracaoNFe = std::make_unique<TConfigNFe>();
    const std::string arquivo = programa_ / "config.db";
    CriaBaseConfiguracao(arquivo);
    // The authoriser types 0, 2, 6 and 1 differ from the set codes 1 to 4, so a test can tell one
    // from the other. State 33 points at set 9, which is not inserted. Servers '1' and '01' share
    // a CNPJ but lie in different states, which shows that the server is matched as text and not
    // as a number.
    ExecutaScriptSqlite(
        arquivo, InsereConjunto(1, 0) + InsereConjunto(2, 2) + InsereConjunto(3, 6) + InsereConjunto(4, 1) +
                     "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO_VER = null where COD_WEBSERVICE = 2;"
                     // São Paulo: a set per kind but EPEC; Paraná: authorisation only.
                     "update QZEV_ESTADOS set WS_AUTORIZACAO = 1, WS_EVENTOS = 2, WS_SVC = 3, WS_EVENTO_UF = 4"
                     " where COD_UF = 35;"
                     "update QZEV_ESTADOS set WS_AUTORIZACAO = 1 where COD_UF = 41;"
                     "update QZEV_ESTADOS set WS_AUTORIZACAO = 9 where COD_UF = 33;"
                     "insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, COD_UF) values"
                     " ('1', 'A', '11111111000191', 35), ('01', 'A', '11111111000191', 41),"
                     " ('1', 'A', '12''345', 35), ('1', 'A', '33333333000191', 33),"
                     " ('1', 'A', '44444444000191', null);");
    TBanco& banco = ConfiguracaoNFe->BancoSrv();
    banco.SetTipo(tbSQLite);
    banco.SetDataBase(arquivo);
    // A fatal failure here leaves SetUp and the test body is skipped, so dm_ is not handed a
    // connection that failed to open.
    ASSERT_TRUE(Sucesso(banco.Abrir()));
    dm_.ConfiguraConexao(banco.Conexao());
  }

  PastaProgramaTemporaria programa_;
  TdmTezmoNFeConfiguracao dm_;
};

TEST_F(LeWebServiceTeste, EnvironmentKindAndCompanyChooseTheEndpoints) {
  struct Caso {
    // The kind is kept as a plain int and cast at the call: 0 reads WS_AUTORIZACAO, 1 WS_EVENTOS,
    // 2 the EPEC column, 3 WS_SVC and 4 WS_EVENTO_UF.
    int ambiente, tipo;
    std::string cnpj, server;
    bool achou = true;
    std::string autorizacao, autorizacaoVersao, evento, eventoVersao;
    int tipoWebService = 0, codigoUf = 0;
  };
  const std::string sp = "11111111000191";
  // Environment 1 selects the PRO columns; 2, 0 and 7 all end at HOM. Traced for {1, 3, sp, "1"}:
  // the company is in state 35, whose WS_SVC is 3, so set 3 answers with "3-PRO-NFEAUTORIZACAO"
  // and type 6.
  const Caso casos[] = {
      {1, 0, sp, "1", true, "1-PRO-NFEAUTORIZACAO", "1vPRO-NFEAUTORIZACAO", "1-PRO-RECEPCAOEVENTO",
       "1vPRO-RECEPCAOEVENTO", 0, 35},
      {2, 0, sp, "1", true, "1-HOM-NFEAUTORIZACAO", "1vHOM-NFEAUTORIZACAO", "1-HOM-RECEPCAOEVENTO",
       "1vHOM-RECEPCAOEVENTO", 0, 35},
      {0, 0, sp, "1", true, "1-HOM-NFEAUTORIZACAO", "1vHOM-NFEAUTORIZACAO", "1-HOM-RECEPCAOEVENTO",
       "1vHOM-RECEPCAOEVENTO", 0, 35},
      {7, 0, sp, "1", true, "1-HOM-NFEAUTORIZACAO", "1vHOM-NFEAUTORIZACAO", "1-HOM-RECEPCAOEVENTO",
       "1vHOM-RECEPCAOEVENTO", 0, 35},
      {1, 1, sp, "1", true, "2-PRO-NFEAUTORIZACAO", "2vPRO-NFEAUTORIZACAO", "2-PRO-RECEPCAOEVENTO",
       "2vPRO-RECEPCAOEVENTO", 2, 35},
      // A null version gives an empty text; its URL is still filled.
      {2, 1, sp, "1", true, "2-HOM-NFEAUTORIZACAO", "2vHOM-NFEAUTORIZACAO", "2-HOM-RECEPCAOEVENTO", "", 2, 35},
      {1, 2, sp, "1", false, "", "", "", "", 0, 0},  // São Paulo names no EPEC set
      {1, 3, sp, "1", true, "3-PRO-NFEAUTORIZACAO", "3vPRO-NFEAUTORIZACAO", "3-PRO-RECEPCAOEVENTO",
       "3vPRO-RECEPCAOEVENTO", 6, 35},
      {2, 4, sp, "1", true, "4-HOM-NFEAUTORIZACAO", "4vHOM-NFEAUTORIZACAO", "4-HOM-RECEPCAOEVENTO",
       "4vHOM-RECEPCAOEVENTO", 1, 35},
      // Server "01" is another company (Paraná), with authorisation only.
      {1, 0, sp, "01", true, "1-PRO-NFEAUTORIZACAO", "1vPRO-NFEAUTORIZACAO", "1-PRO-RECEPCAOEVENTO",
       "1vPRO-RECEPCAOEVENTO", 0, 41},
      {1, 1, sp, "01", false, "", "", "", "", 0, 0},
      {1, 0, sp, "2", false, "", "", "", "", 0, 0},                    // no such company
      {1, 0, "33333333000191", "1", false, "", "", "", "", 0, 0},      // the state's set does not exist
      {1, 0, "44444444000191", "1", false, "", "", "", "", 0, 0},      // the company has no state
      {1, 0, "12'345", "1", true, "1-PRO-NFEAUTORIZACAO", "1vPRO-NFEAUTORIZACAO", "1-PRO-RECEPCAOEVENTO",
       "1vPRO-RECEPCAOEVENTO", 0, 35},           // a quote is a character like any other
      {1, 0, "x' or '1'='1", "1", false, "", "", "", "", 0, 0},
      {1, 0, sp + "' --", "1", false, "", "", "", "", 0, 0},
  };
  for (const auto& caso : casos) {
    // Labels a failure with its row, for example "1/3/11111111000191@1", since the rows share the
    // same assertions.
    SCOPED_TRACE(std::to_string(caso.ambiente) + "/" + std::to_string(caso.tipo) + "/" + caso.cnpj + "@" + caso.server);
    TWebService ws;
    // These markers match no expected result. A successful read must replace them, even with an
    // empty text for the null version, and a read that finds nothing must leave them alone.
    ws.SetEndereco(TColunaWeb::NfeAutorizacao, "anterior");
    ws.SetVersao(TColunaWeb::RecepcaoEvento, "anterior");
    ws.SetCodigoUf(99);
    ws.SetTipoWebService(9);
    EXPECT_EQ(
        dm_.LeWebService(caso.ambiente, static_cast<TConjuntoServicos>(caso.tipo), caso.cnpj, caso.server, "A", ws),
        caso.achou);
    // Checked for both outcomes, because dm_ and its query serve the next row too.
    EXPECT_FALSE(dm_.qryAuxiliar.Active());
    if (!caso.achou) {
      EXPECT_EQ(ws.Endereco(TColunaWeb::NfeAutorizacao), "anterior");
      EXPECT_EQ(ws.Versao(TColunaWeb::RecepcaoEvento), "anterior");
      EXPECT_EQ(ws.CodigoUf(), 99);
      EXPECT_EQ(ws.TipoWebService(), 9);
      continue;
    }
    EXPECT_EQ(ws.Endereco(TColunaWeb::NfeAutorizacao), caso.autorizacao);
    EXPECT_EQ(ws.Versao(TColunaWeb::NfeAutorizacao), caso.autorizacaoVersao);
    EXPECT_EQ(ws.Endereco(TColunaWeb::RecepcaoEvento), caso.evento);
    EXPECT_EQ(ws.Versao(TColunaWeb::RecepcaoEvento), caso.eventoVersao);
    EXPECT_EQ(ws.TipoWebService(), caso.tipoWebService);
    EXPECT_EQ(ws.CodigoUf(), caso.codigoUf);
  }
}

TEST_F(LeWebServiceTeste, EveryPropertyReadsItsOwnColumn) {
  TWebService ws;
  ASSERT_TRUE(dm_.LeWebService(1, TConjuntoServicos::Autorizacao, "11111111000191", "1", "A", ws));
  // The order must follow kServicos, as the loop below pairs the two arrays by index.
  const std::pair<std::string, std::string> lidos[] = {
      {ws.Endereco(TColunaWeb::NfeConsultaCadastro), ws.Versao(TColunaWeb::NfeConsultaCadastro)},
      {ws.Endereco(TColunaWeb::RecepcaoEvento), ws.Versao(TColunaWeb::RecepcaoEvento)},
      {ws.Endereco(TColunaWeb::NfeDownloadNF), ws.Versao(TColunaWeb::NfeDownloadNF)},
      {ws.Endereco(TColunaWeb::NfeConsultaDest), ws.Versao(TColunaWeb::NfeConsultaDest)},
      {ws.Endereco(TColunaWeb::NfeInutilizacao), ws.Versao(TColunaWeb::NfeInutilizacao)},
      {ws.Endereco(TColunaWeb::NfeConsultaProtocolo), ws.Versao(TColunaWeb::NfeConsultaProtocolo)},
      {ws.Endereco(TColunaWeb::NfeStatusServico), ws.Versao(TColunaWeb::NfeStatusServico)},
      {ws.Endereco(TColunaWeb::NfeAutorizacao), ws.Versao(TColunaWeb::NfeAutorizacao)},
      {ws.Endereco(TColunaWeb::NfeRetAutorizacao), ws.Versao(TColunaWeb::NfeRetAutorizacao)},
      {ws.Endereco(TColunaWeb::NfeDistribuicaoDFe), ws.Versao(TColunaWeb::NfeDistribuicaoDFe)},
  };
  // The bound comes from kServicos, so a service added there needs an entry in lidos as well, or
  // the loop reads past its end. At i = 1 the pair must be "1-PRO-RECEPCAOEVENTO" and
  // "1vPRO-RECEPCAOEVENTO".
  for (std::size_t i = 0; i < std::size(kServicos); ++i) {
    EXPECT_EQ(lidos[i].first, std::string("1-PRO-") + kServicos[i]);
    EXPECT_EQ(lidos[i].second, std::string("1vPRO-") + kServicos[i]);
  }
}

TEST_F(LeWebServiceTeste, AKindOutOfRangeIsAnErrorBeforeAnySql) {
  // The values just outside the valid kinds 0 to 4.
  for (int tipo : {-1, 5}) {
    TWebService ws;
    ws.SetCodigoUf(7);
    EXPECT_THROW(dm_.LeWebService(1, static_cast<TConjuntoServicos>(tipo), "11111111000191", "1", "A", ws),
                 std::invalid_argument);
    EXPECT_EQ(ws.CodigoUf(), 7);
    // The query starts without text in a new fixture, so a count of zero shows that the kind was
    // rejected before a statement was prepared.
    EXPECT_EQ(dm_.qryAuxiliar.SQL().Count(), 0);
    EXPECT_FALSE(dm_.qryAuxiliar.Active());
  }
}

TEST_F(LeWebServiceTeste, ADatabaseErrorReachesTheCallerAndClosesTheScratchQuery) {
  // SetUp has already given this connection to dm_, so closing it now makes the read itself fail.
  ConfiguracaoNFe->BancoSrv().Fechar();
  TWebService ws;
  // A database failure has to arrive as an exception; a false return already means that no set was
  // found.
  EXPECT_THROW(dm_.LeWebService(1, TConjuntoServicos::Autorizacao, "11111111000191", "1", "A", ws), EErroBanco);
  EXPECT_FALSE(dm_.qryAuxiliar.Active());
  EXPECT_EQ(ws.Endereco(TColunaWeb::NfeAutorizacao), "");
}

}  // namespace
