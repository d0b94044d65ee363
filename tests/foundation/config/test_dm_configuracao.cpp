// The configuration data module on the embedded database: how it is put on
// a connection and how each change made through its data sets is saved.

#include <gtest/gtest.h>

#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/dados/uTipoBanco.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// On the embedded kind and on the Informix kind through unixODBC (with the
// SQLite ODBC driver standing in for Informix's).
class DmConfiguracao : public ::testing::TestWithParam<TTipoBanco> {
 protected:
  // The order matters: the file and its rows exist before Abrir, and ConfiguraConexao comes last
  // because it needs the open connection and takes the kind from the global ConfiguracaoNFe. dm_
  // is built with the fixture, before this runs, so its constructor cannot count on the global
  // being set.
  void SetUp() override {
    ConfiguracaoNFe = std::make_unique<TConfigNFe>();
    arquivo_ = programa_ / "config.db";
    CriaBaseConfiguracao(arquivo_);
    // The companies are read in order of ID_SERVER and ID_INSTANCIA, so Alfa is the first row;
    // tests below edit or delete it without a Locate.
    ExecutaScriptSqlite(arquivo_,
                        "insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF)"
                        " values ('1', 'A', '11111111000191', 'Alfa', 35), ('1', 'B', '22222222000191', 'Beta', 41);");
    TBanco& banco = ConfiguracaoNFe->BancoSrv();
    banco.SetTipo(GetParam());
    if (GetParam() == tbInformix) {
      // A fatal failure in SetUp keeps the test body from running, so no test works on a module
      // without a connection.
      ASSERT_FALSE(DriverSqliteOdbc().empty()) << "libsqliteodbc is not installed";
      RegistraDriversOdbc();
      banco.SetHost("ifx_servidor");
      banco.SetUsuario("informix");
      banco.SetSenha("senha");
    }
    // Both kinds use the same SQLite file, which is why NoBanco can check either of them.
    banco.SetDataBase(arquivo_);
    ASSERT_TRUE(Sucesso(banco.Abrir()));
    dm_.ConfiguraConexao(banco.Conexao());
  }

  // What another session reads: the rows of `sql`, fields joined by "|",
  // rows by ";".
  std::string NoBanco(const std::string& sql) {
    // Opens its own SQLite connection whatever the tested kind, so it sees only what was really
    // saved, not rows held in a data set. One row with one field reads "12;", a null field reads
    // as empty text, and no rows give "".
    auto outra = ConexaoSQLite(arquivo_, "", "");
    outra->Open();
    const TResultado r = outra->Consulta(sql);
    std::string texto;
    for (const auto& linha : r.linhas) {
      for (std::size_t i = 0; i < linha.size(); ++i) texto += (i ? "|" : "") + linha[i].AsString();
      texto += ";";
    }
    return texto;
  }

  // Members are destroyed in reverse order, so dm_ goes before the temporary folder that holds its
  // database.
  PastaProgramaTemporaria programa_;
  std::string arquivo_;
  TdmTezmoNFeConfiguracao dm_;
};

