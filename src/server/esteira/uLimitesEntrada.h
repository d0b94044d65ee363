#pragma once
// The bounds of an ERP request the intake reads. A text beyond them is
// refused (9014) before it is split or parsed, so no single request takes
// the memory and the time of every company; a request within them is
// served in memory proportional to its size.

#include <cstddef>
#include <optional>
#include <string>

#include "foundation/requisicao/uErroPexo.h"

inline constexpr std::size_t kMaximoBytesRequisicao = 4 * 1024 * 1024;  // bytes of ARQUIVO
inline constexpr int kMaximoItensNfe = 990;                             // items SEFAZ takes in one NF-e

// The first line of a text (up to its first line break), without
// splitting the rest.
std::string PrimeiraLinha(const std::string& texto);

// The items of an emission text: its product records (3000), counted
// without splitting the text.
int ItensDaEmissao(const std::string& texto);

// The refusal of a text of the kind `tipoKind` that is beyond the bounds;
// none when it is within them.
std::optional<TErroPexo> ForaDosLimites(const std::string& texto, const std::string& tipoKind);
