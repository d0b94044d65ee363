#pragma once
// The bounds of an ERP request the intake reads. A text beyond them is
// refused (9014) before it is split or parsed, so no single request takes
// the memory and the time of every company; a request within them is
// served in memory proportional to its size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/requisicao/uErroPexo.h"
#include "server/tipos/uTipoRequisicao.h"

inline constexpr std::size_t kMaximoBytesRequisicao = 4 * 1024 * 1024;  // bytes of ARQUIVO

// The first line of a text (up to its first line break), without
// splitting the rest.
std::string PrimeiraLinha(const std::string& texto);

// The items of an emission text: its product records (3000) as the
// emission's reader takes them, however the lines are broken, counted
// without splitting the text.
std::size_t ItensDaEmissao(const std::string& texto);

// The refusal of a text of `bytes` bytes when that is beyond the byte bound
// (the size the database gives before the text is read, or the text's own).
std::optional<EErroPexo> AlemDoLimiteDeBytes(std::uint64_t bytes);

// The refusal of a text of the kind `tipo` (its row of the catalogue; null:
// a text that names no kind) that is beyond the bounds: its bytes, and the
// items its kind takes (TTipoRequisicao::maximoItens); none when it is
// within them.
std::optional<EErroPexo> ForaDosLimites(const std::string& texto, const TTipoRequisicao* tipo);
