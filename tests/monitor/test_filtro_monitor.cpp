// The list filters and the bounded list of the monitor's screens, on a real
// SQLite database: every value bound, the date rules, and a list cut at its
// limit with the true count.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "monitor/uFiltroMonitor.h"
#include "monitor/uListaLimitada.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// Runs filters and the limited list against four seeded rows and compares the ids that come back.
// SetUp writes the table into a fresh file and then opens conexao_ on it. Most tests build a
// TFiltroSql and pass it to Ids, which turns it into a where clause with parameters, runs the
// query and joins the ids into one string. The last test adds 6000 rows and sends the same kind of
// statement through LeListaLimitada.
class FiltroMonitorTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows 2 and 3 are the first and last milliseconds of 5 March, and row 1 is 100 ms before that
    // day. A date bound that is off by any part of a day therefore changes the selected ids.
    ExecutaScriptSqlite(arquivo_,
                        "create table docs (id integer, cnpj varchar(14), nome varchar(60), quando datetime);"
                        "insert into docs values (1, '01234567000189', 'Alfa', '2024-03-04 23:59:59.900');"
                        "insert into docs values (2, '1234567000189', 'Beta', '2024-03-05 00:00:00.000');"
                        "insert into docs values (3, '98765432000110', 'O''Brien', '2024-03-05 23:59:59.999');"
                        "insert into docs values (4, '98765432000110', 'Gama_1', '2024-03-06 12:00:00.000');");
    conexao_ = ConexaoSQLite(arquivo_, "", "");
    conexao_->Open();
  }

  // The ids the filter selects, in order, "1,3".
  std::string Ids(const TFiltroSql& filtro) {
    std::string sql = "select id from docs";
    TParams params;
    // The filter writes its own lead word, so an empty filter must still leave a statement that
    // the order by below can follow.
    filtro.Aplica(sql, params, " where ");
    sql += " order by id";
    std::string ids;
    for (const auto& linha : conexao_->Consulta(sql, params).linhas)
      ids += (ids.empty() ? "" : ",") + linha[0].AsString();
    return ids;
  }

  // Declared first because arquivo_ is built from it. Members are destroyed in reverse order, so
  // the connection is let go before the folder object.
  PastaTemporaria pasta_;
  std::string arquivo_ = pasta_ / "filtro.db";
  std::shared_ptr<TConexao> conexao_;
};

TEST_F(FiltroMonitorTeste, CompaniesAreBoundAsTextSoALeadingZeroMatches) {
  struct Caso {
    std::vector<std::string> cnpjs;
    std::string ids;
  };
  // An empty list means no restriction. The last value would close a parenthesis and select every
  // row if pasted into the SQL; bound, it equals no company.
  for (const Caso& caso : std::vector<Caso>{{{}, "1,2,3,4"},
                                            {{"01234567000189"}, "1"},
                                            {{"1234567000189"}, "2"},
                                            {{"01234567000189", "98765432000110"}, "1,3,4"},
                                            {{"0) or (1=1"}, ""}}) {
    TFiltroSql filtro;
    filtro.Empresas("cnpj", caso.cnpjs);
    EXPECT_EQ(Ids(filtro), caso.ids) << ::testing::PrintToString(caso.cnpjs);
  }
}

TEST_F(FiltroMonitorTeste, AStartDateAloneIsThatDayAnEndDateAloneIsNoFilterAndAnEndBeforeTheStartIsNoRow) {
  const QDate dia4(2024, 3, 4), dia5(2024, 3, 5), dia6(2024, 3, 6);
  struct Caso {
    std::optional<QDate> inicio, fim;
    std::string ids;
  };
  // The fourth case keeps row 3 at 23:59:59.999, so the end day counts in full. The last case is
  // not swapped into 4 to 6 March, which would return all four rows.
  for (const Caso& caso : std::vector<Caso>{{std::nullopt, std::nullopt, "1,2,3,4"},
                                            {dia5, std::nullopt, "2,3"},
                                            {std::nullopt, dia5, "1,2,3,4"},
                                            {dia4, dia5, "1,2,3"},
                                            {dia5, dia6, "2,3,4"},
                                            {dia6, dia4, ""}}) {
    TFiltroSql filtro;
    filtro.Periodo("quando", caso.inicio, caso.fim);
    EXPECT_EQ(Ids(filtro), caso.ids) << (caso.inicio ? caso.inicio->toString().toStdString() : "-") << " a "
                                     << (caso.fim ? caso.fim->toString().toStdString() : "-");
  }
}

