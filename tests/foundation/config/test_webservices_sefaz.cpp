// The shipped web-service sets: written by the start-up's schema check into
// a database whose QZEV_WEBSERVICE is empty, never over what an installation
// holds. (tests/config checks the data itself against SEFAZ's published
// addresses.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uWebServicesSefaz.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uScriptSql.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

class WebServicesSefaz : public ::testing::Test {
 protected:
  void SetUp() override {
    banco_ = pasta / "config.db";
    CriaBancoSQLite(banco_, ScriptSchemaBase(tbSQLite));
    config.BancoSrv().SetTipo(tbSQLite);
    config.BancoSrv().SetDataBase(banco_);
    ASSERT_TRUE(Sucesso(config.BancoSrv().Abrir()));
  }

  std::vector<std::string> Verifica() {
    std::vector<std::string> linhas;
    EXPECT_TRUE(VerificaVersaoBanco(config, [&](const std::string& l) { linhas.push_back(l); }));
    return linhas;
  }
  std::string Valor(const std::string& sql) {
    const TResultado r = config.BancoSrv().Conexao()->Consulta(sql);
    return r.linhas.empty() ? "" : r.linhas.front().front().AsString();
  }
  void Sql(const std::string& sql) { ExecutaScriptSqlite(banco_, sql); }
  std::string Estado(int codigoUf) {
    return Valor("select WS_AUTORIZACAO || '/' || WS_EVENTO_UF || '/' || WS_SVC || '/' || WS_EVENTOS || '/' ||"
                 " WS_EPEC from QZEV_ESTADOS where COD_UF = " + std::to_string(codigoUf));
  }

  PastaProgramaTemporaria pasta;
  TConfigNFe config;
  std::string banco_;
};

const char* const kInstalados = "Webservices da SEFAZ instalados: 15 conjuntos, com os webservices de 27 estados";

}  // namespace

TEST_F(WebServicesSefaz, ANewDatabaseGetsTheSetsOnceAndEveryStateItsAuthoriser) {
  const std::vector<std::string> linhas = Verifica();
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back(), kInstalados);
  EXPECT_EQ(Valor("select count(*) from QZEV_WEBSERVICE"), "15");
  EXPECT_EQ(Valor("select count(*) from QZEV_ESTADOS where WS_AUTORIZACAO in (select COD_WEBSERVICE from"
                  " QZEV_WEBSERVICE) and WS_SVC in (select COD_WEBSERVICE from QZEV_WEBSERVICE)"),
            "27");
  EXPECT_EQ(Estado(35), "35/35/94/91/91");  // SP: its own SEFAZ, SVC-AN
  EXPECT_EQ(Estado(21), "93/93/95/91/91");  // MA: SVAN, SVC-RS
  EXPECT_EQ(Valor("select DES_WEBSERVICE || '/' || TIPO_AUTORIZADOR from QZEV_WEBSERVICE where COD_WEBSERVICE = 91"),
            "AN - Ambiente Nacional/2");

  // The next start finds the sets and writes nothing.
  Sql("update QZEV_WEBSERVICE set HOM_NFEAUTORIZACAO = 'https://127.0.0.1:1/aut' where COD_WEBSERVICE = 35;");
  EXPECT_EQ(Verifica(), (std::vector<std::string>{"Verificando versão do Banco...", "Versão atual do Banco: 3.30"}));
  EXPECT_EQ(Valor("select count(*) from QZEV_WEBSERVICE"), "15");
  EXPECT_EQ(Valor("select HOM_NFEAUTORIZACAO from QZEV_WEBSERVICE where COD_WEBSERVICE = 35"),
            "https://127.0.0.1:1/aut");
}

TEST_F(WebServicesSefaz, AnUpToDateSchemaWithoutSetsGetsThemTooAndAStateAlreadyChosenIsKept) {
  ASSERT_TRUE(Sucesso(config.AtualizaVersao(2.0)));
  Sql("update QZEV_ESTADOS set WS_SVC = 7 where COD_UF = 43;");
  EXPECT_EQ(Verifica(), (std::vector<std::string>{
                            "Verificando versão do Banco...", "Versão atual do Banco: 3.30",
                            "Webservices da SEFAZ instalados: 15 conjuntos, com os webservices de 26 estados"}));
  EXPECT_EQ(Valor("select coalesce(WS_AUTORIZACAO, '-') || '/' || WS_SVC from QZEV_ESTADOS where COD_UF = 43"),
            "-/7");
  EXPECT_EQ(Estado(42), "92/92/94/91/91");  // SC: SVRS
}

