#pragma once
// A small band-report layer over QPainter. A report is a list of pages, each
// a list of bands placed at a position; a band is a list of elements (frames,
// lines, texts, memos, pictures, Code 128 barcodes) at positions relative to
// its top-left corner. Everything is in design units: pixels at 96 dpi
// (0.2646 mm), so an A4 page is 794 x 1123 units. A report is prepared once
// and painted as often as wanted on any device (PDF, printer, preview),
// always the same; each of its pages is laid out when it is painted and let
// go after, so painting takes one page's memory whatever the number of pages.
//
// Font sizes are pixel sizes in design units, drawn in whole pixels (the
// next whole size up). The families are the Liberation
// fonts (metric twins of Arial, Times New Roman and Courier New), loaded from
// their files so the output does not depend on the machine's font settings.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace relatorio {

inline constexpr double kMilimetro = 96.0 / 25.4;  // design units per millimetre
inline constexpr double kLarguraA4 = 210.0 * kMilimetro;
inline constexpr double kAlturaA4 = 297.0 * kMilimetro;
// A font size in points as design units.
constexpr double Pontos(double pontos) { return pontos * 96.0 / 72.0; }

// What a text provider may use besides the data it captured.
struct TContextoPagina {
  int pagina = 1;        // 1-based
  int totalPaginas = 1;
};
// The text of a box; std::nullopt: the box is not printed.
using TTextoCaixa = std::function<std::optional<std::string>(const TContextoPagina&)>;

enum class TFamilia { Sans, Serif, Mono };  // Arial, Times New Roman, Courier New
struct TFonte {
  TFamilia familia = TFamilia::Sans;
  double tamanho = 13;
  bool negrito = false;
};

enum class TAlinhamento { Esquerda, Centro, Direita };

// Sides of a rectangle on which a line is drawn.
struct TBordas {
  bool esquerda = false, topo = false, direita = false, base = false;
};
inline constexpr TBordas kSemBordas{};
inline constexpr TBordas kTodasBordas{true, true, true, true};

struct TElemento {
  enum class TTipo { Moldura, Linha, Texto, Memo, Imagem, CodigoBarras };
  TTipo tipo = TTipo::Moldura;
  // Moldura, Memo, Imagem, CodigoBarras: the box. Linha: from the top-left
  // to the bottom-right corner. Texto: with a width, the box the text is
  // aligned in; with width 0 the text takes its own width and `x` is its
  // left edge, centre or right edge by the alignment.
  QRectF caixa;
  TBordas bordas;           // Moldura
  bool pontilhada = false;  // Linha
  TFonte fonte;             // Texto, Memo
  TAlinhamento alinhamento = TAlinhamento::Esquerda;
  bool fundoBranco = false;  // Texto: white behind the text
  // Texto with a width: a text wider than its box is drawn in a smaller size
  // of its font, down to kTamanhoMinimoAjuste, on the same baseline, so it
  // stays inside the box (the box must hold it at that size).
  bool reduzParaCaber = false;
  double tamanhoMinimo = 0;  // with reduzParaCaber: its floor when not kTamanhoMinimoAjuste
  // Texto with a width and a height (TextoAjustado): a text still too wide
  // at the floor size (kTamanhoMinimoAjuste) is wrapped in that size over
  // the lines the box's height holds, the last one cut with "…".
  bool quebraECorta = false;
  // With quebraECorta: wrapped in its own size first, smaller only while
  // its lines do not fit the box's height (a name of several words).
  bool quebraAntes = false;
  bool justificado = false;  // Memo: justified lines ("\n" breaks a paragraph)
  TTextoCaixa texto;         // Texto, Memo
  QImage imagem;             // Imagem: stretched into the box
  std::string codigo;        // CodigoBarras: Code 128 data, bars centred in the box
};

struct TBanda {
  double largura = 0;
  double altura = 0;
  std::vector<TElemento> elementos;
};

// Element builders.
TElemento Moldura(double x, double y, double w, double h, TBordas bordas);
TElemento Linha(double x1, double y1, double x2, double y2, bool pontilhada = false);
TElemento Texto(double x, double y, TFonte fonte, TTextoCaixa texto,
                TAlinhamento alinhamento = TAlinhamento::Esquerda, double largura = 0);
