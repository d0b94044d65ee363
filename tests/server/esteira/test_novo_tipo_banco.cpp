// A database kind added the way src/README.md says, and by nothing else: one
// row of the kinds' table (the next free number, a word of its own, an ODBC
// connection through a driver of its own name, its dialect and what the
// types of db/tabelas.sql become), added by the program's run to its context.
// Its base schema is written from the row and loaded into the database
// through the kind's own connection, the connection file naming its word is
// read and opened by the programs' own reader, the programs' upgrade runs on
// it, and a tick of the server serves an emission from the ERP's inbox
// against the SEFAZ stand-in over TLS, the ERP's line read back through it.
//
// The row is NovoBanco() (tests/support/NovoBancoTeste.h): Debian's SQLite
// ODBC driver, registered under the kind's driver name, stands for its
// server.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "NovoBancoTeste.h"
#include "ResultadoTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/requisicao/uSituacaoEntrada.h"

using namespace tezmo::test;

namespace {

class NovoTipoBanco : public ::testing::Test {
 protected:
  void SetUp() override {
    if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    RegistraDriversOdbc();
    TOpcoesInstalacao opcoes;
    opcoes.tipoBanco = kNovoBanco;
    opcoes.preparaContexto = [] { AdicionaTipoBanco(NovoBanco()); };
    estrada = std::make_unique<TEstradaEnvio>(false, opcoes);
  }

  // A connection to the configuration database as the programs make it: the
  // connection file read, the kind's connection opened.
  std::unique_ptr<TConfigNFe> ConfiguracaoLida() {
    auto configuracao = std::make_unique<TConfigNFe>();
    configuracao->LeConexao();
    if (const TResultadoOperacao abertura = configuracao->BancoSrv().Abrir(); !abertura.sucesso)
      throw std::runtime_error(abertura.xMotivo);
    return configuracao;
  }
  // A column's type as the table in the file declares it.
  std::string TipoDaColuna(const std::string& tabela, const std::string& coluna) {
    return estrada->Instalacao().Valor("select type from pragma_table_info('" + tabela + "') where name = '" +
                                       coluna + "'");
  }

  std::unique_ptr<TEstradaEnvio> estrada;
};

}  // namespace

// The installation: the schema written from the row, loaded through the
// kind's connection, named by the connection file, opened and upgraded.
TEST_F(NovoTipoBanco, ItsSchemaIsLoadedThroughItsConnectionOpenedFromItsWordAndUpgraded) {
  const std::string schema = ScriptSchemaBase(kNovoBanco);
  EXPECT_EQ(schema.rfind("-- This file: Novo Banco,", 0), 0u) << schema.substr(0, 200);
  EXPECT_EQ(TipoDaColuna("QZEV_EMPRESAS", "MENSAGEM_EMAIL"), "CLOB");
  EXPECT_EQ(TipoDaColuna("QZEV_DESTDFE", "VAL_DOCUMENTO"), "DOUBLE PRECISION");
  EXPECT_EQ(TipoDaColuna("qzeventrada", "ID_ENVIO"), "INTEGER");
  EXPECT_EQ(estrada->Instalacao().Valor("select count(*) from QZEV_PARAMETROS"), "1");

  // The file's word is the kind's, read by the programs' reader; the
  // connection made from the row goes through the kind's driver.
  EXPECT_EQ(StringToTipoBanco("NOVOBANCO"), kNovoBanco);
  const std::unique_ptr<TConfigNFe> configuracao = ConfiguracaoLida();
  EXPECT_EQ(configuracao->BancoSrv().Tipo(), kNovoBanco);
  EXPECT_EQ(configuracao->BancoSrv().Conexao()->DriverName(), "ODBC");
  EXPECT_NE(OrigemConexao(configuracao->BancoSrv(), "BANCO_SVR").find("Tipo=NOVOBANCO, Host=127.0.0.1"),
            std::string::npos);

  // The upgrade the road's program ran at its start made every step:
  // qzevnotas re-made under its key with the kind's types and its
  // large-object column.
  EXPECT_DOUBLE_EQ(configuracao->GetVersaoBanco(), 3.3);
  EXPECT_EQ(TipoDaColuna("qzevnotas", "DATA_EMISSAO"), "TIMESTAMP");
  EXPECT_EQ(TipoDaColuna("qzevnotas", "danfe_nfe"), "BLOB");
  // A second run finds everything done; a step repeated is passed over as
  // the kind words what already exists.
  EXPECT_TRUE(Sucesso(configuracao->AtualizaVersao(configuracao->GetVersaoBanco())));
  const TResultadoOperacao repetido = configuracao->AtualizaVersao(3.1);
  EXPECT_TRUE(repetido.sucesso) << repetido.xMotivo;
  EXPECT_NE(repetido.xMotivo.find("duplicate column name"), std::string::npos) << repetido.xMotivo;
}

