// The hold of the configuration database on a real SQLite database: one
// server at a time; a holder that renews keeps it; one that is gone (its
// hold ended, or its process no longer runs on this host) is taken over;
// one that ended gives it up.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "test_dados_apoio.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "server/esteira/uPosseBanco.h"

using namespace tezmo::test;

namespace {

constexpr double kSegundo = 1.0 / 86400.0;

long long ProcessoDeOutroHost() { return 9001; }
long long EsteProcesso() { return getpid(); }
long long ProcessoPai() { return getppid(); }
// A process number that no process has once the test reaped its child.
long long ProcessoTerminado() {
  const pid_t filho = fork();
  if (filho == 0) _exit(0);
  int status = 0;
  waitpid(filho, &status, 0);
  return filho;
}

class PosseBanco : public ::testing::Test {
 protected:
  // A server of `host` and `processo` on the installation's database, on
  // the test's clock.
  TPosseBanco Servidor(const std::string& host, long long processo) {
    return TPosseBanco([this] { return conexao; }, [this] { return agora; }, host, processo);
  }
  TResultado Linha() {
    return instalacao.Consulta("select HOST, PROCESSO, IDENTIFICACAO from QZEV_SERVIDOR where ID_SERVIDOR = 1");
  }

  TInstalacaoTeste instalacao;
  std::shared_ptr<TConexao> conexao = [this] {
    auto banco = ConexaoSQLite(instalacao.BancoConfiguracao(), "", "");
    banco->Open();
    return banco;
  }();
  TDateTime agora = EncodeDate(2026, 12, 17) + EncodeTime(10, 0, 0);
};

}  // namespace

TEST_F(PosseBanco, ASecondServerIsRefusedWithTheHolderNamedWhileTheHolderRenews) {
  TPosseBanco primeiro = Servidor("alfa", 1001);
  const TResultadoPosse tomada = primeiro.Toma();
  EXPECT_EQ(tomada.tomada, TTomadaPosse::Tomada);
  EXPECT_TRUE(primeiro.Detida());
  ASSERT_EQ(Linha().linhas.size(), 1u);
  EXPECT_EQ(Linha().linhas[0][0].AsString(), "alfa");
  EXPECT_EQ(Linha().linhas[0][1].AsLargeInt(), 1001);

  TPosseBanco segundo = Servidor("beta", 2002);
  const TResultadoPosse recusada = segundo.Toma();
  EXPECT_EQ(recusada.tomada, TTomadaPosse::Recusada);
  EXPECT_FALSE(segundo.Detida());
  EXPECT_EQ(DescreveDetentor(recusada.anterior), "Host: [alfa] - Processo: [1001] - Desde: [17/12/2026 10:00:00]");

  // Before its renewal is due the holder writes nothing; once due it pushes
  // the end of its hold on, so a server that comes after the first hold
  // would have ended is still refused.
  agora += (TPosseBanco::kRenovacaoSegundos - 1) * kSegundo;
  EXPECT_TRUE(primeiro.RenovaSeDevida());
  EXPECT_EQ(instalacao.Valor("select RENOVACAO from QZEV_SERVIDOR"), "17/12/2026 10:00:00");
  for (int minuto = 0; minuto < 15; ++minuto) {
    agora += TPosseBanco::kRenovacaoSegundos * kSegundo;
    ASSERT_TRUE(primeiro.RenovaSeDevida());
  }
  EXPECT_EQ(segundo.Toma().tomada, TTomadaPosse::Recusada);
  EXPECT_TRUE(primeiro.Renova());
}

// The holder is gone: elsewhere only the end of its hold says so; on this
// host a process that no longer runs (kill -9) says it at once, and so does
// this server's own number left by an earlier run (a restart after a power
// loss may get it again). A process that runs holds it.
struct TDetentorAusente {
  const char* nome;
  std::string host;
  long long (*processo)();
  double segundosDepois;  // how long after the hold was taken the other comes
  TTomadaPosse esperada;
};

class DetentorAusente : public PosseBanco, public ::testing::WithParamInterface<TDetentorAusente> {};

