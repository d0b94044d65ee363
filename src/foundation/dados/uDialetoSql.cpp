#include "foundation/dados/uDialetoSql.h"

#include <cstdio>
#include <regex>

#include "foundation/texto/uTexto.h"

namespace {

// Whether `palavra` stands anywhere in the statement, letter case ignored.
// Each rule's pattern holds a word of its own, which most statements lack:
// its regular expression (far slower than this look) runs only where the
// word is.
bool TemPalavra(const std::string& comando, const std::string& palavra) {
  const char primeira = Minuscula(palavra[0]);
  for (std::size_t i = 0; i + palavra.size() <= comando.size(); ++i)
    if (Minuscula(comando[i]) == primeira && TemNaPosicaoSemCaixa(comando, i, palavra)) return true;
  return false;
}

const std::regex& PadraoForReadOnly() {
  static const std::regex padrao(R"((^|\s+)for\s+read\s+only\s*(;?)\s*$)", std::regex::icase);
  return padrao;
}

const std::regex& PadraoMdy() {
  static const std::regex padrao(R"(\bmdy\s*\(\s*(\d{1,2})\s*,\s*(\d{1,2})\s*,\s*(\d{4})\s*\))",
                                 std::regex::icase);
  return padrao;
}

std::string LiteralData(TTipoBanco tipo, int mes, int dia, int ano) {
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", ano, mes, dia);
  switch (tipo) {
    case tbSQLite:
      return std::string("'") + iso + "'";
    case tbOracle:
      return std::string("DATE '") + iso + "'";
    case tbSqlServer: {
      char compacta[16];
      std::snprintf(compacta, sizeof compacta, "%04d%02d%02d", ano, mes, dia);
      return std::string("CAST('") + compacta + "' AS DATE)";
    }
    default:
      return std::string("{d '") + iso + "'}";
  }
}

}  // namespace

std::string NomeTipoBanco(TTipoBanco tipo) {
  switch (tipo) {
    case tbOracle: return "ORACLE";
    case tbSqlServer: return "SQLSERVER";
    case tbSQLite: return "SQLITE";
    case tbInformix: return "INFORMIX";
    default: return "OUTRO";
  }
}

std::string RemoveForReadOnly(const std::string& comando) {
  if (!TemPalavra(comando, "only")) return comando;
  return std::regex_replace(comando, PadraoForReadOnly(), "$2");
}

std::string TrocaMdy(const std::string& comando, TTipoBanco tipo) {
  if (tipo == tbInformix || !TemPalavra(comando, "mdy")) return comando;
  std::string resultado;
  auto resto = comando.cbegin();
  for (std::sregex_iterator it(comando.begin(), comando.end(), PadraoMdy()), fim; it != fim; ++it) {
    const std::smatch& m = *it;
    resultado.append(resto, m[0].first);
    resultado += LiteralData(tipo, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    resto = m[0].second;
  }
  resultado.append(resto, comando.cend());
  return resultado;
}

bool SemComandoSql(const std::string& comando) {
  return comando.find_first_not_of(" \t\n\v\f\r;") == std::string::npos;
}

bool EhComandoDirtyRead(const std::string& comando) {
  if (!TemPalavra(comando, "dirty")) return false;
  static const std::regex padrao(R"(^\s*set\s+isolation\s+to\s+dirty\s+read\s*;?\s*$)",
                                 std::regex::icase);
  return std::regex_match(comando, padrao);
}

std::string PreparaComando(const std::string& comando, TTipoBanco tipo) {
  if (tipo == tbInformix) return comando;
  if (EhComandoDirtyRead(comando)) {
    switch (tipo) {
      case tbSqlServer: return "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED";
      case tbSQLite:
      case tbOracle: return "";
      default: return comando;
    }
  }
  return TrocaMdy(RemoveForReadOnly(comando), tipo);
}
