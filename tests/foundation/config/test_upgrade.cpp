#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <sstream>
#include <vector>

#include "ResultadoTeste.h"
#include "SenhaSemLugarTeste.h"
#include "TestSupport.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uTexto.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

const std::string kColunasBase =
    "COD_PARAMETRO:INTEGER,DES_EMPRESA:VARCHAR(100),VAL_INTERVALO_VERIFICACAO:INTEGER,"
    "QTD_TIME_OUT_WS:INTEGER,USA_PARADA_BACKUP:CHAR(1),HRA_INICIO_BACKUP:DATETIME,"
    "HRA_FIM_BACKUP:DATETIME";
const std::string kColunas320 = kColunasBase +
    ",tipo_integracao:char(1),url_zandor:varchar(200),url_atualizacao:varchar(200),"
    "versao_db:numeric(4,2)";

// The configuration database made from SQLite's base schema by the programs'
// own script runner, then read back with the sqlite3 command line.
class AtualizaBanco : public ::testing::Test {
 protected:
  void SetUp() override { NovaBase("config.db"); }

  // A fresh base in the program folder, opened as BancoSrv.
  void NovaBase(const std::string& nome) {
    banco_ = pasta / nome;
    CriaBancoSQLite(banco_, ScriptSchemaBase(tbSQLite));
    config.BancoSrv().SetTipo(tbSQLite);
    config.BancoSrv().SetDataBase(banco_);
    ASSERT_TRUE(Sucesso(config.BancoSrv().Abrir()));
    std::filesystem::remove(NomeArquivoLog(Date()));
  }

  // Runs SQL with the sqlite3 command line; returns what it printed.
  // The server's own tables (its hold, the next attempts of its waiting
  // rows, the pauses SEFAZ asked, the DF-e documents not yet handled) are
  // there, empty.
  void TabelasDoServidorVazias() {
  for (const char* tabela : kTabelasDoServidor)
    EXPECT_EQ(Sqlite(std::string("select count(*) from ") + tabela + ";"), "0") << tabela;
  }
  // A database made before the base schema held the server's own tables.
  void SemTabelasDoServidor() {
    for (const char* tabela : kTabelasDoServidor) Sqlite(std::string("drop table ") + tabela + ";");
  }
  std::string Sqlite(const std::string& sql) {
    const std::string script = pasta / "cli.sql";
    GravaArquivo(script, sql);
    std::string saida;
    EXPECT_EQ(Executa("sqlite3 -batch '" + banco_ + "' < '" + script + "'", &saida), 0) << sql << saida;
    while (!saida.empty() && saida.back() == '\n') saida.pop_back();
    return saida;
  }

  // The first `quantos` schema steps, applied by the command line: a run
  // that stopped after them.
  void AplicaPassos(size_t quantos) {
    std::string sql;
    const auto passos = PassosVersaoBanco(tbSQLite);
    for (size_t i = 0; i < quantos; ++i) sql += passos[i].comando + ";\n";
    Sqlite(sql);
  }

  std::string Colunas(const std::string& tabela) {
    return Sqlite("select group_concat(name || ':' || type, ',') from pragma_table_info('" + tabela + "');");
  }
  std::string Indices() {
    return Sqlite("select group_concat(name || ':' || lower(tbl_name), ',') from "
                  "(select name, tbl_name from sqlite_master where type = 'index' "
                  "and name not like 'sqlite_autoindex%' order by name);");
  }
  std::string DanfeNfe() {
    return Sqlite("select type from pragma_table_info('qzevnotas') where name = 'danfe_nfe';");
  }
  std::string VersaoGravada() { return Sqlite("select versao_db from qzev_parametros;"); }

