/*
 * Splits an SQL script into statements and runs them, on an open connection or to fill a new
 * SQLite file. Creating a file uses the transactional run, which in turn uses the splitter.
 */
#include "foundation/dados/uScriptSql.h"

#include <filesystem>

#include "foundation/dados/uDialetoSql.h"

std::vector<std::string> SeparaComandosSql(const std::string& script) {
  std::vector<std::string> comandos;
  std::string atual;
  char aspa = 0;  // the quote character of the quoted text we are in
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (aspa) {
      atual += c;
      if (c == aspa) aspa = 0;  // a doubled quote closes and reopens
    } else if (c == '\'' || c == '"') {
      aspa = c;
      atual += c;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
      atual += '\n';
    } else if (c == ';') {
      if (!SemComandoSql(atual)) comandos.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  // The last statement may lack its ";".
  if (!SemComandoSql(atual)) comandos.push_back(atual);
  for (auto& comando : comandos) {
    // Statements without content were left out above, so both searches find a character.
    comando.erase(0, comando.find_first_not_of(" \t\r\n"));
    comando.erase(comando.find_last_not_of(" \t\r\n") + 1);
  }
  return comandos;
}

void ExecutaScriptSql(TConexao& conexao, const std::string& script) {
  TTransacao transacao(conexao);
  for (const std::string& comando : SeparaComandosSql(script)) conexao.Executa(comando);
  transacao.Commit();
}

void CriaBancoSQLite(const std::string& arquivo, const std::string& script) {
  // Must stay ahead of the try: the catch deletes the file, which may only be one made here.
  if (std::filesystem::exists(arquivo)) throw EErroBanco("O banco " + arquivo + " já existe");
  TConexao conexao;
  conexao.SetDriverName("SQLite");
  conexao.SetTipo(tbSQLite);
  conexao.Params().Add("Database=" + arquivo);
  conexao.Params().Add("OpenMode=CreateUTF8");
  try {
    conexao.Open();
    ExecutaScriptSql(conexao, script);
    conexao.Close();
  } catch (...) {
    // any failure: no half-made database file stays
    conexao.Close();
    // With an error_code the removal does not throw, so the original error goes on.
    std::error_code ignorado;
    std::filesystem::remove(arquivo, ignorado);
    throw;
  }
}
