#pragma once
// The ERP's answer to a request that failed before SEFAZ did anything, and
// the answer kept on a work row until it is written.
//
// Every request of a kind that answers the ERP (emission, events, voiding,
// cancel-or-void) gets exactly one line in qzevsaida. A failure that
// certainly did not reach SEFAZ is answered with its code and text; the
// line is first kept on the work row, after a mark in DESCR_STATUS, with the
// row at 3, and the finalisation pass writes it together with the row's
// move to 9 (also after a stop, or when the ERP's table refused it once).
// A failure that may have reached SEFAZ is never answered as a failure: the
// row waits at 0 with 9013 and the operation settles it at the next tick.

#include <optional>
#include <string>

struct TLinhaPendente {
  std::string Linha;      // the line as it goes to qzevsaida
  int Kind = 0;           // its return kind (qzevsaida.KIND)
  std::string Descricao;  // the row's own text, without the line
};

// `descricao` followed by the mark and the line to write.
std::string ComLinhaPendente(const std::string& descricao, const std::string& linha, int kind);
// The line kept in a row's text, when it holds one.
std::optional<TLinhaPendente> LinhaPendente(const std::string& descricao);

// The line that tells the ERP a request of `tipoKind` failed with `cStat`
// and `xMotivo` before anything reached SEFAZ, its fields taken from the
// request's unsigned message `xml` where it has them. None for the kinds
// that answer otherwise: an emission is answered by its finalisation, a
// consultation and a print request write no line.
std::optional<TLinhaPendente> LinhaDeFalha(const std::string& tipoKind, const std::string& xml,
                                           const std::string& chave, const std::string& cStat,
                                           const std::string& xMotivo);

// The work-row kind of a request text whose first line names no kind.
inline constexpr const char* kTipoKindDesconhecido = "DESCONHECIDO";