  // The texts of today's log lines (after "] -> ").
  std::vector<std::string> LinhasLog() {
    std::vector<std::string> linhas;
    if (!ArquivoExiste(NomeArquivoLog(Date()))) return linhas;
    std::istringstream texto(LeArquivo(NomeArquivoLog(Date())));
    for (std::string linha; std::getline(texto, linha);) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      linhas.push_back(AnsiToUtf8(linha.substr(linha.find("] -> ") + 5)));
    }
    return linhas;
  }

  // The columns of qzevnotas that make its primary key, in order.
  std::string ChavePrimariaNotas() {
    return Sqlite("select group_concat(name, ',') from (select name from pragma_table_info('qzevnotas') "
                  "where pk > 0 order by pk);");
  }

  void ConfereEsquemaAtual() {
    EXPECT_EQ(Colunas("qzev_parametros"), kColunas320);
    // The steps' indexes, with the issued NF-e's when a start-up made it.
    const std::string passos = "isituacao:qzev_reqandamento,istatus:qzeventrada";
    const std::string indices = Indices();
    EXPECT_TRUE(indices == passos || indices == "inotas_emissao:qzevnotas," + passos) << indices;
    EXPECT_EQ(DanfeNfe(), "BYTE");
    EXPECT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA,CHAVE_NFE");
    EXPECT_EQ(Sqlite("select count(*) from sqlite_master where name = 'QZEV_NOTAS_CHAVE';"), "0");
    EXPECT_EQ(VersaoGravada(), "3.3");
    EXPECT_DOUBLE_EQ(config.GetVersaoBanco(), 3.3);
  }

  void InsereEmpresa(const std::string& cnpj, const std::string& senhaCertificado, const std::string& senhaEmail) {
    TParams p;
    p.Add("CNPJ").SetAsString(cnpj);
    p.Add("PASSWD").SetAsString(senhaCertificado);
    p.Add("SENHA").SetAsString(senhaEmail);
    config.BancoSrv().Conexao()->Executa(
        "insert into QZEV_EMPRESAS (CNPJ, ID_SERVER, ID_INSTANCIA, PASSWD_CERTIFICADO, SENHA_EMAIL)"
        " values (:CNPJ, 'ERP01', 'MATRIZ', :PASSWD, :SENHA)",
        p);
  }
  std::string Senha(const std::string& cnpj, const char* coluna) {
    return Sqlite(std::string("select ") + coluna + " from QZEV_EMPRESAS where CNPJ = '" + cnpj + "';");
  }
  static TLugarSenha Lugar(const char* coluna, const std::string& cnpj) {
    return LugarSenhaEmpresa(coluna, cnpj, "ERP01", "MATRIZ");
  }

  PastaProgramaTemporaria pasta;
  TConfigNFe config;
  std::string banco_;
};

std::vector<std::string> Verifica(TConfigNFe& config, bool* resultado = nullptr) {
  std::vector<std::string> linhas;
  const bool ok = VerificaVersaoBanco(config, [&](const std::string& l) { linhas.push_back(l); });
  if (resultado) *resultado = ok;
  return linhas;
}

}  // namespace

TEST_F(AtualizaBanco, BaseSchemaHasTheTenTablesTheServersOwnAndTheSeedRows) {
  EXPECT_EQ(Sqlite("select count(*) from sqlite_master where type = 'table' and name <> 'sqlite_sequence';"), "16");
  TabelasDoServidorVazias();
  EXPECT_EQ(Colunas("qzev_parametros"), kColunasBase);
  EXPECT_EQ(Sqlite("select cod_parametro, val_intervalo_verificacao, qtd_time_out_ws, usa_parada_backup "
                   "from qzev_parametros;"),
            "0|5|10|N");
  EXPECT_EQ(Sqlite("select count(*), min(cod_uf), max(cod_uf), count(ws_autorizacao) from qzev_estados;"),
            "27|11|53|0");
  EXPECT_EQ(Sqlite("select des_uf from qzev_estados where cod_uf = 35;"), "São Paulo");
  EXPECT_EQ(Sqlite("select count(*) from pragma_table_info('qzev_webservice');"), "43");
  EXPECT_EQ(Indices(), "");
  EXPECT_EQ(DanfeNfe(), "");
  EXPECT_DOUBLE_EQ(config.GetVersaoBanco(), 2.0);
}

TEST_F(AtualizaBanco, FromTheBaseTo330AndThenNothingMore) {
  SemTabelasDoServidor();
  bool ok = false;
  EXPECT_EQ(Verifica(config, &ok),
            (std::vector<std::string>{"Verificando versão do Banco...", "Versão atual do Banco: 2.00",
                                      "Atualizando versão do Banco para versão: 3.30",
                                      "Atualização realizada com sucesso!",
                                      "Webservices da SEFAZ instalados: 15 conjuntos, com os webservices de 27 "
                                      "estados"}));
  EXPECT_TRUE(ok);
  ConfereEsquemaAtual();
  EXPECT_EQ(Sqlite("select tipo_integracao from qzev_parametros;"), "D");  // the DEFAULT fills row 0
  EXPECT_TRUE(LinhasLog().empty());  // nothing was passed over

  EXPECT_EQ(Verifica(config, &ok),
            (std::vector<std::string>{"Verificando versão do Banco...", "Versão atual do Banco: 3.30"}));
  EXPECT_TRUE(ok);
  // The server's own tables and the index the monitor reads its issued
  // NF-e in (newest first), made once.
  TabelasDoServidorVazias();
  EXPECT_EQ(Indices(), "inotas_emissao:qzevnotas,isituacao:qzev_reqandamento,istatus:qzeventrada");

  // The DANFE column keeps bytes as bytes, zero bytes included.
  Sqlite("insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE) values ('1@1@1', 7, 'K');");
  TCommand grava(config.BancoSrv().Conexao());
  grava.CommandText().Add("update qzevnotas set danfe_nfe = :PDF where ID_NFCAPA = 7");
  grava.ParamByName("PDF").SetAsBlob(std::string("%PDF\0\x01", 6));
  EXPECT_EQ(grava.Execute(), 1);
  EXPECT_EQ(Sqlite("select typeof(danfe_nfe), length(danfe_nfe) from qzevnotas;"), "blob|6");
}