TEST_P(DetentorAusente, IsTakenOverOnlyWhenGone) {
  const TDetentorAusente& caso = GetParam();
  const long long processo = caso.processo();
  TPosseBanco anterior = Servidor(caso.host, processo);
  ASSERT_EQ(anterior.Toma().tomada, TTomadaPosse::Tomada);
  agora += caso.segundosDepois * kSegundo;

  TPosseBanco novo = Servidor("local", getpid());
  const TResultadoPosse posse = novo.Toma();
  EXPECT_EQ(posse.tomada, caso.esperada);
  if (caso.esperada != TTomadaPosse::Assumida) return;
  EXPECT_EQ(posse.anterior.host, caso.host);
  EXPECT_EQ(posse.anterior.processo, processo);
  EXPECT_EQ(Linha().linhas[0][1].AsLargeInt(), getpid());
  EXPECT_EQ(Linha().linhas[0][2].AsString(), novo.Identificacao());
  // The one that was gone and comes back finds it lost, and says to whom.
  EXPECT_FALSE(anterior.Renova());
  EXPECT_FALSE(anterior.Detida());
  EXPECT_EQ(anterior.Detentor().processo, getpid());
}

INSTANTIATE_TEST_SUITE_P(
    Posse, DetentorAusente,
    ::testing::Values(
        TDetentorAusente{"OutroHostComPosseValida", "outro", ProcessoDeOutroHost,
                         TPosseBanco::kDuracaoSegundos - 1.0, TTomadaPosse::Recusada},
        TDetentorAusente{"OutroHostComPosseVencida", "outro", ProcessoDeOutroHost,
                         TPosseBanco::kDuracaoSegundos + 1.0, TTomadaPosse::Assumida},
        TDetentorAusente{"EsteHostProcessoTerminado", "local", ProcessoTerminado, 1.0, TTomadaPosse::Assumida},
        TDetentorAusente{"EsteHostNumeroDesteProcessoDeUmaExecucaoAnterior", "local", EsteProcesso, 1.0,
                         TTomadaPosse::Assumida},
        TDetentorAusente{"EsteHostProcessoAtivo", "local", ProcessoPai, 1.0, TTomadaPosse::Recusada}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(PosseBanco, AServerThatEndsGivesItUpAndTheNextTakesItAsFree) {
  TPosseBanco primeiro = Servidor("alfa", 1001);
  ASSERT_EQ(primeiro.Toma().tomada, TTomadaPosse::Tomada);
  primeiro.Libera();
  EXPECT_FALSE(primeiro.Detida());
  EXPECT_EQ(Linha().linhas[0][1].AsLargeInt(), 0);

  TPosseBanco segundo = Servidor("beta", 2002);
  EXPECT_EQ(segundo.Toma().tomada, TTomadaPosse::Tomada);
  // Giving up a hold one no longer has touches the other's.
  primeiro.Libera();
  EXPECT_EQ(Linha().linhas[0][1].AsLargeInt(), 2002);
  // Taken again by its holder (a reactivation), the hold stays the same.
  EXPECT_EQ(segundo.Toma().tomada, TTomadaPosse::Tomada);
  EXPECT_EQ(Linha().linhas[0][2].AsString(), segundo.Identificacao());
}

// The same statements through unixODBC (Debian's SQLite ODBC driver under
// the SQL Server driver name), with that kind's table.
TEST(PosseBancoOdbc, TheHoldIsTakenRefusedAndTakenOverThroughUnixOdbc) {
  if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
  RegistraDriversOdbc();
  TInstalacaoTeste instalacao;
  TBanco banco;
  banco.SetTipo(tbSqlServer);
  banco.SetDataBase(instalacao.BancoConfiguracao());
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  ASSERT_EQ(banco.Conexao()->DriverName(), "ODBC");
  // The table as SQL Server's base schema creates it.
  banco.Conexao()->Executa("drop table QZEV_SERVIDOR");
  banco.Conexao()->Executa(ComandoCriaTabela(tbSqlServer, "QZEV_SERVIDOR"));

  TDateTime agora = EncodeDate(2026, 12, 17) + EncodeTime(10, 0, 0);
  const auto servidor = [&](const std::string& host) {
    return TPosseBanco([&] { return banco.Conexao(); }, [&] { return agora; }, host, 9001);
  };
  TPosseBanco primeiro = servidor("alfa");
  TPosseBanco segundo = servidor("beta");
  ASSERT_EQ(primeiro.Toma().tomada, TTomadaPosse::Tomada);
  const TResultadoPosse recusada = segundo.Toma();
  ASSERT_EQ(recusada.tomada, TTomadaPosse::Recusada);
  EXPECT_EQ(DescreveDetentor(recusada.anterior), "Host: [alfa] - Processo: [9001] - Desde: [17/12/2026 10:00:00]");
  agora += (TPosseBanco::kDuracaoSegundos + 1) * kSegundo;
  EXPECT_EQ(segundo.Toma().tomada, TTomadaPosse::Assumida);
  EXPECT_FALSE(primeiro.Renova());
  EXPECT_EQ(primeiro.Detentor().host, "beta");
}
