#pragma once
// The NF-e's repeatable groups as the emission request's records fill them,
// one table per TXT layout (3.10, 4.00): each group of the layout's schema
// that may occur more than once, the most times its schema lets it occur in
// its holder, the records each of which adds one occurrence, and the record
// that opens a new holder. The reader keeps every group within its maximum
// and the intake refuses a request beyond them before it is read, so no
// request builds more of a group than a valid NF-e holds.
//
// A valid NF-e also fits SEFAZ's message (kMaximoBytesMensagemSefaz): each
// occurrence takes at least the bytes of its element with its required
// children (`menorTamanho`, each value one character), so the occurrences of
// a request, weighed by those sizes, are bounded by what that message holds
// (GrupoAlemDosLimites) whatever the nesting of items, DI and volumes allows.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/txt/uTxtFramework.h"

// SEFAZ's bound on the message of a call (500 KB), so on the largest valid
// NF-e: a larger message is refused unread, with its rejection 214.
inline constexpr std::size_t kMaximoBytesMensagemSefaz = 500 * 1024;

struct TGrupoRepetido {
  std::string_view grupo;  // the schema's element: "detPag"
  int maximo;              // its maxOccurs in its holder
  // The records each of which adds one occurrence; none for a group the
  // request's records do not fill.
  std::vector<std::string_view> registros;
  // The records that open a new holder, where the count starts again ("3000"
  // for an item's groups; "3000" and "3001" for a DI's additions); none: the
  // NF-e holds the group once.
  std::vector<std::string_view> abremGrupoPai;
  // The fewest bytes of one occurrence in a valid NF-e.
  std::size_t menorTamanho;
  // A group whose occurrences are codes of one field of the record, joined
  // by "##" (the product's NVE): the field's name; empty for a group of
  // whole records.
  std::string_view campo = {};
};

// The groups of layout 3.10 (QzevTxtEnvio) and 4.00 (QzevTxtEnvio400).
std::span<const TGrupoRepetido> GruposRepetidosEnvio310();
std::span<const TGrupoRepetido> GruposRepetidosEnvio400();
// The groups of the emission layout `layout` (one of the two lists above);
// none for any other list.
std::span<const TGrupoRepetido> GruposRepetidosDoLayout(const TLayoutTxt& layout);
// The emission layout a request whose first line is `primeiraLinha` is read
// with: 4.00 when it holds "0000;4.00;", 3.10 otherwise.
const TLayoutTxt& LayoutEnvioDaLinha(std::string_view primeiraLinha);
// The maximum of `grupo` in `layout`'s table; a group not in it is a fault of
// the caller (std::logic_error).
int MaximoDoGrupo(const TLayoutTxt& layout, std::string_view grupo);

// The occurrences of NVE codes a field holds, as the reader splits it: one
// more than its "##", none for an empty field.
std::size_t CodigosDoCampo(std::string_view valor);

// A group a request holds beyond its bound.
struct TGrupoExcedido {
  std::string grupo;
  std::size_t limite;      // its maximum in one holder, or what the message holds
  std::size_t recebido;    // the occurrences counted
  bool porMensagem;        // beyond what a valid NF-e holds rather than its maximum
};

// The first group of `texto`, read through the emission layout `layout` as the
// reader reads its lines (PercorreLinhas, RegistroDaLinha), beyond its
// maximum in one holder; or, when none is, the group with the most
// occurrences when all of them weigh more than kMaximoBytesMensagemSefaz. Counted
// without splitting the text.
std::optional<TGrupoExcedido> GrupoAlemDosLimites(std::string_view texto, const TLayoutTxt& layout);
