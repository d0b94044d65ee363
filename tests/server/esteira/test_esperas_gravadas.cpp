// What the server keeps of its waits in the configuration database, on
// SQLite and through unixODBC (Debian's SQLite ODBC driver under the SQL
// Server driver name, with that kind's tables): the next attempt of a
// waiting row, counted in its state and started again in another, forgotten
// once the row is elsewhere; a company's pause, replaced by a later one and
// given back until it ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "test_dados_apoio.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "server/esteira/uNovasTentativas.h"
#include "server/esteira/uPausasGravadas.h"

using namespace tezmo::test;

namespace {

constexpr double kSegundo = 1.0 / 86400.0;
const TDateTime kAgora = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
constexpr const char* kCnpj = "12345678000195";
constexpr const char* kEndereco = "https://127.0.0.1:1/hom/aut/NFeConsultaProtocolo4";

class EsperasGravadas : public ::testing::TestWithParam<TTipoBanco> {
 protected:
  void SetUp() override {
    if (GetParam() != tbSQLite) {
      if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
      RegistraDriversOdbc();
    }
    banco.SetTipo(GetParam());
    banco.SetDataBase(instalacao.BancoConfiguracao());
    ASSERT_TRUE(Sucesso(banco.Abrir()));
    // The tables as the kind's base schema creates them.
    for (const char* tabela : {"QZEV_TENTATIVAS", "QZEV_PAUSAS"}) {
      banco.Conexao()->Executa(std::string("drop table ") + tabela);
      banco.Conexao()->Executa(ComandoCriaTabela(GetParam(), tabela));
    }
  }
  TConexao& Conexao() { return *banco.Conexao(); }
  // A work row in `situacao`.
  std::int64_t Linha(int situacao) {
    instalacao.Executa("insert into QZEV_REQANDAMENTO (TIPO_KIND, SITUACAO) values ('ENVIO', :S)",
                       {{"S", TValor::Inteiro(situacao)}});
    return std::stoll(instalacao.Valor("select max(SEQUENCIA) from QZEV_REQANDAMENTO"));
  }

  TInstalacaoTeste instalacao;
  TBanco banco;
};

TEST_P(EsperasGravadas, TheNextAttemptIsKeptCountedInItsStateAndForgottenOnceTheRowIsElsewhere) {
  using enum TSituacaoRequisicao;
  const std::int64_t sequencia = Linha(2);
  TNovasTentativas tentativas = TNovasTentativas::Le(Conexao(), srAguardandoRetorno);
  EXPECT_TRUE(tentativas.NaVez(sequencia, kAgora));
  EXPECT_FALSE(tentativas.AguardaDesde(sequencia));
  tentativas.Agenda(Conexao(), sequencia, kAgora, std::nullopt);
  // Put off until a pause ends, later than the wait.
  tentativas.Agenda(Conexao(), sequencia, kAgora + 100 * kSegundo, kAgora + 3600 * kSegundo);

  const TNovasTentativas lidas = TNovasTentativas::Le(Conexao(), srAguardandoRetorno);
  EXPECT_FALSE(lidas.NaVez(sequencia, kAgora + 3599 * kSegundo));
  EXPECT_TRUE(lidas.NaVez(sequencia, kAgora + 3600 * kSegundo));
  ASSERT_TRUE(lidas.AguardaDesde(sequencia));
  EXPECT_TRUE(MomentoChegou(*lidas.AguardaDesde(sequencia), kAgora));
  EXPECT_EQ(instalacao.Valor("select TENTATIVAS from QZEV_TENTATIVAS"), "2");
  EXPECT_TRUE(TNovasTentativas::Le(Conexao(), srRecebida).NaVez(sequencia, kAgora)) << "kept for its state only";

  // Back at 0: its attempts there start again.
  instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 0");
  TNovasTentativas::EsqueceMovidas(Conexao());
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_TENTATIVAS"), "0");
  TNovasTentativas aoEnviar = TNovasTentativas::Le(Conexao(), srRecebida);
  const TNovasTentativas::TTentativa primeira = aoEnviar.Agenda(Conexao(), sequencia, kAgora, std::nullopt);
  EXPECT_EQ(primeira.tentativas, 1);
  EXPECT_TRUE(MomentoChegou(primeira.proxima, kAgora + kPrimeiraEsperaSegundos * kSegundo));
  TNovasTentativas::EsqueceMovidas(Conexao());
  EXPECT_EQ(instalacao.Valor("select SITUACAO || '|' || TENTATIVAS from QZEV_TENTATIVAS"), "0|1");
}

TEST_P(EsperasGravadas, APauseIsKeptReplacedByALaterOneAndGivenBackUntilItEnds) {
  GravaPausa(Conexao(), kCnpj, kEndereco, kAgora + 600 * kSegundo);
  GravaPausa(Conexao(), kCnpj, kEndereco, kAgora + 3600 * kSegundo);
  GravaPausa(Conexao(), "99888777000166", kEndereco, kAgora + 60 * kSegundo);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_PAUSAS"), "2");

  TPausasSefaz pausas;
  EXPECT_EQ(RestauraPausas(Conexao(), pausas, kAgora + 60 * kSegundo), 1) << "the other company's has ended";
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_PAUSAS"), "1");
  const auto ate = pausas.PausadaAte(kCnpj, kEndereco, kAgora + 3599 * kSegundo);
  ASSERT_TRUE(ate);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", *ate), "15/12/2026 11:30:00");
  EXPECT_FALSE(pausas.PausadaAte(kCnpj, kEndereco, kAgora + 3600 * kSegundo));
  EXPECT_FALSE(pausas.PausadaAte(kCnpj, "https://127.0.0.1:1/hom/aut/NFeAutorizacao4", kAgora));
}

INSTANTIATE_TEST_SUITE_P(Bancos, EsperasGravadas, ::testing::Values(tbSQLite, tbSqlServer),
                         [](const auto& info) { return info.param == tbSQLite ? "SQLite" : "Odbc"; });

}  // namespace
