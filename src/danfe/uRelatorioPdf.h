#pragma once
// The report as a PDF file written here: the pages of uRelatorioBandas laid
// out by Qt as for the printer, the same glyphs of the same font files at
// the same places. Each font file is read once per process; a document
// embeds, per face it uses, the subset of the glyphs it draws.

#include <string>
#include <vector>

#include "danfe/uRelatorioBandas.h"

namespace relatorio {

// The document information dictionary of the file.
struct TInfoPdf {
  std::string titulo, assunto, autor, criador;
};

// Every page (A4, no margins) as the bytes of a PDF file, each page laid
// out, drawn and compressed before the next one is laid out.
std::string RelatorioPdf(const TPaginasRelatorio& paginas, const TInfoPdf& info);
// The same written to `caminho`; GravaArquivoPdf writes bytes already made.
// Both throw std::runtime_error when the file cannot be written. The file is
// written beside its name and renamed into place, never through a symlink
// or another account's file (foundation/texto/uArquivoSeguro.h): Work/ may
// be writable by others.
void GravaRelatorioPdf(const std::string& caminho, const TPaginasRelatorio& paginas, const TInfoPdf& info);
void GravaArquivoPdf(const std::string& caminho, const std::string& bytes);

}  // namespace relatorio
