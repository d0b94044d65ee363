/*
 * Rewrites a schema script line by line for one database kind. The main loop keeps two states,
 * inside a table and inside a row's INSERT, and they decide whether a line goes through the column
 * rewriter, the literal rewriter or straight to the output. It relies on the source's layout:
 * statements start at the line's beginning, one column stands on each line, and a table ends with
 * a line starting with ");".
 */
#include "foundation/dados/uEscritaSchemaBase.h"

#include <cstddef>
#include <regex>
#include <sstream>
#include <string_view>
#include <vector>

#include "foundation/dados/uTipoBanco.h"

namespace {

// The numbered column as db/tabelas.sql declares it.
constexpr std::string_view kNumeradaSqlite = "INTEGER PRIMARY KEY AUTOINCREMENT";

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

// The type of a column line as the kind declares it: `tipo` with its
// length (`tamanho`, empty when none).
std::string TipoDoTipo(const TDescritorTipoBanco& tipo, const std::string& sqlite, const std::string& tamanho) {
  const std::string comoEscrito = tamanho.empty() ? sqlite : sqlite + "(" + tamanho + ")";
  // The first row that fits wins, so a row with a length limit must stand before the unlimited one
  // of the same type. A limited row is skipped when the column has no length or a longer one; a
  // "%" in the chosen type receives the length.
  for (const TTipoColuna& mapa : tipo.tiposColuna) {
    if (mapa.sqlite != sqlite) continue;
    if (mapa.ateTamanho > 0 && (tamanho.empty() || std::stoi(tamanho) > mapa.ateTamanho)) continue;
    std::string declarado(mapa.tipo);
    if (const std::size_t onde = declarado.find('%'); onde != std::string::npos) declarado.replace(onde, 1, tamanho);
    return declarado;
  }
  return comoEscrito;
}

// A column line ("  NAME TYPE[(n)] rest") with its type as the kind's.
std::string ColunaDoTipo(const TDescritorTipoBanco& tipo, const std::string& linha) {
  // "  NOME VARCHAR(20) NOT NULL" splits into "  NOME ", "VARCHAR", "20" and " NOT NULL". Exactly
  // one blank must follow the name and the type must be in capitals; a line of another shape stays
  // as written.
  static const std::regex coluna(R"(^(\s+[A-Za-z_][A-Za-z0-9_]* )([A-Z]+)(?:\((\d+)\))?(.*)$)");
  std::smatch partes;
  if (!std::regex_match(linha, partes, coluna)) return linha;
  const std::string declarada = partes[2].str() + partes[4].str();  // the numbered column has no length
  if (!tipo.colunaNumerada.empty() && declarada.starts_with(kNumeradaSqlite))
    return partes[1].str() + std::string(tipo.colunaNumerada) + declarada.substr(kNumeradaSqlite.size());
  return partes[1].str() + TipoDoTipo(tipo, partes[2].str(), partes[3].str()) + partes[4].str();
}

// The text literals of a line of a row's statement with the kind's prefix.
std::string LiteraisDoTipo(const TDescritorTipoBanco& tipo, const std::string& linha) {
  // The prefix goes before opening quotes only: with prefix N, 'D''Avila' becomes N'D''Avila'. The
  // quote state starts anew on each line, so a literal must close on the line where it opens.
  if (tipo.prefixoTexto.empty()) return linha;
  std::string saida;
  bool dentro = false;
  for (std::size_t i = 0; i < linha.size(); ++i) {
    if (linha[i] == '\'') {
      if (dentro && i + 1 < linha.size() && linha[i + 1] == '\'') {  // a quote inside the literal
        saida += "''";
        ++i;
        continue;
      }
      if (!dentro) saida += tipo.prefixoTexto;
      dentro = !dentro;
    }
    saida += linha[i];
  }
  return saida;
}

}  // namespace

std::string EscreveSchemaBase(const std::string& tabelas, const TDescritorTipoBanco& tipo) {
  const std::vector<std::string> entrada = Linhas(tabelas);
  std::vector<std::string> saida;
  bool emTabela = false, emLinha = false;
  for (std::size_t i = 0; i < entrada.size(); ++i) {
    const std::string& linha = entrada[i];
    if (linha.starts_with("CREATE TABLE")) {
      emTabela = true;
      // The sequence a numbered column needs goes before the table and its comment.
      bool numerada = false;
      // Looks ahead to the table's end, because the sequence has to be placed before lines that
      // are already in the output.
      for (std::size_t j = i; j < entrada.size() && !entrada[j].starts_with(");"); ++j)
        numerada = numerada || entrada[j].find(kNumeradaSqlite) != std::string::npos;
      if (numerada && !tipo.antesDaNumerada.empty()) {
        // Steps back over the table's comment lines, giving the order sequence, blank line,
        // comment, CREATE TABLE.
        std::size_t antes = saida.size();
        while (antes > 0 && saida[antes - 1].starts_with("--")) --antes;
        const std::vector<std::string> sequencia = Linhas(std::string(tipo.antesDaNumerada));
        saida.insert(saida.begin() + static_cast<std::ptrdiff_t>(antes), sequencia.begin(), sequencia.end());
        saida.insert(saida.begin() + static_cast<std::ptrdiff_t>(antes + sequencia.size()), "");
      }
      saida.push_back(linha);
      continue;
    }
    if (linha.starts_with("INSERT")) emLinha = true;
    if (emTabela) {
      saida.push_back(ColunaDoTipo(tipo, linha));
    } else if (emLinha && !linha.starts_with("--")) {
      saida.push_back(LiteraisDoTipo(tipo, linha));
    } else {
      saida.push_back(linha);
    }
    // The states end only after the line is written, so an INSERT's last line still gets its
    // prefixes.
    if (emTabela && linha.starts_with(");")) emTabela = false;
    if (emLinha && !linha.empty() && linha.back() == ';') emLinha = false;
  }
  std::string texto(tipo.comentarioSchema);
  texto += "--\n";
  for (const std::string& linha : saida) texto += linha + "\n";
  return texto;
}
