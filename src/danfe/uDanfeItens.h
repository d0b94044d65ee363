#pragma once
// The item table of the DANFE: the records of the item rows (one record per
// printed row), how they are filled from the document's items, and how they
// are spread over the pages.

#include <optional>
#include <string>
#include <vector>

#include "danfe/uDanfeDados.h"

// One printed row of the item table. A field never set prints as an empty
// box; text fields are cut to their sizes when set.
struct TLinhaDanfe {
  std::optional<std::string> CODIGO, DESCRICAO, NMB, CST, CFOP, UNIDADE;
  std::optional<double> QUANTIDADE, VAL_UNITARIO, VAL_TOTAL, BC_ICMS, VAL_ICMS, VAL_IPI, ALI_ICMS,
      ALI_IPI, VAL_DESC;
  std::optional<std::string> SEPARADOR;  // "S": dotted line above the row
  std::optional<std::string> UNITARIO_NFE;  // vUnCom as the document carries it, printed in its decimals
};

// Field sizes of the text fields, in characters (CST: origin and CST, or
// origin and CSOSN).
inline constexpr int kTamanhoCodigo = 28, kTamanhoDescricao = 180, kTamanhoNcm = 8, kTamanhoCst = 4,
                     kTamanhoCfop = 4, kTamanhoUnidade = 6;
// Width of the description column in characters.
inline constexpr int kLarguraDescricao = 41;
// Rows an item's texts take at most, so that the number of pages has a
// bound whatever the texts. A description (xProd: at most 120 characters in
// an authorised NF-e) wraps into 5 lines at most, an additional information
// without line breaks (infAdProd: at most 500) into 23; a text with more
// lines (many "#") is cut, its last row ending in kMarcaCorte.
inline constexpr int kMaximoLinhasDescricao = 5;
inline constexpr int kMaximoLinhasInformacao = 24;
inline constexpr const char* kMarcaCorte = "\u2026";  // "…"

// The rows of an item's text: no blank row at the start or at the end, never
// two blank rows in a row, at most `maximo` rows (the last one ending in
// kMarcaCorte when the text had more).
std::vector<std::string> LinhasLimitadas(const std::vector<std::string>& linhas, int maximo);

// Rows of the item table on page 1 and on each later page. The fill pads the
// table to 33 or 91 (= 33 + 58) rows, so both capacities close it neatly.
inline constexpr int kLinhasPrimeiraPagina = 33;
inline constexpr int kLinhasDemaisPaginas = 58;
// Rows of the item table on page 1 and on each later page of a layout
// (BlocosDanfe gives a layout's; the two above by default).
struct TCapacidadeItens {
  int primeira = kLinhasPrimeiraPagina;
  int demais = kLinhasDemaisPaginas;
};

// The rows of the items, in print order: per item its row, continuation rows
// of a long description (kMaximoLinhasDescricao rows in all at most), rows
// of its additional information (as LinhasLimitadas gives them) and the tail
// of a long code; then the blank rows that pad the table to the rows of
// page 1 (33 in portrait, when fewer than 32 are filled) or of pages 1 and
// 2 (91: 32 to 90 filled). An item with an empty description still gets
// its row.
std::vector<TLinhaDanfe> PreencheItensDanfe(const std::vector<TItemDanfe>& itens, TCapacidadeItens capacidade = {});

// Pages of the DANFE: the rows of each page as [primeira, primeira + quantidade).
// There is always at least one page, also without rows.
struct TPaginaItens {
  int primeira = 0;
  int quantidade = 0;
};
std::vector<TPaginaItens> PaginaItensDanfe(int totalLinhas, TCapacidadeItens capacidade = {});

// Whether the row `indice` (0-based) of `total` closes the item table with a
// line under it: the last row, and the last row of each page.
bool FechaTabelaItens(int indice, int total, TCapacidadeItens capacidade = {});