TEST_F(WebServicesSefaz, AnInstallationWithSetsOfItsOwnIsLeftAsItIs) {
  Sql("insert into QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, HOM_NFEAUTORIZACAO)"
      " values (1, 'Minha SEFAZ', 0, 'https://sefaz.exemplo/aut');"
      "update QZEV_ESTADOS set WS_AUTORIZACAO = 1 where COD_UF = 35;");
  const std::vector<std::string> linhas = Verifica();
  EXPECT_EQ(linhas.back(), "Atualização realizada com sucesso!");
  EXPECT_EQ(Valor("select count(*) || '/' || max(DES_WEBSERVICE) from QZEV_WEBSERVICE"), "1/Minha SEFAZ");
  EXPECT_EQ(Valor("select count(*) from QZEV_ESTADOS where WS_AUTORIZACAO is not null or WS_SVC is not null"), "1");
}

// Sets an earlier installation wrote hold the event layout's 1.00 beside
// the 4.00 event service's address, which picks the older road: the start-up
// gives them the 4.00 of that service, once, and leaves what an operator
// chose (another address, another version) as it is.
TEST_F(WebServicesSefaz, AnEventVersionLeftAtTheEventLayoutIsMendedAndAnOperatorsChoiceKept) {
  Verifica();
  Sql("update QZEV_WEBSERVICE set PRO_RECEPCAOEVENTO_VER = '1.00' where PRO_RECEPCAOEVENTO is not null;"
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO_VER = '1.00' where HOM_RECEPCAOEVENTO is not null;"
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = 'https://sefaz.exemplo/ws/RecepcaoEvento'"
      " where COD_WEBSERVICE = 35;"
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO_VER = '3.10' where COD_WEBSERVICE = 31;");
  ASSERT_EQ(Valor("select count(*) from QZEV_WEBSERVICE where PRO_RECEPCAOEVENTO_VER = '1.00'"), "15");

  EXPECT_EQ(Verifica(), (std::vector<std::string>{"Verificando versão do Banco...", "Versão atual do Banco: 3.30",
                                                   "Versão do webservice de eventos corrigida de 1.00 para 4.00"
                                                   " (NFeRecepcaoEvento4): 28 ambiente(s) de conjuntos de"
                                                   " webservices"}));
  EXPECT_EQ(Valor("select count(*) from QZEV_WEBSERVICE where PRO_RECEPCAOEVENTO_VER = '4.00'"), "15");
  EXPECT_EQ(Valor("select HOM_RECEPCAOEVENTO_VER from QZEV_WEBSERVICE where COD_WEBSERVICE = 35"), "1.00");
  EXPECT_EQ(Valor("select HOM_RECEPCAOEVENTO_VER from QZEV_WEBSERVICE where COD_WEBSERVICE = 31"), "3.10");
  EXPECT_EQ(Valor("select HOM_RECEPCAOEVENTO_VER from QZEV_WEBSERVICE where COD_WEBSERVICE = 91"), "4.00");
  // The other services' versions are not touched.
  EXPECT_EQ(Valor("select PRO_NFEDISTRIBUICAODFE_VER from QZEV_WEBSERVICE where COD_WEBSERVICE = 91"), "1.01");

  EXPECT_EQ(Verifica(), (std::vector<std::string>{"Verificando versão do Banco...", "Versão atual do Banco: 3.30"}));
}

TEST_F(WebServicesSefaz, AFailureWritesNothingAndIsReported) {
  // A state column the script writes is gone: the sets written before it
  // go with the transaction.
  ASSERT_TRUE(Sucesso(config.AtualizaVersao(2.0)));
  Sql("alter table QZEV_ESTADOS drop column WS_EPEC;");
  std::vector<std::string> linhas;
  const bool ok = VerificaVersaoBanco(config, [&](const std::string& l) { linhas.push_back(l); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(linhas.back().rfind("Erro ao instalar os webservices da SEFAZ: [", 0), 0u) << linhas.back();
  EXPECT_EQ(Valor("select count(*) from QZEV_WEBSERVICE"), "0");
}

// The script is plain SQL: an ODBC kind takes it as it is (Debian's SQLite
// ODBC driver under the Informix driver name).
TEST_F(WebServicesSefaz, AnOdbcKindInstallsTheSameSets) {
  if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
  RegistraDriversOdbc(pasta, {"TezmoNFe Informix"});
  config.BancoSrv().Fechar();
  config.BancoSrv().SetTipo(tbInformix);
  ASSERT_TRUE(Sucesso(config.BancoSrv().Abrir()));
  const TWebServicesInstalados instalados = InstalaWebServicesSefaz(*config.BancoSrv().Conexao());
  EXPECT_EQ(instalados.conjuntos, 15);
  EXPECT_EQ(instalados.estados, 27);
  EXPECT_EQ(Estado(35), "35/35/94/91/91");
}
