// The inbox rows the programs write themselves (manifestations) take
// numbers below zero, counting up, on SQLite and through ODBC alike, so the
// ERP's next number, the highest plus one or the column's own numbering, is
// always free.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uEntradaDoSistema.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

constexpr const char* kEmpresa = "11222333000181@1@1";

class EntradaDoSistema : public ::testing::TestWithParam<TTipoBanco> {
 protected:
  void SetUp() override {
    CriaBaseConfiguracao(pasta / "config.db");
    if (GetParam() == tbSQLite) {
      banco = ConexaoSQLite(pasta / "config.db", "", "");
    } else {
      if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
      RegistraDriversOdbc();
      banco = ConexaoInformix("", pasta / "config.db", "", "");
    }
    banco->Open();
  }

  // The ERP's insert as an ERP numbers it: the highest plus one.
  void InsereDoErpMaisUm(const std::string& texto) {
    TParams params;
    params.Add("ARQUIVO").SetAsMemo(texto);
    params.Add("ID_EMPRESA").SetAsString(kEmpresa);
    banco->Executa(
        "insert into qzeventrada (ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA)"
        " select coalesce(max(ID_ENVIO), 0) + 1, 0, :ARQUIVO, 0, :ID_EMPRESA from qzeventrada",
        params);
  }
  // ... and by the column's own numbering.
  void InsereDoErpSemNumero(const std::string& texto) {
    TParams params;
    params.Add("ARQUIVO").SetAsMemo(texto);
    params.Add("ID_EMPRESA").SetAsString(kEmpresa);
    banco->Executa("insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA) values (0, :ARQUIVO, 0, :ID_EMPRESA)",
                   params);
  }
  struct TLinha {
    std::int64_t id;
    std::string texto;
    int kind;
    bool operator==(const TLinha&) const = default;
  };
  std::vector<TLinha> Linhas() {
    std::vector<TLinha> linhas;
    for (const auto& l : banco->Consulta("select ID_ENVIO, ARQUIVO, KIND from qzeventrada order by ID_ENVIO").linhas)
      linhas.push_back({l[0].AsLargeInt(), l[1].AsString(), static_cast<int>(l[2].AsInteger())});
    return linhas;
  }

  PastaTemporaria pasta;
  std::shared_ptr<TConexao> banco;
};

TEST_P(EntradaDoSistema, TheProgramsRowsNeverTakeTheErpsNextNumber) {
  InsereDoErpMaisUm("erp 1");
  EXPECT_EQ(InsereEntradaDoSistema(*banco, "programa 1", kEmpresa), -2000000000);
  InsereDoErpMaisUm("erp 2");
  InsereDoErpSemNumero("erp 3");
  EXPECT_EQ(InsereEntradaDoSistema(*banco, "programa 2", kEmpresa), -1999999999);
  InsereDoErpMaisUm("erp 4");
  // The programs' rows in the order written, then the ERP's.
  EXPECT_EQ(Linhas(), (std::vector<TLinha>{{-2000000000, "programa 1", 4},
                                           {-1999999999, "programa 2", 4},
                                           {1, "erp 1", 0},
                                           {2, "erp 2", 0},
                                           {3, "erp 3", 0},
                                           {4, "erp 4", 0}}));
  EXPECT_EQ(banco->Consulta("select count(*) from qzeventrada where STATUS = 0 and ID_EMPRESA = '" +
                            std::string(kEmpresa) + "'")
                .linhas.front()
                .front()
                .AsInteger(),
            6);
}

INSTANTIATE_TEST_SUITE_P(Bancos, EntradaDoSistema, ::testing::Values(tbSQLite, tbInformix),
                         [](const auto& info) { return info.param == tbSQLite ? "SQLite" : "Odbc"; });

}  // namespace
