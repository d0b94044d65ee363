#include "foundation/dados/uTipoBanco.h"

#include <array>

namespace {

using enum TCampoBanco;

const std::array<TDescritorTipoBanco, 4>& Tabela() {
  static const std::array<TDescritorTipoBanco, 4> tabela = {{
      {.tipo = tbOracle,
       .palavra = "ORACLE",
       .rotulo = "Oracle",
       .backend = "ODBC",
       .parametros = {{"DRIVER", Fixo, "TezmoNFe Oracle"}, {"DBQ", DataBase}, {"UID", Usuario}, {"PWD", Senha}},
       .tamanhoDoValor = {"DBMS_LOB.GETLENGTH(", ")"},
       .literalData = {"DATE '", "'"},
       .aceitaPontoEVirgula = false,
       .tipoBytes = "BLOB",
       .textosJaExiste = {"ORA-01430", "ORA-00955"},
       .renomeiaTabela = "ALTER TABLE @ANTIGA@ RENAME TO @NOVA@",
       .pastaSchema = "oracle"},
      {.tipo = tbSqlServer,
       .palavra = "SQLSERVER",
       .rotulo = "SQL Server",
       .backend = "ODBC",
       .parametros = {{"DRIVER", Fixo, "TezmoNFe SQLServer"},
                      {"DATABASE", DataBase},
                      {"SERVER", Host},
                      {"UID", Usuario},
                      {"PWD", Senha}},
       .usaHost = true,
       .tamanhoDoValor = {"DATALENGTH(", ")"},
       .literalData = {"CAST('", "' AS DATE)"},
       .dataCompacta = true,
       .leSemEsperarBloqueios = "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
       .tipoBytes = "VARBINARY(MAX)",
       // Errors 2705 (column names must be unique) and 1913 (index already
       // exists); through ODBC they come as the states 42S21 and 42S11.
       .textosJaExiste = {"[42S21]", "[42S11]"},
       .numerosJaExiste = {"2705", "1913"},
       .renomeiaTabela = "EXEC sp_rename '@ANTIGA@', '@NOVA@'",
       .pastaSchema = "sqlserver"},
      {.tipo = tbSQLite,
       .palavra = "SQLITE",
       .rotulo = "SQLite",
       .backend = "SQLite",
       .parametros = {{"Database", DataBase}, {"OpenMode", Fixo, "ReadWrite"}, {"LockingMode", Fixo, "Normal"}},
       .bancoEmArquivo = true,
       // The length of the value as bytes reads it: the SQLite backend asks
       // for a text or blob by its own means and uses this only for a short
       // value of another type.
       .tamanhoDoValor = {"length(CAST(", " AS BLOB))"},
       .literalData = {"'", "'"},
       // BYTE, the large-object type of Informix, which SQLite takes as well.
       .tipoBytes = "BYTE",
       .textosJaExiste = {"duplicate column name", "already exists"},
       .renomeiaTabela = "ALTER TABLE @ANTIGA@ RENAME TO @NOVA@",
       .pastaSchema = "sqlite"},
      // The statements this layer generates name tables without an owner,
      // which on Informix resolves them under the database's default owner.
      {.tipo = tbInformix,
       .palavra = "INFORMIX",
       .rotulo = "Informix",
       .backend = "ODBC",
       .parametros = {{"DRIVER", Fixo, "TezmoNFe Informix"},
                      {"SERVER", Host},
                      {"DATABASE", DataBase},
                      {"UID", Usuario},
                      {"PWD", Senha},
                      {"CLIENT_LOCALE", Fixo, "en_US.CP1252"}},
       .leituraSujaAoAbrir = true,
       .usaHost = true,
       .dialetoProprio = true,
       // The characters of a text.
       .tamanhoDoValor = {"length(", ")"},
       .leSemEsperarBloqueios = "SET ISOLATION TO DIRTY READ",
       .tipoBytes = "BYTE",
       .textosJaExiste = {"already exists in"},
       .renomeiaTabela = "RENAME TABLE @ANTIGA@ TO @NOVA@",
       .pastaSchema = "informix"},
  }};
  return tabela;
}

}  // namespace

std::string TMolde::Aplica(const std::string& valor) const {
  return std::string(prefixo) + valor + std::string(sufixo);
}

std::span<const TDescritorTipoBanco> DescritoresTipoBanco() { return Tabela(); }

const TDescritorTipoBanco* DescritorTipoBanco(TTipoBanco tipo) {
  for (const TDescritorTipoBanco& descritor : Tabela())
    if (descritor.tipo == tipo) return &descritor;
  return nullptr;
}

TTipoBanco TipoBancoDaPalavra(std::string_view palavra) {
  for (const TDescritorTipoBanco& descritor : Tabela())
    if (descritor.palavra == palavra) return descritor.tipo;
  return tbOutro;
}

std::string NomeTipoBanco(TTipoBanco tipo) {
  if (const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo)) return std::string(descritor->palavra);
  return tipo == tbConexaoAtual ? "CONEXAO_ATUAL" : "OUTRO";
}

std::string PalavrasTipoBanco(std::string_view separador, std::string_view ultimo) {
  std::string texto;
  const auto& tabela = Tabela();
  for (std::size_t i = 0; i < tabela.size(); ++i) {
    if (i > 0) texto += i + 1 == tabela.size() && !ultimo.empty() ? ultimo : separador;
    texto += tabela[i].palavra;
  }
  return texto;
}
