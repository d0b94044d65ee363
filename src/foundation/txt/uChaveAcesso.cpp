/*
 * Cuts an access key into its parts by fixed places, and checks a key against the document it
 * should name. The check runs in order: the key's form, then each field through a table, then the
 * check digit. It stops at the first failure and returns its message, so a caller sees one
 * difference at a time.
 */
#include "foundation/txt/uChaveAcesso.h"

#include <algorithm>

#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"

TChaveAcesso PartesChave(const std::string& chave) {
  auto parte = [&chave](std::size_t inicio, std::size_t tamanho) {
    // substr throws when the start is past the end, so the start is held to the size: a
    // 10-character key gives 4 characters for the part at 7 and "" for the one at 21.
    return chave.substr(std::min(inicio - 1, chave.size()), tamanho);
  };
  return {parte(1, 2), parte(3, 2), parte(7, 14), parte(21, 2), parte(23, 3), parte(26, 9), parte(36, 8)};
}

std::string SemZerosAEsquerda(const std::string& texto) {
  const auto inicio = texto.find_first_not_of('0');
  // Reached by an empty text as well as by one of zeros only.
  if (inicio == std::string::npos) return "0";
  const std::string resto = texto.substr(inicio);
  return std::all_of(resto.begin(), resto.end(), [](char c) { return c >= '0' && c <= '9'; }) ? resto : "0";
}

namespace {

// A field of digits as the key holds it: left-padded with zeros to its
// width; "" when it is not digits or is longer than the width.
std::string NaLarguraDaChave(const std::string& valor, std::size_t largura) {
  // "7" at width 3 gives "007". The empty result equals no cut of the key, so an unusable field
  // ends as a refusal.
  if (valor.empty() || valor.size() > largura || !SoDigitos(valor)) return {};
  return std::string(largura - valor.size(), '0') + valor;
}

}  // namespace

std::optional<std::string> RecusaDaChave(const std::string& chave, const TDocumentoDaChave& documento) {
  // This has to come first: the cuts below rely on 44 characters, and the later messages show the
  // key as it is because it holds digits only.
  if (!ChaveAcessoValida(chave)) return "chave de acesso [" + ValorParaLog(chave) + "] não tem 44 dígitos";
  const std::string anoMes = documento.dhEmi.size() >= 7 && documento.dhEmi[4] == '-'
                                 ? documento.dhEmi.substr(2, 2) + documento.dhEmi.substr(5, 2)
                                 : std::string();
  // The CPF counts only when there is no CNPJ. Each must have its exact length, 11 or 14, before
  // padding, so a shortened number is not filled up with zeros and accepted.
  const bool porCpf = documento.cnpj.empty();
  const struct {
    const char* parte;
    const char* campo;
    std::size_t inicio, largura;
    // The padded form is what gets compared; the document's own text is kept for the message.
    std::string esperado, lido;
  } campos[] = {
      {"UF", "ide/cUF", 1, 2, NaLarguraDaChave(documento.cUF, 2), documento.cUF},
      {"ano e mês", "ide/dhEmi", 3, 4, SoDigitos(anoMes) ? anoMes : std::string(), documento.dhEmi},
      {porCpf ? "CPF" : "CNPJ", porCpf ? "emit/CPF" : "emit/CNPJ", 7, 14,
       porCpf ? (documento.cpf.size() == 11 ? NaLarguraDaChave(documento.cpf, 14) : std::string())
              : (documento.cnpj.size() == 14 ? NaLarguraDaChave(documento.cnpj, 14) : std::string()),
       porCpf ? documento.cpf : documento.cnpj},
      {"modelo", "ide/mod", 21, 2, NaLarguraDaChave(documento.mod, 2), documento.mod},
      {"série", "ide/serie", 23, 3, NaLarguraDaChave(documento.serie, 3), documento.serie},
      {"número", "ide/nNF", 26, 9, NaLarguraDaChave(documento.nNF, 9), documento.nNF},
      {"tipo de emissão", "ide/tpEmis", 35, 1, NaLarguraDaChave(documento.tpEmis, 1), documento.tpEmis},
      {"código numérico", "ide/cNF", 36, 8, NaLarguraDaChave(documento.cNF, 8), documento.cNF},
  };
  for (const auto& c : campos) {
    const std::string daChave = chave.substr(c.inicio - 1, c.largura);
    if (daChave != c.esperado)
      return std::string(c.parte) + " da chave de acesso [" + daChave + "] difere de " + c.campo + " [" +
             ValorParaLog(c.lido) + "] - chave [" + chave + "]";
  }
  // The rows above cover places 1 to 43 without a gap, so only the last digit is still unchecked
  // here.
  const std::string digito = Modulo11(chave.substr(0, 43), 9, false);
  if (chave.substr(43) != digito)
    return "dígito verificador da chave de acesso [" + chave.substr(43) + "] errado, o certo é [" + digito +
           "] - chave [" + chave + "]";
  return std::nullopt;
}
