/*
 * Judges a request text by its cheapest test first: the byte count, then, for a kind with an item
 * maximum, the number of product records and the repeated groups of its layout. The first bound
 * passed gives the refusal, whose text states the bound and what was received; an empty optional
 * means none was passed.
 */
#include "server/esteira/uLimitesEntrada.h"

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTxtFramework.h"

std::string PrimeiraLinha(const std::string& texto) {
  const std::size_t fim = texto.find_first_of("\r\n");
  // Without a line break fim is npos and substr takes the whole text.
  return texto.substr(0, fim);
}

std::size_t ItensDaEmissao(const std::string& texto) { return ContaRegistros(texto, kRegistroItem); }

std::optional<EErroPexo> AlemDoLimiteDeBytes(std::uint64_t bytes) {
  // The bound itself is accepted: 4194304 bytes pass, 4194305 are refused.
  if (bytes <= kMaximoBytesRequisicao) return std::nullopt;
  return EErroPexo(TCodigoPexo::cpForaDosLimites, kTextoForaDosLimitesBytes + FormataMilhar(kMaximoBytesRequisicao) +
                                                      "] bytes - recebido: [" + FormataMilhar(bytes) + "]");
}

std::optional<EErroPexo> ForaDosLimites(const std::string& texto, const TTipoRequisicao* tipo) {
  if (auto recusa = AlemDoLimiteDeBytes(texto.size())) return recusa;
  // A null kind, or one whose maximoItens is 0, is held to the byte bound alone: the group limits
  // are skipped along with the item count.
  if (tipo && tipo->maximoItens > 0) {
    const std::size_t itens = ItensDaEmissao(texto);
    if (itens > static_cast<std::size_t>(tipo->maximoItens))
      return EErroPexo(TCodigoPexo::cpForaDosLimites, kTextoForaDosLimitesItens + std::to_string(tipo->maximoItens) +
                                                          "] - recebido: [" + FormataMilhar(itens) + "]");
    if (const auto grupo = GrupoAlemDosLimites(texto, LayoutEnvioDaLinha(PrimeiraLinha(texto))))
      return EErroPexo(TCodigoPexo::cpForaDosLimites,
                       kTextoForaDosLimitesGrupo + grupo->grupo + "] que " +
                           (grupo->porMensagem ? "as [" + FormataMilhar(grupo->limite) +
                                                     "] que cabem na mensagem de 500 KB da SEFAZ"
                                               : "o limite de [" + FormataMilhar(grupo->limite) + "] do schema") +
                           " - recebido: [" + FormataMilhar(grupo->recebido) + "]");
  }
  return std::nullopt;
}
