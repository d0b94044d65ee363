#pragma once
// Helpers of the DANFE tests: fixtures, documents made from them, and the
// independent readers (pdftotext, pdftoppm, zbarimg) of the PDFs.

#include <QImage>
#include <string>
#include <vector>

namespace danfe_teste {

// The fixtures of tests/fixtures/danfe.
std::string Fixture(const std::string& nome);
// `texto` with the first `de` replaced by `para` (which must be there).
std::string Troca(std::string texto, const std::string& de, const std::string& para);
// The 4.00 sale with `n` more items appended.
std::string VendaComItens(int n);
// The 4.00 sale in homologation with the widest values its fields hold: item
// 1 with a 22-character code, origin and CSOSN, a 6-character unit, a
// 4-decimal quantity, 15-digit values and 100% rates; 15-digit totals.
std::string VendaValoresMaximos();
// A small BMP logo.
std::string LogoBmp();

// pdftotext of pages [primeira, ultima] (0: to the end); -layout when asked.
std::string TextoPdf(const std::string& pdf, int primeira = 1, int ultima = 0, bool layout = false);
// The same with every run of blanks made one blank.
std::string TextoPdfNormalizado(const std::string& pdf, int primeira = 1, int ultima = 0);
int PaginasPdf(const std::string& pdf);
// The word boxes of `palavra` on `pagina`, in design units (1/96 inch).
struct TCaixaPalavra {
  double x = 0, y = 0, xFim = 0, yFim = 0;
};
std::vector<TCaixaPalavra> PosicoesPalavra(const std::string& pdf, int pagina, const std::string& palavra);
// Every word of pages [primeira, ultima] (0: to the end) with its box, in reading order.
struct TPalavraPdf {
  std::string texto;
  TCaixaPalavra caixa;
};
std::vector<TPalavraPdf> PalavrasPdf(const std::string& pdf, int primeira = 1, int ultima = 0);
// Whether one of them starts within 2 units of (x, y).
bool PalavraEm(const std::string& pdf, int pagina, const std::string& palavra, double x, double y);
// A page rendered at `dpi`, without anti-aliasing (text pixels are black).
QImage PaginaImagem(const std::string& pdf, int pagina, int dpi);
// The font size, in points, of every text run the page's content stream
// sets (its Tf operators, the streams inflated here), with where the run
// starts in design units; `girado`: inside a turned frame (the landscape
// stub), whose positions are not the page's.
struct TCorridaPdf {
  double tamanho = 0, x = 0, y = 0;  // y: the baseline
  bool girado = false;
};
std::vector<TCorridaPdf> CorridasPdf(const std::string& pdf, int pagina);
// The size of the run a word of `palavras` starts in (0: none found).
double TamanhoDaPalavra(const std::vector<TCorridaPdf>& corridas, const TCaixaPalavra& palavra);
// The barcodes zbarimg reads on a page rendered at 300 dpi.
std::vector<std::string> CodigosDeBarras(const std::string& pdf, int pagina);

}  // namespace danfe_teste