TEST(DmConfiguracaoConexao, MovesEveryDataSetAndAdaptsTheTextsToTheConfigurationKind) {
  PastaProgramaTemporaria programa;
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  TdmTezmoNFeConfiguracao dm;
  EXPECT_THROW(dm.qryEmpresas.Open(), EErroBanco);  // no connection given yet

  ConfiguracaoNFe->BancoSrv().SetTipo(tbInformix);
  // Never opened: the test compares only pointers and texts, so no Informix server or driver is
  // needed.
  auto primeira = std::make_shared<TConexao>();
  dm.ConfiguraConexao(primeira);
  const TQuery* queries[] = {&dm.qryParametroEmpresa, &dm.qryWebServices, &dm.qryWebserviceUF, &dm.qryEmpresas,
                             &dm.qryAuxiliar};
  for (const TQuery* q : queries) {
    EXPECT_EQ(q->Connection(), primeira);
    EXPECT_FALSE(q->Active());
  }
  EXPECT_EQ(dm.cmdAuxiliar.Connection(), primeira);
  EXPECT_EQ(dm.qryParametroEmpresa.SQL().Text(), "select * from QZEV_PARAMETROS where COD_PARAMETRO = 0");
  EXPECT_EQ(dm.qryWebServices.SQL().Text(), "select * from QZEV_WEBSERVICE order by COD_WEBSERVICE");
  EXPECT_EQ(dm.qryWebserviceUF.SQL().Text(), "select * from QZEV_ESTADOS order by COD_UF");
  EXPECT_EQ(dm.qryEmpresas.SQL().Text(), "select * from QZEV_EMPRESAS order by ID_SERVER, ID_INSTANCIA, DES_EMPRESA");
  // The auxiliary query and command have no text of their own, and the move must not give them
  // one.
  EXPECT_EQ(dm.qryAuxiliar.SQL().Count(), 0);
  EXPECT_EQ(dm.cmdAuxiliar.CommandText().Count(), 0);

  // A second call moves everything and leaves the texts as they were; a
  // "coalesce(" would read "nvl(" on Informix.
  dm.qryWebServices.SQL().SetText("select coalesce(COD_WEBSERVICE, 0) from QZEV_WEBSERVICE");
  // A separate object, so that comparing pointers tells a moved query from one left on the first
  // connection.
  auto segunda = std::make_shared<TConexao>();
  dm.ConfiguraConexao(segunda);
  for (const TQuery* q : queries) EXPECT_EQ(q->Connection(), segunda);
  EXPECT_EQ(dm.cmdAuxiliar.Connection(), segunda);
  EXPECT_EQ(dm.qryParametroEmpresa.SQL().Text(), "select * from QZEV_PARAMETROS where COD_PARAMETRO = 0");
  EXPECT_EQ(dm.qryWebServices.SQL().Text(), "select nvl(COD_WEBSERVICE, 0) from QZEV_WEBSERVICE");
  ConfiguracaoNFe.reset();
}

TEST_P(DmConfiguracao, APostedParameterRowIsSavedAtOnceAndARefusedOneReturnsToEdit) {
  TQuery& q = dm_.qryParametroEmpresa;
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  q.Edit();
  q.FieldByName("VAL_INTERVALO_VERIFICACAO").SetAsInteger(12);
  q.Post();
  EXPECT_EQ(q.State(), dsBrowse);
  // No change is left waiting; the read through another session below shows that it went to the
  // database and was not just dropped.
  EXPECT_EQ(q.ChangeCount(), 0);
  EXPECT_EQ(NoBanco("select VAL_INTERVALO_VERIFICACAO from QZEV_PARAMETROS"), "12;");

  ExecutaScriptSqlite(arquivo_,
                      "create trigger limite before update on QZEV_PARAMETROS"
                      " when new.VAL_INTERVALO_VERIFICACAO > 20 begin select raise(abort, 'intervalo fora da faixa'); end;");
  q.Edit();
  q.FieldByName("VAL_INTERVALO_VERIFICACAO").SetAsInteger(30);
  // A refused Post does not throw. The caller learns of it from State, back at dsEdit, and from
  // UltimoErroAtualizacao; the typed 30 stays in the field while the table keeps 12.
  q.Post();
  EXPECT_EQ(q.State(), dsEdit);
  EXPECT_EQ(q.FieldByName("VAL_INTERVALO_VERIFICACAO").AsInteger(), 30);
  EXPECT_NE(q.UltimoErroAtualizacao().find("intervalo fora da faixa"), std::string::npos);
  EXPECT_EQ(NoBanco("select VAL_INTERVALO_VERIFICACAO from QZEV_PARAMETROS"), "12;");

  // The refused change is sent again with the next post.
  ExecutaScriptSqlite(arquivo_, "drop trigger limite;");
  // No new Edit is needed, since the refusal left the row in dsEdit with 30 still in it.
  q.Post();
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(NoBanco("select VAL_INTERVALO_VERIFICACAO from QZEV_PARAMETROS"), "30;");
}

TEST_P(DmConfiguracao, AStateDeletedOnTheCachedQueryIsSavedAtOnceOrShowsAgain) {
  TQuery& q = dm_.qryWebserviceUF;
  q.Open();
  // The base script inserts one row for each of the 27 states.
  ASSERT_EQ(q.RecordCount(), 27);
  ASSERT_TRUE(q.Locate("COD_UF", "11"));
  q.Delete();
  EXPECT_EQ(q.ChangeCount(), 0);
  EXPECT_EQ(NoBanco("select count(*) from QZEV_ESTADOS where COD_UF = 11"), "0;");

  ExecutaScriptSqlite(arquivo_,
                      "create trigger guarda before delete on QZEV_ESTADOS"
                      " begin select raise(abort, 'estado em uso'); end;");
  // The trigger has no condition, so it refuses any state; 35 is simply one that is still there
  // after 11 was deleted.
  ASSERT_TRUE(q.Locate("COD_UF", "35"));
  q.Delete();
  EXPECT_EQ(q.ChangeCount(), 0);
  // 27 less the one deleted above. With ChangeCount at 0, the refused delete is dropped rather
  // than kept to be tried again, unlike a refused Post.
  EXPECT_EQ(q.RecordCount(), 26);
  EXPECT_TRUE(q.Locate("COD_UF", "35"));
  EXPECT_EQ(q.FieldByName("DES_UF").AsString(), "São Paulo");
}

