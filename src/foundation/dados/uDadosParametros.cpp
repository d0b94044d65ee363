/*
 * Finds the ":NAME" markers of an SQL text and keeps a list of parameters in step with them.
 * AcompanhaSql gets the distinct names from NomesParametros, which itself runs ConvertePosicional,
 * so the list and the "?" text come from the same scan and agree on what counts as a marker.
 * Redefine then carries the values over by name, ignoring letter case.
 */
#include "foundation/dados/uDadosParametros.h"
#include "foundation/texto/uTexto.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// The cast matters: isalpha and isalnum are undefined for negative values, which accented bytes
// give where char is signed.
bool InicioNome(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ParteNome(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

void TParam::SetAsString(const std::string& texto) { SetValue(TValor::Texto(texto)); tipo_ = ftString; }
void TParam::SetAsMemo(const std::string& texto) { SetValue(TValor::Memo(texto)); tipo_ = ftMemo; }
void TParam::SetAsInteger(std::int64_t valor) { SetValue(TValor::Inteiro(valor)); tipo_ = ftInteger; }
void TParam::SetAsFloat(double valor) { SetValue(TValor::Real(valor)); tipo_ = ftFloat; }
void TParam::SetAsDateTime(TDateTime valor) { SetValue(TValor::DataHora(valor)); tipo_ = ftDateTime; }
void TParam::SetAsBlob(const std::string& bytes) { SetValue(TValor::Bytes(bytes)); tipo_ = ftBlob; }
void TParam::Clear() { valor_ = TValor(); }

TParam* TParams::FindParam(const std::string& nome) {
  for (auto& p : itens_)
    if (IguaisSemCaixa(p->Name(), nome)) return p.get();
  return nullptr;
}

const TParam* TParams::FindParam(const std::string& nome) const {
  return const_cast<TParams*>(this)->FindParam(nome);
}

TParam& TParams::ParamByName(const std::string& nome) {
  if (TParam* p = FindParam(nome)) return *p;
  throw std::invalid_argument("Parâmetro [" + nome + "] não encontrado");
}

const TParam& TParams::ParamByName(const std::string& nome) const {
  return const_cast<TParams*>(this)->ParamByName(nome);
}

TParam& TParams::Add(const std::string& nome) {
  if (TParam* p = FindParam(nome)) return *p;
  // Each parameter has its own allocation, so references handed out earlier survive the growth of
  // the vector.
  itens_.push_back(std::make_unique<TParam>(nome));
  return *itens_.back();
}

void TParams::Redefine(const std::vector<std::string>& nomes) {
  std::vector<std::unique_ptr<TParam>> novos;
  for (const auto& nome : nomes) {
    // Entries already moved to `novos` are null here, hence the test of `p` before its name is
    // read.
    auto existente = std::find_if(itens_.begin(), itens_.end(),
                                  [&](const auto& p) { return p && IguaisSemCaixa(p->Name(), nome); });
    if (existente != itens_.end()) novos.push_back(std::move(*existente));
    else novos.push_back(std::make_unique<TParam>(nome));
  }
  // Parameters whose names are gone are destroyed here; kept ones stay at the same address.
  itens_ = std::move(novos);
}

void TParams::AcompanhaSql(const std::string& sql) {
  // The flag tells a first call with an empty text from a repeated one.
  if (acompanhando_ && sql == sqlAcompanhado_) return;
  Redefine(NomesParametros(sql));
  sqlAcompanhado_ = sql;
  acompanhando_ = true;
}

// One pass, copying everything but the markers: "a = :ID and b = ':X'" gives "a = ? and b = ':X'"
// and the single name ID.
TSqlPosicional ConvertePosicional(const std::string& sql) {
  TSqlPosicional resultado;
  std::string& saida = resultado.texto;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name; a doubled quote stays inside.
      std::size_t fim = i + 1;
      while (fim < n) {
        if (sql[fim] == c) {
          if (fim + 1 < n && sql[fim + 1] == c) { fim += 2; continue; }
          break;
        }
        ++fim;
      }
      // Steps past the closing quote, or stops at the end when the quote is never closed.
      fim = std::min(fim + 1, n);
      saida.append(sql, i, fim - i);
      i = fim;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // Without a line break, find gives npos, the largest size_t, so min picks n.
      const std::size_t fim = std::min(sql.find('\n', i), n);
      saida.append(sql, i, fim - i);
      i = fim;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t achado = sql.find("*/", i + 2);
      const std::size_t fim = achado == std::string::npos ? n : achado + 2;
      saida.append(sql, i, fim - i);
      i = fim;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // Both colons are taken at once; otherwise the second one in "::text" would start a marker.
      saida += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && InicioNome(sql[i + 1])) {
      std::size_t fim = i + 1;
      while (fim < n && ParteNome(sql[fim])) ++fim;
      resultado.nomes.push_back(sql.substr(i + 1, fim - i - 1));
      saida += '?';
      i = fim;
    } else {
      saida += c;
      ++i;
    }
  }
  return resultado;
}

std::vector<std::string> NomesParametros(const std::string& sql) {
  std::vector<std::string> nomes;
  // The range keeps the temporary result alive during the loop. Of ":Id" and ":ID" the first
  // spelling stays.
  for (const auto& nome : ConvertePosicional(sql).nomes)
    if (std::none_of(nomes.begin(), nomes.end(), [&](const auto& n) { return IguaisSemCaixa(n, nome); }))
      nomes.push_back(nome);
  return nomes;
}
