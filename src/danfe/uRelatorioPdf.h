#pragma once
// The report written as a PDF file by cairo: the pages of uRelatorioBandas
// laid out by Qt as for the printer, drawn with the same glyphs of the same
// font files at the same places. Cairo embeds each font face as the subset
// of glyphs the document uses and reads each font file once per process,
// where Qt's PDF writer looked every face over again for every document.

#include <string>
#include <vector>

#include "danfe/uRelatorioBandas.h"

namespace relatorio {

// The document information dictionary of the file.
struct TInfoPdf {
  std::string titulo, assunto, autor, criador;
};

// Writes every page (A4, no margins) to `caminho`. Throws std::runtime_error
// when the file cannot be written.
void GravaRelatorioPdf(const std::string& caminho, const std::vector<TPaginaRelatorio>& paginas,
                       const TInfoPdf& info);

}  // namespace relatorio