TEST_P(DmConfiguracao, CompaniesAreSavedByTheKeyTheyWereFetchedWith) {
  TClientDataSet& cds = dm_.cdsEmpresas;
  cds.Open();
  // The rows now live in the client data set, and the query behind it must not stay open.
  EXPECT_FALSE(dm_.qryEmpresas.Active());
  ASSERT_EQ(cds.RecordCount(), 2);
  for (const char* chave : {"ID_SERVER", "ID_INSTANCIA", "CNPJ"})
    EXPECT_EQ(cds.FieldByName(chave).ProviderFlags(), pfInUpdate | pfInWhere | pfInKey) << chave;
  EXPECT_FALSE(cds.FieldByName("DES_EMPRESA").ProviderFlags() & pfInKey);

  // The key columns themselves change: the row is found by the old values.
  cds.Edit();
  // The update has to look for ID_SERVER '1', the value fetched; searching for the new '01' would
  // match no row and save nothing.
  cds.FieldByName("ID_SERVER").SetAsString("01");
  cds.FieldByName("DES_EMPRESA").SetAsString("Alfa Ltda");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 0);
  cds.Append();
  cds.FieldByName("ID_SERVER").SetAsString("2");
  cds.FieldByName("ID_INSTANCIA").SetAsString("A");
  cds.FieldByName("CNPJ").SetAsString("33333333000191");
  // The length is given because a plain literal would end at the zero byte and keep two bytes. The
  // 4 from length(LOGO) below shows that all of them reached the table.
  cds.FieldByName("LOGO").SetAsBytes(std::string("BM\0\x01", 4));
  cds.Post();
  // Alfa was given no LOGO and the new company no DES_EMPRESA, so those nulls show as empty
  // fields: "Alfa Ltda|;" and "||4;".
  EXPECT_EQ(NoBanco("select ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, length(LOGO) from QZEV_EMPRESAS"
                    " order by CNPJ"),
            "01|A|11111111000191|Alfa Ltda|;1|B|22222222000191|Beta|;2|A|33333333000191||4;");
}

TEST_P(DmConfiguracao, ARefusedCompanyStaysInEditAndCancelDropsEveryUnsavedChange) {
  TClientDataSet& cds = dm_.cdsEmpresas;
  cds.Open();
  cds.Edit();  // a second company with the key of the first
  // Both rows have ID_SERVER '1', so these two fields are enough to turn 1/A/11111111000191 into
  // Beta's key.
  cds.FieldByName("ID_INSTANCIA").SetAsString("B");
  cds.FieldByName("CNPJ").SetAsString("22222222000191");
  cds.Post();
  EXPECT_EQ(cds.State(), dsEdit);
  EXPECT_EQ(cds.FieldByName("CNPJ").AsString(), "22222222000191");
  // The refused change still waits and would go out with the next Post; this is the state that
  // Cancel has to clear.
  EXPECT_EQ(cds.ChangeCount(), 1);

  cds.Cancel();
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Goes to the first row explicitly, so the check does not depend on where Cancel leaves the
  // cursor.
  cds.First();
  EXPECT_EQ(cds.FieldByName("ID_INSTANCIA").AsString(), "A");
  EXPECT_EQ(cds.FieldByName("CNPJ").AsString(), "11111111000191");

  // Cancelling an edit when nothing waits changes nothing else.
  cds.Edit();
  cds.FieldByName("DES_EMPRESA").SetAsString("provisório");
  cds.Cancel();
  EXPECT_EQ(cds.FieldByName("DES_EMPRESA").AsString(), "Alfa");
  EXPECT_EQ(NoBanco("select ID_INSTANCIA, CNPJ, DES_EMPRESA from QZEV_EMPRESAS order by CNPJ"),
            "A|11111111000191|Alfa;B|22222222000191|Beta;");
}

