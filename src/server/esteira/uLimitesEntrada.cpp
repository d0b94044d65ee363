#include "server/esteira/uLimitesEntrada.h"

#include "foundation/requisicao/uPexoCodigos.h"

namespace {

constexpr const char* kRegistroItem = "3000;";

bool QuebraDeLinha(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string PrimeiraLinha(const std::string& texto) {
  const std::size_t fim = texto.find_first_of("\r\n");
  return texto.substr(0, fim);
}

int ItensDaEmissao(const std::string& texto) {
  const std::string registro = kRegistroItem;
  int itens = 0;
  for (std::size_t p = texto.find(registro); p != std::string::npos; p = texto.find(registro, p + 1))
    if (p == 0 || QuebraDeLinha(texto[p - 1])) ++itens;
  return itens;
}

std::optional<TErroPexo> ForaDosLimites(const std::string& texto, const TTipoRequisicao* tipo) {
  if (texto.size() > kMaximoBytesRequisicao)
    return TErroPexo(TCodigoPexo::cpForaDosLimites, kTextoForaDosLimitesBytes + FormataMilhar(kMaximoBytesRequisicao) +
                                                        "] bytes - recebido: [" + FormataMilhar(texto.size()) + "]");
  if (tipo && tipo->maximoItens > 0) {
    const int itens = ItensDaEmissao(texto);
    if (itens > tipo->maximoItens)
      return TErroPexo(TCodigoPexo::cpForaDosLimites, kTextoForaDosLimitesItens + std::to_string(tipo->maximoItens) +
                                                          "] - recebido: [" + FormataMilhar(itens) + "]");
  }
  return std::nullopt;
}
