// The configuration database failing under a running service, for real on
// SQLite: full (the server's connection held to the pages it has, as a full
// disk holds it) and locked (another connection holding BEGIN EXCLUSIVE).
// Each is said once with the connection file, its section and the
// database, again once an hour while it lasts, and once when it clears; the
// service manager's line says the service waits on its database.

#include <gtest/gtest.h>

#include <string>

#include "EstradaEnvioTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

constexpr const char* kFalha = "Falha no banco de configuração: [";
constexpr const char* kFalhaDesde = "Falha no banco de configuração desde ";
constexpr const char* kRestabelecido = "Banco de configuração restabelecido - falha desde ";

class FalhaBanco : public ::testing::Test, protected TServidorNaEstrada<> {
 protected:
  void SetUp() override {
    agendador.agora = Now();
    estrada.InsereEmpresa(kCnpjEmpresa, false);
    menu.FormShow({"/AUTO"});
    ASSERT_EQ(menu.FalhaAtivacao(), TFalhaAtivacao::nenhuma);
    saida.eventos.clear();
    // A request whose work row takes new pages of the database.
    const std::string texto = "0000;4.00;CONSULTA\r\n9999;" + std::string(400000, 'x') + "\r\n";
    estrada.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
  }
  TConexao& Servidor() { return *ambiente.ConexaoConfiguracao(); }
  void Tique() { menu.Principal().tmProcessaRequisicaoTimer(); }
  // What a line says of where the database is.
  std::string Origem() {
    return " - Arquivo de conexão: " + PastaConfiguracao() + "TezmoNFeConexao.dat - Seção BANCO_SVR: Tipo=SQLITE, "
           "DataBase=" + estrada.Instalacao().BancoConfiguracao();
  }
  // Two ticks, an hour, one more tick, then the database mended and a tick.
  void ConfereAvisos(const std::string& causa, const std::function<void()>& conserta) {
    const TDateTime inicio = agendador.agora;
    Tique();
    Tique();
    EXPECT_EQ(saida.Conta(kFalha), 1) << ::testing::PrintToString(saida.Mensagens());
    EXPECT_EQ(saida.Conta("Falha de execução"), 0) << ::testing::PrintToString(saida.Mensagens());
    EXPECT_TRUE(saida.Contem(kFalha + causa + "]" + Origem() +
                             " - o serviço aguarda o banco; a falha é dita de novo a cada hora enquanto durar"))
        << ::testing::PrintToString(saida.Mensagens());
    EXPECT_NE(menu.SituacaoParaSistema().find("Serviço ativado - aguardando o banco de configuração desde " +
                                              FormatDateTime("dd/mm/yyyy hh:nn:ss", inicio) + ": [" + causa + "]"),
              std::string::npos)
        << menu.SituacaoParaSistema();

    agendador.agora += 1.0 / 24;
    Tique();
    EXPECT_EQ(saida.Conta(kFalhaDesde + FormatDateTime("dd/mm/yyyy hh:nn:ss", inicio) + ": [" + causa + "]"), 1)
        << ::testing::PrintToString(saida.Mensagens());
    EXPECT_EQ(saida.Conta(kFalha), 1);

    conserta();
    Tique();
    Tique();
    EXPECT_EQ(saida.Conta(kRestabelecido + FormatDateTime("dd/mm/yyyy hh:nn:ss", inicio) + Origem()), 1)
        << ::testing::PrintToString(saida.Mensagens());
    EXPECT_EQ(menu.SituacaoParaSistema().find("aguardando o banco"), std::string::npos);
    EXPECT_NE(estrada.Instalacao().LogDoDia().find(kFalha + causa + "]" + Origem()), std::string::npos);
  }
};

TEST_F(FalhaBanco, AFullDatabaseIsSaidOnceWithItsPlaceThenHourlyThenWhenItClears) {
  Servidor().Executa("PRAGMA max_page_count = " + Servidor().Consulta("PRAGMA page_count").linhas[0][0].AsString());
  ConfereAvisos("database or disk is full", [&] { Servidor().Executa("PRAGMA max_page_count = 1073741823"); });
}

TEST_F(FalhaBanco, AHeldLockIsSaidOnceWithItsPlaceThenHourlyThenWhenItClears) {
  Servidor().Executa("PRAGMA busy_timeout = 50");
  TBanco outro;
  outro.SetTipo(tbSQLite);
  outro.SetDataBase(estrada.Instalacao().BancoConfiguracao());
  ASSERT_TRUE(outro.Abrir().sucesso);
  outro.Conexao()->Executa("BEGIN EXCLUSIVE");
  ConfereAvisos("database is locked", [&] { outro.Conexao()->Executa("ROLLBACK"); });
}

}  // namespace