TElemento TextoFixo(double x, double y, TFonte fonte, const std::string& texto,
                    TAlinhamento alinhamento = TAlinhamento::Esquerda, double largura = 0);
// The floor of the size a fitted text is drawn smaller to: the taxpayer's
// manual's smallest type, 5 pt.
inline constexpr double kTamanhoMinimoAjuste = Pontos(5);
// A text that stays inside its box: in its font on one line when it fits;
// else smaller, down to kTamanhoMinimoAjuste; else wrapped in that size and
// cut with "…" on the last line the box holds. Its top at the box's top.
// `quebraAntes`: wrapped first, in the largest size whose lines the box
// holds, down to the floor, then cut the same way.
TElemento TextoAjustado(QRectF caixa, TFonte fonte, const std::string& texto,
                        TAlinhamento alinhamento = TAlinhamento::Esquerda, bool quebraAntes = false);
TElemento Memo(QRectF caixa, TFonte fonte, std::string texto, TAlinhamento alinhamento, bool justificado);
TElemento Imagem(QRectF caixa, QImage imagem);

// The lines `texto` takes in a Memo `largura` wide in `fonte` (left-aligned):
// each paragraph ("\n" ends one) wrapped at word boundaries, a word wider
// than the box where the box ends; an empty paragraph is an empty line.
// A Memo of these lines joined by "\n" draws each on its own line.
std::vector<std::string> LinhasDoMemo(const std::string& texto, TFonte fonte, double largura);
// The height of a Memo's line in `fonte`.
double AlturaLinhaMemo(TFonte fonte);
TElemento CodigoBarras(QRectF caixa, std::string codigo);

struct TBandaPosicionada {
  QPointF origem;
  TBanda banda;
  // Drawn a quarter turn anticlockwise: its top-left corner at `origem`,
  // its width running up the page (the receipt stub at a sheet's side).
  bool girada = false;
};
struct TPaginaRelatorio {
  std::vector<TBandaPosicionada> bandas;
  // Drawn first, behind everything; null when there is none.
  QImage fundo;
  QRectF caixaFundo;
};

// Loads the report fonts once per process; needs a QGuiApplication. Throws
// std::runtime_error naming a font file that cannot be loaded.
void CarregaFontesRelatorio();
// The report's font files, the same for every output.
const std::vector<std::string>& ArquivosFontesRelatorio();
QFont FonteQt(const TFonte& fonte);

// The modules of the Code 128 symbol of `codigo` as bars (x and width in
// modules, from the left edge of the symbol) and the symbol's width in
// modules. Throws std::runtime_error when the data cannot be encoded.
struct TBarra {
  double x, largura;
};
std::vector<TBarra> BarrasCode128(const std::string& codigo, double* larguraModulos);

// The pages of a report: how many, and each one laid out on demand from what
// the report keeps (the bands its pages share, its rows).
class TPaginasRelatorio {
 public:
  virtual ~TPaginasRelatorio() = default;
  virtual int Quantidade() const = 0;
  // Whether the pages are A4 landscape (1123 x 794 units) instead of portrait.
  virtual bool Paisagem() const { return false; }
  // Page `indice` (0-based).
  virtual TPaginaRelatorio Pagina(int indice) const = 0;
};

class TDestinoPagina;

// Draws page `indice` of `paginas` in design units on `destino`, which maps
// design units to its device.
void DesenhaPagina(TDestinoPagina& destino, const TPaginasRelatorio& paginas, int indice);
// The same on `painter`, which must already map design units to the device.
void DesenhaPagina(QPainter& painter, const TPaginasRelatorio& paginas, int indice);

// Paints every page on a paged device (QPdfWriter, QPrinter) whose page is
// A4 with no margins, in the report's orientation (PaginaA4SemMargens), scaling design units to the device's resolution.
// Throws std::runtime_error when the device cannot be opened.
void DesenhaRelatorio(QPagedPaintDevice& device, const TPaginasRelatorio& paginas);
// Sets `device`'s page to A4 with no margins, landscape or portrait.
void PaginaA4SemMargens(QPagedPaintDevice& device, bool paisagem);

}  // namespace relatorio