TEST_F(AtualizaBanco, ReRunAfterAStopPassesOverWhatIsThere) {
  const auto passos = PassosVersaoBanco(tbSQLite);
  const struct {
    size_t aplicados;  // steps that ran before the stop
    double versaoLida;
    std::vector<std::string> passadosPorCima;  // log lines of the re-run
  } casos[] = {
      {2, 2.0,
       {"Comando não executado ao atualizar versão do banco: [duplicate column name: tipo_integracao] - Cmd: [" +
            passos[0].comando + "]",
        "Comando não executado ao atualizar versão do banco: [duplicate column name: url_zandor] - Cmd: [" +
            passos[1].comando + "]"}},
      {4, 2.0,  // VERSAO_DB there but empty: the update steps record the versions
       {"Comando não executado ao atualizar versão do banco: [duplicate column name: tipo_integracao] - Cmd: [" +
            passos[0].comando + "]",
        "Comando não executado ao atualizar versão do banco: [duplicate column name: url_zandor] - Cmd: [" +
            passos[1].comando + "]",
        "Comando não executado ao atualizar versão do banco: [duplicate column name: url_atualizacao] - Cmd: [" +
            passos[2].comando + "]",
        "Comando não executado ao atualizar versão do banco: [duplicate column name: versao_db] - Cmd: [" +
            passos[3].comando + "]"}},
      {6, 3.0,
       {"Comando não executado ao atualizar versão do banco: [index isituacao already exists] - Cmd: [" +
        passos[5].comando + "]"}},
      {9, 3.1,
       {"Comando não executado ao atualizar versão do banco: [duplicate column name: danfe_nfe] - Cmd: [" +
        passos[8].comando + "]"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("stopped after step " + std::to_string(c.aplicados));
    NovaBase("parcial" + std::to_string(c.aplicados) + ".db");
    AplicaPassos(c.aplicados);
    const double lida = config.GetVersaoBanco();
    EXPECT_DOUBLE_EQ(lida, c.versaoLida);
    const TResultadoOperacao atualizacao = config.AtualizaVersao(lida);
    EXPECT_TRUE(Sucesso(atualizacao));
    EXPECT_EQ(LinhasLog(), c.passadosPorCima);
    EXPECT_EQ(atualizacao.xMotivo, c.passadosPorCima.back());  // the last one passed over
    ConfereEsquemaAtual();
  }
}

TEST_F(AtualizaBanco, OnlyStepsAboveTheVersionReadRun) {
  // At 3.30 (or above) nothing runs, whatever the schema holds.
  EXPECT_TRUE(config.AtualizaVersao(3.3).sucesso);
  EXPECT_TRUE(config.AtualizaVersao(4.0).sucesso);
  EXPECT_EQ(Colunas("qzev_parametros"), kColunasBase);

  // At 3.00 with the 3.00 steps done, reading 3.10 runs only the 3.20 and
  // 3.30 steps.
  AplicaPassos(5);
  EXPECT_DOUBLE_EQ(config.GetVersaoBanco(), 3.0);
  EXPECT_TRUE(config.AtualizaVersao(3.1).sucesso);
  EXPECT_EQ(Indices(), "");
  EXPECT_EQ(DanfeNfe(), "BYTE");
  EXPECT_EQ(VersaoGravada(), "3.3");
}

// An installation made before the documents were kept under their key: its
// qzevnotas keyed by the company and the invoice id alone, at 3.20, with
// documents of two companies (an NF-e cancelled, one with a correction
// letter, one stored without its key, DANFEs with zero bytes).
class NotasAntigas : public AtualizaBanco {
 protected:
  void SetUp() override {
    AtualizaBanco::SetUp();
    Sqlite("drop table qzevnotas;\n"
           "CREATE TABLE qzevnotas (ID_EMPRESA VARCHAR(120) NOT NULL, ID_NFCAPA INTEGER NOT NULL, XML TEXT,"
           " DATA_EMISSAO DATETIME, qtd_impressa INTEGER, CNPJ VARCHAR(14), CHAVE_NFE VARCHAR(44),"
           " NRO_DOCUMENTO INTEGER, SERIE_DOCUMENTO INTEGER, XML_CANC TEXT, XML_EVENTO TEXT,"
           " PRIMARY KEY (ID_EMPRESA, ID_NFCAPA));");
    AplicaPassos(10);
    Sqlite("insert into qzevnotas values ('11222333000181@ERP01@MATRIZ', 10203040, '<nfeProc>1</nfeProc>',"
           " '2024-12-10 10:15:30', 1, '11222333000181', '35241211222333000181550010000000011102030405', 1, 1,"
           " '<procEventoNFe>canc</procEventoNFe>', NULL, X'255044460001FF');\n"
           "insert into qzevnotas values ('11222333000181@ERP01@MATRIZ', 555, '<nfeProc>2</nfeProc>',"
           " '2024-12-11 08:00:00', 1, '11222333000181', '35241211222333000181550010000000021000005556', 2, 1,"
           " NULL, '<procEventoNFe>cce</procEventoNFe>', NULL);\n"
           "insert into qzevnotas values ('11222333000181@ERP01@MATRIZ', 777, '<nfeProc>3</nfeProc>',"
           " '2024-12-11 09:00:00', 1, '11222333000181', NULL, 3, 1, NULL, NULL, NULL);\n"
           "insert into qzevnotas values ('01234567000195@ERP01@FILIAL', 10203040, '<nfeProc>4</nfeProc>',"
           " '2024-12-12 17:45:00', 1, '01234567000195', '41241201234567000195550020000000091102030401', 9, 2,"
           " NULL, NULL, X'00');");
  }
  // Every row with every value, its bytes as hex, in the key's order.
  std::string Linhas() {
    return Sqlite("select ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ, quote(CHAVE_NFE),"
                  " NRO_DOCUMENTO, SERIE_DOCUMENTO, quote(XML_CANC), quote(XML_EVENTO), quote(danfe_nfe)"
                  " from qzevnotas order by ID_EMPRESA, ID_NFCAPA;");
  }
};

TEST_F(NotasAntigas, TheUpgradeKeysTheDocumentsByTheirKeyKeepingEveryRowAsItWas) {
  ASSERT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA");
  const std::string colunas = Colunas("qzevnotas");
  std::string antes = Linhas();
  bool ok = false;
  EXPECT_EQ(Verifica(config, &ok).at(1), "Versão atual do Banco: 3.20");
  EXPECT_TRUE(ok);
  ConfereEsquemaAtual();
  EXPECT_EQ(Colunas("qzevnotas"), colunas);
  // The one row without a key holds an empty one: the key is part of the row's.
  const std::string semChave = "|NULL|3|1|";
  antes.replace(antes.find(semChave), semChave.size(), "|''|3|1|");
  EXPECT_EQ(Linhas(), antes);
  EXPECT_EQ(Sqlite("select count(*) from qzevnotas;"), "4");

  // Another NF-e of the first company with the same cNF fits beside it; the
  // same key twice does not.
  Sqlite("insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE, XML) values ('11222333000181@ERP01@MATRIZ',"
         " 10203040, '35241211222333000181550010000000051102030403', '<nfeProc>5</nfeProc>');");
  EXPECT_EQ(Sqlite("select count(*) from qzevnotas where ID_NFCAPA = 10203040;"), "3");
  std::string saida;
  GravaArquivo(pasta / "dup.sql",
               "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE) values ('11222333000181@ERP01@MATRIZ',"
               " 10203040, '35241211222333000181550010000000051102030403');");
  EXPECT_NE(Executa("sqlite3 -batch '" + banco_ + "' < '" + std::string(pasta / "dup.sql") + "'", &saida), 0);
  EXPECT_NE(saida.find("UNIQUE constraint failed"), std::string::npos) << saida;
}

// The re-keying is done whole or not at all: one that fails half-way (here
// a view over the table the rename must rewrite, which names what the
// drop took away) leaves the old table, its rows and the version as they
// were, and says which statement failed.
TEST_F(NotasAntigas, AReKeyingThatFailsHalfWayLeavesTheTableAsItWas) {
  Sqlite("create view vnotas as select ID_EMPRESA, CHAVE_NFE from qzevnotas;");
  const std::string antes = Linhas();
  bool ok = true;
  const std::vector<std::string> linhas = Verifica(config, &ok);
  EXPECT_FALSE(ok);
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_EQ(linhas[3].rfind("Erro ao atualizar versão do banco: [", 0), 0u) << linhas[3];
  EXPECT_NE(linhas[3].find("] - Cmd: [ALTER TABLE QZEV_NOTAS_CHAVE RENAME TO qzevnotas]"), std::string::npos)
      << linhas[3];
  EXPECT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA");
  EXPECT_EQ(Linhas(), antes);
  EXPECT_EQ(Sqlite("select count(*) from sqlite_master where name = 'QZEV_NOTAS_CHAVE';"), "0");
  EXPECT_EQ(VersaoGravada(), "3.2");

  // Without the view, the next start re-keys it.
  Sqlite("drop view vnotas;");
  EXPECT_EQ(Verifica(config, &ok).at(3), "Atualização realizada com sucesso!");
  EXPECT_TRUE(ok);
  ConfereEsquemaAtual();
}

// A table of more rows than a part: the rows go over in parts, each
// followed by a word on the progress, and a stop asked at any word before
// the commit leaves
// the table, its rows and the version as they were; the next start copies
// it whole.
class NotasEmPartes : public NotasAntigas {
 protected:
  void SetUp() override {
    NotasAntigas::SetUp();
    // 450 more NF-e of the second company: 454 rows, three parts.
    Sqlite("insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, CHAVE_NFE) with recursive n(i) as (select 1 union"
           " all select i + 1 from n where i < 450) select '01234567000195@ERP01@FILIAL', 20000000 + i,"
           " '<nfeProc>' || i || '</nfeProc>', '4124120123456700019555002' || printf('%019d', i) from n;");
  }
  // Every word the upgrade says; false at the word numbered `paraEm`.
  std::vector<TAndamentoAtualizacao> andamentos;
  TResultadoOperacao Atualiza(int paraEm = -1) {
    return config.AtualizaVersao(3.20, [&](const TAndamentoAtualizacao& andamento) {
      andamentos.push_back(andamento);
      return static_cast<int>(andamentos.size()) - 1 != paraEm;
    });
  }
};

TEST_F(NotasEmPartes, TheCopyGoesInPartsSayingItsProgressAndTheTimeUntilTheNextWord) {
  std::string antes = Linhas();
  const std::string semChave = "|NULL|3|1|";
  antes.replace(antes.find(semChave), semChave.size(), "|''|3|1|");
  EXPECT_TRUE(Sucesso(Atualiza()));
  ConfereEsquemaAtual();
  EXPECT_EQ(Linhas(), antes);
  const std::string copiando = "Atualizando o banco para 3.30: copiando qzevnotas - ";
  struct TPalavra {
    std::string situacao;
    int percentual;
  };
  const std::vector<TPalavra> esperadas = {{copiando + "início", 0},
                                           {copiando + "200 de 454 linhas (44%)", 44},
                                           {copiando + "400 de 454 linhas (88%)", 88},
                                           {copiando + "454 de 454 linhas (100%)", 100},
                                           // committed, before SQLite copies its WAL into the file
                                           {"Atualizando o banco para 3.30: gravando a cópia no arquivo do banco",
                                            100}};
  ASSERT_EQ(andamentos.size(), esperadas.size());
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    EXPECT_EQ(andamentos[i].situacao, esperadas[i].situacao);
    EXPECT_EQ(andamentos[i].percentual, esperadas[i].percentual);
    EXPECT_GE(andamentos[i].segundosAteOProximo, 60) << andamentos[i].situacao;
  }
}

TEST_F(NotasEmPartes, AStopAskedAtAnyWordLeavesTheTableAsItWasAndTheNextStartCopiesItWhole) {
  const std::string antes = Linhas();
  // Before the transaction, after the first part, after the last one.
  for (const int paraEm : {0, 1, 3}) {
    SCOPED_TRACE(paraEm);
    andamentos.clear();
    const TResultadoOperacao resultado = Atualiza(paraEm);
    EXPECT_FALSE(resultado.sucesso);
    EXPECT_EQ(resultado.xMotivo, kTextoAtualizacaoInterrompida);
    EXPECT_EQ(andamentos.size(), static_cast<std::size_t>(paraEm + 1));
    EXPECT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA");
    EXPECT_EQ(Linhas(), antes);
    EXPECT_EQ(Sqlite("select count(*) from sqlite_master where name = 'QZEV_NOTAS_CHAVE';"), "0");
    EXPECT_EQ(VersaoGravada(), "3.2");
  }
  andamentos.clear();
  EXPECT_TRUE(Sucesso(Atualiza()));
  ConfereEsquemaAtual();
  EXPECT_EQ(Sqlite("select count(*) from qzevnotas;"), "454");
}

// A table already under the access key (a base schema that never ran the
// steps) may hold NF-e of one company and invoice id on both sides of a
// part's end: every one of them goes over once.
TEST_F(AtualizaBanco, RowsOfOneInvoiceIdAcrossTheEndOfAPartGoOverOnce) {
  Sqlite("insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE) with recursive n(i) as (select 1 union"
         " all select i + 1 from n where i < 205) select '1@1@1', case when i between 199 and 203 then 199 else i"
         " end, 'K' || i from n;");
  bool ok = false;
  Verifica(config, &ok);
  EXPECT_TRUE(ok);
  ConfereEsquemaAtual();
  EXPECT_EQ(Sqlite("select count(*), count(distinct CHAVE_NFE) from qzevnotas;"), "205|205");
  EXPECT_EQ(Sqlite("select count(*) from qzevnotas where ID_NFCAPA = 199;"), "5");
}

TEST_F(AtualizaBanco, AnyOtherErrorStopsTheUpgrade) {
  AplicaPassos(5);
  Sqlite("drop table qzeventrada;");
  SemTabelasDoServidor();
  bool ok = true;
  const auto linhas = Verifica(config, &ok);
  EXPECT_FALSE(ok);
  ASSERT_FALSE(linhas.empty());
  const std::string& mensagem = linhas.back();  // the start-up reports the failure ...
  EXPECT_EQ(mensagem.rfind("Erro ao atualizar versão do banco: [", 0), 0u) << mensagem;
  EXPECT_NE(mensagem.find("qzeventrada"), std::string::npos) << mensagem;
  const std::string cauda = "] - Cmd: [create index istatus on qzeventrada(status)]";
  ASSERT_GE(mensagem.size(), cauda.size());
  EXPECT_EQ(mensagem.substr(mensagem.size() - cauda.size()), cauda);
  EXPECT_TRUE(LinhasLog().empty());  // ... the upgrade itself does not log it

  EXPECT_EQ(Indices(), "isituacao:qzev_reqandamento");  // the step before ran
  EXPECT_EQ(DanfeNfe(), "");                             // the steps after did not
  EXPECT_EQ(VersaoGravada(), "3");                       // still 3.00
  // The server's own tables are there all the same.
  TabelasDoServidorVazias();
}

TEST_F(AtualizaBanco, VersionReadAsANumberOr2WhenItCannotBe) {
  const struct { const char* caso; const char* sql; double versao; } casos[] = {
      {"no VERSAO_DB column", "", 2.0},
      {"empty VERSAO_DB", "alter table qzev_parametros add versao_db numeric(4,2);", 2.0},
      {"3.10", "update qzev_parametros set versao_db = 3.10;", 3.1},
      {"text with a comma", "update qzev_parametros set versao_db = '3,20';", 3.2},
      {"text with a point", "update qzev_parametros set versao_db = '3.00';", 3.0},
      {"not a number", "update qzev_parametros set versao_db = 'x';", 2.0},
      {"no row 0", "update qzev_parametros set versao_db = 3.2, cod_parametro = 1;", 2.0},
      {"no table", "drop table qzev_parametros;", 2.0},
  };
  for (const auto& c : casos) {
    if (*c.sql) Sqlite(c.sql);
    EXPECT_DOUBLE_EQ(config.GetVersaoBanco(), c.versao) << c.caso;
  }
  TConfigNFe semConexao;  // never opened
  EXPECT_DOUBLE_EQ(semConexao.GetVersaoBanco(), 2.0);
}

TEST(VersaoBanco, VersionTextsReadWithoutLocale) {
  const struct { const char* texto; bool ok; double versao; } casos[] = {
      {"3.00", true, 3.0}, {"3,00", true, 3.0}, {"3.10", true, 3.1}, {"3,2", true, 3.2},
      {"99", true, 99.0},  {"", false, 0},      {"3.1.0", false, 0}, {"3,1,0", false, 0},
      {" 3.00", false, 0}, {"-3", false, 0},    {"abc", false, 0},
  };
  for (const auto& c : casos) {
    const std::optional<double> v = LeNumeroVersao(c.texto);
    EXPECT_EQ(v.has_value(), c.ok) << c.texto;
    if (c.ok && v) {
      EXPECT_DOUBLE_EQ(*v, c.versao) << c.texto;
    }
  }
  EXPECT_EQ(FormataVersao(3.1), "3.10");
  EXPECT_EQ(FormataVersao(3.0), "3.00");
  EXPECT_EQ(FormataVersao(2.0), "2.00");
  EXPECT_EQ(FormataVersao(3.199999), "3.20");
}

TEST(VersaoBanco, StepsPerKind) {
  for (TTipoBanco tipo : {tbOracle, tbSqlServer, tbSQLite, tbInformix, tbOutro}) {
    const auto passos = PassosVersaoBanco(tipo);
    ASSERT_EQ(passos.size(), 16u);
    std::string versoes;
    for (const auto& p : passos) {
      versoes += p.versao + " ";
      EXPECT_EQ(p.comando.find(';'), std::string::npos);
    }
    EXPECT_EQ(versoes, "3.00 3.00 3.00 3.00 3.00 3.10 3.10 3.10 3.20 3.20 3.30 3.30 3.30 3.30 3.30 3.30 ");
    // The re-keying of qzevnotas is one transaction, its first step alone
    // begins it.
    for (std::size_t i = 0; i < passos.size(); ++i) EXPECT_EQ(passos[i].comOAnterior, i > 10) << i;
    EXPECT_EQ(passos[14].comando.find("qzevnotas"), passos[14].comando.rfind("qzevnotas")) << passos[14].comando;
    EXPECT_NE(passos[14].comando.find("QZEV_NOTAS_CHAVE"), std::string::npos) << passos[14].comando;
    EXPECT_EQ(passos[15].comando, "update qzev_parametros set versao_db = 3.30");
    EXPECT_EQ(passos[0].comando, "alter table qzev_parametros ADD tipo_integracao char(1) DEFAULT 'D'");
    EXPECT_EQ(passos[9].comando, "update qzev_parametros set versao_db = 3.20");
  }
  EXPECT_EQ(PassosVersaoBanco(tbInformix)[8].comando, "alter table qzevnotas add danfe_nfe BYTE");
  EXPECT_EQ(PassosVersaoBanco(tbSQLite)[8].comando, "alter table qzevnotas add danfe_nfe BYTE");
  EXPECT_EQ(PassosVersaoBanco(tbOracle)[8].comando, "alter table qzevnotas add danfe_nfe BLOB");
  EXPECT_EQ(PassosVersaoBanco(tbSqlServer)[8].comando, "alter table qzevnotas add danfe_nfe VARBINARY(MAX)");
  // The new table is the kind's own of its base schema, under another name.
  for (TTipoBanco tipo : {tbOracle, tbSqlServer, tbSQLite, tbInformix}) {
    EXPECT_EQ(PassosVersaoBanco(tipo)[10].comando,
              TrocaSemCaixa(ComandoCriaTabela(tipo, "qzevnotas"), "CREATE TABLE qzevnotas", "CREATE TABLE QZEV_NOTAS_CHAVE"));
    EXPECT_NE(PassosVersaoBanco(tipo)[10].comando.find("PRIMARY KEY (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE)"),
              std::string::npos);
  }
  EXPECT_EQ(PassosVersaoBanco(tbSQLite)[14].comando, "ALTER TABLE QZEV_NOTAS_CHAVE RENAME TO qzevnotas");
  EXPECT_EQ(PassosVersaoBanco(tbOracle)[14].comando, "ALTER TABLE QZEV_NOTAS_CHAVE RENAME TO qzevnotas");
  EXPECT_EQ(PassosVersaoBanco(tbInformix)[14].comando, "RENAME TABLE QZEV_NOTAS_CHAVE TO qzevnotas");
  EXPECT_EQ(PassosVersaoBanco(tbSqlServer)[14].comando, "EXEC sp_rename 'QZEV_NOTAS_CHAVE', 'qzevnotas'");
}

TEST(VersaoBanco, AlreadyExistsInTheWordsOfEachKind) {
  const struct { TTipoBanco tipo; const char* mensagem; bool existe; } casos[] = {
      {tbInformix, "Column (tipo_integracao) already exists in table.", true},
      {tbInformix, "Index (isituacao) already exists in database.", true},
      {tbInformix, "Column (x) Already Exists In table.", false},  // letter case counts
      {tbInformix, "duplicate column name: x", false},
      {tbSQLite, "duplicate column name: tipo_integracao", true},
      {tbSQLite, "index isituacao already exists", true},
      {tbSQLite, "no such table: qzeventrada", false},
      {tbOracle, "ORA-01430: column being added already exists in table", true},
      {tbOracle, "ORA-00955: name is already used by an existing object", true},
      {tbOracle, "ORA-00942: table or view does not exist", false},
      {tbSqlServer, "[42S21] (2705) Column names in each table must be unique.", true},
      {tbSqlServer, "[42S11] (1913) The operation failed because an index or statistics with name "
                    "'isituacao' already exists on table 'qzev_reqandamento'.", true},
      {tbSqlServer, "[42S21] [Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Column names in "
                    "each table must be unique. Column name 'url_zandor' in table 'qzev_parametros' "
                    "is specified more than once.", true},
      {tbSqlServer, "[42S02] (208) Invalid object name 'qzeventrada'.", false},
      {tbSqlServer, "(27050) something else", false},
      {tbOutro, "Column (x) already exists in table.", true},
      {tbOutro, "duplicate column name: x", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ErroObjetoJaExiste(c.mensagem, c.tipo), c.existe) << c.tipo << ": " << c.mensagem;
}

// An ODBC kind runs the same upgrade through unixODBC (here Debian's SQLite
// ODBC driver under the Informix driver name). The re-keying of qzevnotas
// makes the table in Informix's types, which SQLite does not read: the
// group fails as one, through the driver's transaction, and leaves the
// table and the version of the steps before it.
TEST_F(AtualizaBanco, AnOdbcKindRunsTheUpgradeThroughUnixOdbc) {
  if (DriverSqliteOdbc().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
  RegistraDriversOdbc(pasta, {"TezmoNFe Informix"});
  config.BancoSrv().SetTipo(tbInformix);
  ASSERT_TRUE(Sucesso(config.BancoSrv().Abrir()));
  EXPECT_EQ(config.BancoSrv().Conexao()->DriverName(), "ODBC");
  EXPECT_DOUBLE_EQ(config.GetVersaoBanco(), 2.0);
  const TResultadoOperacao atualizacao = config.AtualizaVersao(2.0);
  EXPECT_FALSE(atualizacao.sucesso);
  EXPECT_NE(atualizacao.xMotivo.find("Cmd: [CREATE TABLE QZEV_NOTAS_CHAVE ("), std::string::npos)
      << atualizacao.xMotivo;
  EXPECT_NE(atualizacao.xMotivo.find("DATETIME YEAR TO SECOND"), std::string::npos) << atualizacao.xMotivo;
  EXPECT_EQ(Colunas("qzev_parametros"), kColunas320);
  EXPECT_EQ(Indices(), "isituacao:qzev_reqandamento,istatus:qzeventrada");
  EXPECT_EQ(DanfeNfe(), "BYTE");
  EXPECT_EQ(Sqlite("select count(*) from sqlite_master where name = 'QZEV_NOTAS_CHAVE';"), "0");
  EXPECT_EQ(VersaoGravada(), "3.2");
}

// Passwords protected before values were bound get bound by the upgrade
// the programs run at start-up, each for its own column and company; bound
// and plain values are left as they are, and a second start has nothing to do.
TEST_F(AtualizaBanco, TheStartUpBindsTheCompaniesUnboundPasswords) {
  const char* const kA = "11222333000181";
  const char* const kB = "99888777000166";
  const std::string vinculadaB = ProtegeSenha("pfx-b", Lugar(kColunaSenhaCertificado, kB));
  InsereEmpresa(kA, SenhaSemLugar("pfx-a", ArquivoChaveSenha()), SenhaSemLugar("smtp-a", ArquivoChaveSenha()));
  InsereEmpresa(kB, vinculadaB, "smtp-em-claro");

  bool ok = false;
  const std::vector<std::string> linhas = Verifica(config, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Senhas das empresas vinculadas ao seu lugar (coluna e empresa): 2"),
            linhas.end())
      << ::testing::PrintToString(linhas);
  for (const auto& [coluna, outra, senha] : {std::tuple{kColunaSenhaCertificado, kColunaSenhaEmail, "pfx-a"},
                                             std::tuple{kColunaSenhaEmail, kColunaSenhaCertificado, "smtp-a"}}) {
    const std::string armazenada = Senha(kA, coluna);
    EXPECT_EQ(armazenada.rfind(kMarcaSenhaNoLugar, 0), 0u) << coluna;
    EXPECT_EQ(RevelaSenha(armazenada, Lugar(coluna, kA)), senha) << coluna;
    EXPECT_THROW(RevelaSenha(armazenada, Lugar(outra, kA)), ESenhaProtegida) << coluna;
    EXPECT_THROW(RevelaSenha(armazenada, Lugar(coluna, kB)), ESenhaProtegida) << coluna;
  }
  EXPECT_EQ(Senha(kB, kColunaSenhaCertificado), vinculadaB);
  EXPECT_EQ(Senha(kB, kColunaSenhaEmail), "smtp-em-claro");
  for (const std::string& linha : LinhasLog()) EXPECT_EQ(linha.find("pfx-a"), std::string::npos) << linha;

  const std::string depois = Senha(kA, kColunaSenhaCertificado);
  const std::vector<std::string> segunda = Verifica(config);
  EXPECT_EQ(std::count_if(segunda.begin(), segunda.end(),
                          [](const std::string& l) { return l.find("Senha") == 0; }),
            0)
      << ::testing::PrintToString(segunda);
  EXPECT_EQ(Senha(kA, kColunaSenhaCertificado), depois);
}

// A program without the key (the configuration program on a host the key
// file was not copied to) leaves the unbound values as they are, says so
// without the value, makes no key, and starts as usual; with the key back
// the next start binds them.
TEST_F(AtualizaBanco, WithoutTheKeyTheUnboundPasswordsStayAndAreBoundLater) {
  const char* const kA = "11222333000181";
  ProtegeSenha("makes the key", Lugar(kColunaSenhaCertificado, kA));
  const std::string semLugar = SenhaSemLugar("pfx-a", ArquivoChaveSenha());
  InsereEmpresa(kA, semLugar, "");
  const std::string chave = ArquivoChaveSenha();
  std::filesystem::rename(chave, pasta / "guardada");

  bool ok = false;
  const std::vector<std::string> linhas = Verifica(config, &ok);
  EXPECT_TRUE(ok);
  const auto linha = std::find_if(linhas.begin(), linhas.end(),
                                  [](const std::string& l) { return l.rfind("Senha não vinculada", 0) == 0; });
  ASSERT_NE(linha, linhas.end()) << ::testing::PrintToString(linhas);
  EXPECT_NE(linha->find("TezmoNFe.chave"), std::string::npos) << *linha;
  EXPECT_EQ(linha->find(semLugar.substr(4)), std::string::npos) << *linha;
  EXPECT_EQ(Senha(kA, kColunaSenhaCertificado), semLugar);
  EXPECT_FALSE(ArquivoExiste(chave)) << "no key is made to bind with";

  std::filesystem::rename(pasta / "guardada", chave);
  Verifica(config);
  EXPECT_EQ(RevelaSenha(Senha(kA, kColunaSenhaCertificado), Lugar(kColunaSenhaCertificado, kA)), "pfx-a");
}