// An emission from the ERP's inbox, served by one tick of the server through
// the kind's connection: taken, built, signed, authorised by the stand-in,
// stored with its DANFE and answered. The start-up makes the server's table
// the database lacks with the kind's statement, and holds the database in
// it.
TEST_F(NovoTipoBanco, ATickServesAnEmissionThroughTheKindsConnection) {
  estrada->Instalacao().Executa("drop table QZEV_SERVIDOR");
  estrada->InsereEmpresa("11222333000181", false);
  const std::string requisicao = LeArquivo(PastaFontes() + "/tests/fixtures/txt400/venda-normal.txt");
  const std::int64_t entrada = estrada->Instalacao().InsereEntrada(requisicao.c_str(), "11222333000181@1@1");

  const auto aplicacao = AplicacaoOffscreen();
  TSaidaEventosTeste saida;
  estrada->TiqueDoServidor(saida);

  for (const std::string& mensagem : saida.Mensagens()) EXPECT_EQ(mensagem.find("Erro"), std::string::npos) << mensagem;
  EXPECT_EQ(TipoDaColuna("QZEV_SERVIDOR", "VALIDADE"), "TIMESTAMP");
  EXPECT_EQ(estrada->Instalacao().Valor("select count(*) from QZEV_SERVIDOR where VALIDADE is not null"), "1");
  EXPECT_EQ(estrada->Instalacao().StatusEntrada(entrada), Numero(TSituacaoEntrada::Tomada));
  EXPECT_TRUE(estrada->Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada->Sefaz().Violacoes());
  // What the server wrote, read back through the kind's connection.
  const std::unique_ptr<TConfigNFe> configuracao = ConfiguracaoLida();
  TConexao& banco = *configuracao->BancoSrv().Conexao();
  const TResultado andamento = banco.Consulta("select SITUACAO, CODIGO_STATUS from QZEV_REQANDAMENTO");
  ASSERT_EQ(andamento.linhas.size(), 1u) << ::testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(andamento.linhas[0][0].AsInteger(), 9);
  EXPECT_EQ(andamento.linhas[0][1].AsInteger(), 100) << ::testing::PrintToString(saida.Mensagens());
  const TResultado nota = banco.Consulta("select XML, DATA_EMISSAO, danfe_nfe from qzevnotas");
  ASSERT_EQ(nota.linhas.size(), 1u);
  EXPECT_NE(nota.linhas[0][0].AsString().find("<nfeProc"), std::string::npos);
  EXPECT_FALSE(nota.linhas[0][1].IsNull());
  EXPECT_EQ(nota.linhas[0][2].AsString().rfind("%PDF-", 0), 0u);
  const TResultado erp = banco.Consulta("select DOCUMENTDATA, ID_EMPRESA from qzevsaida");
  ASSERT_EQ(erp.linhas.size(), 1u);
  const std::vector<std::string> campos = Campos(erp.linhas[0][0].AsString());
  ASSERT_GT(campos.size(), 7u) << erp.linhas[0][0].AsString();
  EXPECT_EQ(campos[7], "100");
  EXPECT_EQ(erp.linhas[0][1].AsString(), "11222333000181@1@1");
}
