#include "server/uPexoRespostaErp.h"

#include <vector>

#include "foundation/xml/uXmlFramework.h"
#include "server/uLinhasErp.h"

namespace {

// The line kept after the row's text: " - Retorno pendente: [line]" for an
// NF-e's line (as rows of earlier versions hold it), " - Retorno pendente
// (kind K): [line]" for the other return kinds.
constexpr const char* kMarca = " - Retorno pendente";
constexpr const char* kAbre = ": [";
constexpr const char* kKind = " (kind ";

constexpr int kKindNfe = 0;
constexpr int kKindCancelamento = 1;

TLinhaPendente Linha(const std::vector<std::string>& campos, int kind) {
  return {MontaLinhaRetorno(campos), kind, ""};
}

}  // namespace

std::string ComLinhaPendente(const std::string& descricao, const std::string& linha, int kind) {
  const std::string rotulo = kind == kKindNfe ? "" : kKind + std::to_string(kind) + ")";
  return descricao + kMarca + rotulo + kAbre + linha + "]";
}

std::optional<TLinhaPendente> LinhaPendente(const std::string& descricao) {
  const std::size_t marca = descricao.rfind(kMarca);
  if (marca == std::string::npos || descricao.empty() || descricao.back() != ']') return std::nullopt;
  std::size_t p = marca + std::string(kMarca).size();
  int kind = kKindNfe;
  if (descricao.compare(p, std::string(kKind).size(), kKind) == 0) {
    p += std::string(kKind).size();
    const std::size_t fim = descricao.find(')', p);
    if (fim == std::string::npos || fim == p) return std::nullopt;
    for (std::size_t i = p; i < fim; ++i)
      if (descricao[i] < '0' || descricao[i] > '9') return std::nullopt;
    kind = std::stoi(descricao.substr(p, fim - p));
    p = fim + 1;
  }
  if (descricao.compare(p, std::string(kAbre).size(), kAbre) != 0) return std::nullopt;
  p += std::string(kAbre).size();
  return TLinhaPendente{descricao.substr(p, descricao.size() - p - 1), kind, descricao.substr(0, marca)};
}

std::optional<TLinhaPendente> LinhaDeFalha(const std::string& tipoKind, const std::string& xml,
                                           const std::string& chave, const std::string& cStat,
                                           const std::string& xMotivo) {
  if (tipoKind == "EVENTO" || tipoKind == "CANCELAMENTO") {
    const std::string evento = SeparaTagXml(xml, "evento", true);
    return Linha(CamposEvento(evento, "", cStat, xMotivo, chave, "", ""),
                 KindRetornoEvento(SeparaTagXml(evento, "tpEvento", false)));
  }
  if (tipoKind == "INUTILIZACAO") {
    std::vector<std::string> campos = CamposInutilizacao(SeparaTagXml(xml, "inutNFe", true));
    campos[3] = cStat;
    campos[4] = xMotivo;
    return Linha(campos, kKindInutilizacao);
  }
  // Cancel-or-void before its road is known: the cancellation's line.
  if (tipoKind == "CANCINUT") return Linha({"", cStat, xMotivo, chave, "", "", ""}, kKindCancelamento);
  // A request no reader knows: the NF-e's refusal line, its code and text.
  if (tipoKind == kTipoKindDesconhecido)
    return Linha({"", "", "", chave, "", "", "", cStat, xMotivo, "", "", ""}, kKindNfe);
  return std::nullopt;
}