TEST_F(FiltroMonitorTeste, PatternsAndValuesAreBoundAndConditionsJoinWithAnd) {
  TFiltroSql nome;
  // The quote inside the pattern would end an SQL literal; bound, it finds the one name with an
  // apostrophe.
  nome.Como("nome", {"%'%"});
  EXPECT_EQ(Ids(nome), "3");

  TFiltroSql alternativas;
  alternativas.Como("nome", {"A%", "G%"});
  // Without parentheses around the alternatives, "and" would bind tighter and Alfa, from another
  // company, would come back too: "1,4".
  alternativas.Empresas("cnpj", {"98765432000110"});
  EXPECT_EQ(Ids(alternativas), "4");  // (A% or G%) and the company

  TFiltroSql igual;
  igual.Igual("nome", "Beta' or 'x'='x");
  EXPECT_EQ(Ids(igual), "");
  // This condition is true for each row, so joining it with "or" would return all four.
  igual.Condicao("id > 0");
  EXPECT_EQ(Ids(igual), "");

  TFiltroSql vazio;
  EXPECT_TRUE(vazio.Vazio());
  EXPECT_EQ(Ids(vazio), "1,2,3,4");
}

TEST_F(FiltroMonitorTeste, AListLongerThanItsLimitKeepsItsFirstRowsInItsOrderAndSaysSo) {
  // Adds ids 5 to 6004 for the company of row 1, which makes 6001 matching rows.
  ExecutaScriptSqlite(arquivo_,
                      "with recursive n(i) as (select 5 union all select i + 1 from n where i < 6004) "
                      "insert into docs select i, '01234567000189', 'Item', '2024-03-07 10:00:00' from n;");
  std::string sql = "select id from docs";
  TParams params;
  TFiltroSql filtro;
  filtro.Empresas("cnpj", {"01234567000189"});
  filtro.Aplica(sql, params, " where ");
  const TOrdemLista ordem{"order by id desc", "do maior número ao menor"};

  const TListaLimitada cortada = LeListaLimitada(*conexao_, sql, params, ordem);
  ASSERT_EQ(cortada.resultado.linhas.size(), 5000u);
  EXPECT_EQ(cortada.resultado.linhas.front().at(0).AsLargeInt(), 6004) << "the list's first rows are kept";
  // Counting down from 6004, the 5000th row is 6004 - 4999 = 1005.
  EXPECT_EQ(cortada.resultado.linhas.back().at(0).AsLargeInt(), 1005);
  EXPECT_EQ(cortada.lidas, 5000u);
  EXPECT_EQ(cortada.total, 6001);
  EXPECT_EQ(cortada.Aviso().toStdString(),
            "Mostrando as 5.000 mais recentes de 6.001 linhas (do maior número ao menor). "
            "Refine o filtro para ver as demais.");

  // A limit equal to the total is the boundary: nothing is left out, so there is no notice.
  for (const auto& [limite, total] : std::vector<std::pair<std::size_t, int>>{{6001, 6001}, {7000, 6001}}) {
    const TListaLimitada inteira = LeListaLimitada(*conexao_, sql, params, ordem, limite);
    EXPECT_FALSE(inteira.Cortada()) << limite;
    EXPECT_EQ(inteira.total, total);
    EXPECT_TRUE(inteira.Aviso().isEmpty());
  }
}

}  // namespace
