#pragma once
// What one step of an operation gives back to the runner: whether it did
// what it is for, and the code and text it ends with (SEFAZ's own, or one
// of the system's codes). Every function that may fail without raising
// gives its failure back the same way, in every floor (a refused write, an
// invalid document, a database that does not open), so no failure is
// passed over unseen; one that makes a value gives it inside the result
// (TResultadoComValor).

#include <optional>
#include <string>

#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uDataHora.h"

struct [[nodiscard]] TResultadoOperacao {
  bool sucesso = false;
  TCodigoStatus cStat{};
  std::string xMotivo{};
  // The step's call was put off until then (a pause SEFAZ asked): the row
  // is not tried again before.
  std::optional<TDateTime> adiadaAte{};
};

// The result of a function that makes a value: the value on success
// (value-initialised on failure), with the same fields.
//
//   const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(certificado, xml, "infNFe");
//   if (!assinatura.sucesso) throw EErroPexo(TCodigoPexo::cpErroAssinatura, assinatura.xMotivo);
//   Envia(assinatura.valor);
template <typename T>
struct [[nodiscard]] TResultadoComValor : TResultadoOperacao {
  T valor{};
};

// A result with one of the system's codes.
inline TResultadoOperacao Resultado(bool sucesso, TCodigoPexo codigo, std::string texto) {
  return {.sucesso = sucesso, .cStat = codigo, .xMotivo = std::move(texto)};
}