TEST_P(DmConfiguracao, ADeletedCompanyIsSavedAtOnceOrReappearsWithItsSavedValues) {
  // The condition on CNPJ guards Alfa alone, so the same data set can show a refused delete and
  // then an accepted one.
  ExecutaScriptSqlite(arquivo_,
                      "create trigger guarda before delete on QZEV_EMPRESAS when old.CNPJ = '11111111000191'"
                      " begin select raise(abort, 'empresa com notas'); end;");
  TClientDataSet& cds = dm_.cdsEmpresas;
  cds.Open();
  cds.Delete();  // the first company: refused
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Located again because the row comes back after the refusal, and its position is not taken for
  // granted.
  ASSERT_TRUE(cds.Locate("CNPJ", "11111111000191"));
  EXPECT_EQ(cds.FieldByName("DES_EMPRESA").AsString(), "Alfa");

  ASSERT_TRUE(cds.Locate("CNPJ", "22222222000191"));
  cds.Delete();
  EXPECT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(NoBanco("select CNPJ from QZEV_EMPRESAS"), "11111111000191;");
}

TEST_P(DmConfiguracao, OpeningTheCompaniesFlagsOnlyTheKeyColumnsItHas) {
  // Opened directly, without cdsEmpresas, to show that the key flags are put on the query's own
  // fields when it opens.
  dm_.qryEmpresas.Open();
  EXPECT_EQ(dm_.qryEmpresas.FieldByName("CNPJ").ProviderFlags(), pfInUpdate | pfInWhere | pfInKey);
  dm_.qryEmpresas.Close();
  dm_.qryEmpresas.SQL().SetText("select ID_SERVER, CNPJ, DES_EMPRESA from QZEV_EMPRESAS");
  // With ID_INSTANCIA missing from the select, opening has to skip that key column and still flag
  // the other two; a lookup that insists on all three would fail here.
  dm_.qryEmpresas.Open();
  EXPECT_EQ(dm_.qryEmpresas.FieldByName("ID_SERVER").ProviderFlags(), pfInUpdate | pfInWhere | pfInKey);
  EXPECT_EQ(dm_.qryEmpresas.FieldByName("CNPJ").ProviderFlags(), pfInUpdate | pfInWhere | pfInKey);
  EXPECT_EQ(dm_.qryEmpresas.FindField("ID_INSTANCIA"), nullptr);
}

// Runs each TEST_P of the fixture once per kind. The name returned becomes part of the test's
// name, where googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tipos, DmConfiguracao, ::testing::Values(tbSQLite, tbInformix),
                         [](const auto& info) { return NomeTipoBanco(info.param); });

TEST(DmIntegracao, PutsItsQueryOnTheIntegrationConnectionWithTheIntegrationKind) {
  PastaProgramaTemporaria programa;
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  TdmTezmoNFeIntegracao dm;
  EXPECT_THROW(dm.qryRequisicoes.Open(), EErroBanco);  // placeholder connection

  // The two kinds differ on purpose: if ConfiguraConexao took BancoSrv's, the coalesce( added
  // below would come out as nvl( and the text comparison would fail.
  ConfiguracaoNFe->BancoTezmo().SetTipo(tbSQLite);
  ConfiguracaoNFe->BancoSrv().SetTipo(tbInformix);
  auto conexao = std::make_shared<TConexao>();
  dm.qryRequisicoes.SQL().Add(" and coalesce(kind, 0) = 0");
  dm.ConfiguraConexao(conexao);
  EXPECT_EQ(dm.qryRequisicoes.Connection(), conexao);
  EXPECT_FALSE(dm.qryRequisicoes.Active());
  EXPECT_EQ(dm.qryRequisicoes.SQL().Text(),
            "select documentdata, status, kind\n  from NFEENTRADA\n where status = 0\n and coalesce(kind, 0) = 0");

  ConfiguracaoNFe->BancoTezmo().SetTipo(tbInformix);
  dm.ConfiguraConexao(conexao);
  // The query has three lines of its own, so the added one is at index 3. It is rewritten in
  // place, and the count stays at 4 after two calls.
  EXPECT_EQ(dm.qryRequisicoes.SQL()[3], " and nvl(kind, 0) = 0");
  EXPECT_EQ(dm.qryRequisicoes.SQL().Count(), 4);
  ConfiguracaoNFe.reset();
}

}  // namespace
