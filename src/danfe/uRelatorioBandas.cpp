/*
 * Builds report elements and draws the pages made of them. The builder functions only fill a
 * TElemento; DesenhaPagina later walks a page's background and bands and hands each element to the
 * routine for its type. Those routines write to a TDestinoPagina, so the same layout code serves a
 * QPainter or another target. An element's text is asked for at that moment, through a function
 * that receives the page number and the page total. CarregaFontesRelatorio has to run before text
 * is measured or drawn, because FonteQt finds the fonts by family name.
 */
#include "danfe/uRelatorioBandas.h"

#include <zint.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "danfe/uDestinoPagina.h"

namespace relatorio {

TElemento Moldura(double x, double y, double w, double h, TBordas bordas) {
  TElemento e;
  e.tipo = TElemento::TTipo::Moldura;
  e.caixa = QRectF(x, y, w, h);
  e.bordas = bordas;
  return e;
}

TElemento Linha(double x1, double y1, double x2, double y2, bool pontilhada) {
  TElemento e;
  e.tipo = TElemento::TTipo::Linha;
  // The two corners hold the end points and are not normalised, so the direction survives: from
  // (10, 20) to (5, 20) the width is -5, and bottomRight gives x = 5 again when the line is drawn.
  e.caixa = QRectF(QPointF(x1, y1), QPointF(x2, y2));
  e.pontilhada = pontilhada;
  return e;
}

TElemento Texto(double x, double y, TFonte fonte, TTextoCaixa texto, TAlinhamento alinhamento,
                double largura) {
  TElemento e;
  e.tipo = TElemento::TTipo::Texto;
  e.caixa = QRectF(x, y, largura, fonte.tamanho);
  e.fonte = fonte;
  e.alinhamento = alinhamento;
  e.texto = std::move(texto);
  return e;
}

TElemento TextoFixo(double x, double y, TFonte fonte, const std::string& texto, TAlinhamento alinhamento,
                    double largura) {
  // The text is captured by value because the function runs at drawing time, after the caller's
  // string may be gone.
  return Texto(x, y, fonte, [texto](const TContextoPagina&) { return std::optional<std::string>(texto); },
               alinhamento, largura);
}

TElemento TextoAjustado(QRectF caixa, TFonte fonte, const std::string& texto, TAlinhamento alinhamento,
                        bool quebraAntes) {
  TElemento e = TextoFixo(caixa.x(), caixa.y(), fonte, texto, alinhamento, caixa.width());
  // Texto made the box only as high as the font; the real height is put back because DesenhaTexto
  // derives the number of lines from it.
  e.caixa = caixa;
  e.reduzParaCaber = true;
  e.quebraECorta = true;
  e.quebraAntes = quebraAntes;
  return e;
}

TElemento Memo(QRectF caixa, TFonte fonte, std::string texto, TAlinhamento alinhamento, bool justificado) {
  TElemento e;
  e.tipo = TElemento::TTipo::Memo;
  e.caixa = caixa;
  e.fonte = fonte;
  e.alinhamento = alinhamento;
  e.justificado = justificado;
  e.texto = [texto = std::move(texto)](const TContextoPagina&) { return std::optional<std::string>(texto); };
  return e;
}

// Wraps with the same font and break rule as DesenhaMemo, so a caller can split a long text into
// lines before placing it. Blanks at the end of a line are dropped, those at its start stay.
std::vector<std::string> LinhasDoMemo(const std::string& texto, TFonte fonte, double largura) {
  const QFont qfonte = FonteQt(fonte);
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  std::vector<std::string> linhas;
  for (const QString& paragrafo : QString::fromStdString(texto).split('\n')) {
    QTextLayout layout(paragrafo, qfonte);
    layout.setTextOption(opcao);
    layout.beginLayout();
    bool alguma = false;
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
      linha.setLineWidth(largura);
      QString t = paragrafo.mid(linha.textStart(), linha.textLength());
      while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
      linhas.push_back(t.toStdString());
      alguma = true;
    }
    layout.endLayout();
    // Each paragraph yields at least one entry, so blank lines keep their place: "a\n\nb" gives
    // "a", "" and "b".
    if (!alguma) linhas.emplace_back();
  }
  return linhas;
}

double AlturaLinhaMemo(TFonte fonte) { return QFontMetricsF(FonteQt(fonte)).height(); }

TElemento Imagem(QRectF caixa, QImage imagem) {
  TElemento e;
  e.tipo = TElemento::TTipo::Imagem;
  e.caixa = caixa;
  e.imagem = std::move(imagem);
  return e;
}

TElemento CodigoBarras(QRectF caixa, std::string codigo) {
  TElemento e;
  e.tipo = TElemento::TTipo::CodigoBarras;
  e.caixa = caixa;
  e.codigo = std::move(codigo);
  return e;
}

void CarregaFontesRelatorio() {
  if (!QGuiApplication::instance()) throw std::runtime_error("O DANFE precisa de uma QGuiApplication");
  // The application's fonts go with the application: load them again for a
  // new one.
  static std::vector<int> carregadas;
  // An id whose font is gone reports no families, so one such id is enough to have the whole list
  // loaded again.
  bool validas = !carregadas.empty();
  for (int id : carregadas) validas = validas && !QFontDatabase::applicationFontFamilies(id).isEmpty();
  if (validas) return;
  carregadas.clear();
  for (const std::string& arquivo : ArquivosFontesRelatorio()) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(arquivo));
    // addApplicationFont answers -1 for a file it cannot load. Stopping here keeps Qt from
    // silently replacing the family with another font, whose widths would change the layout.
    if (id < 0) throw std::runtime_error("Fonte do DANFE não carregada: " + arquivo);
    carregadas.push_back(id);
  }
}

// Built once, on the first call, and returned by reference for the rest of the process. The folder
// is fixed when the program is compiled.
const std::vector<std::string>& ArquivosFontesRelatorio() {
  static const std::vector<std::string> arquivos = [] {
    std::vector<std::string> caminhos;
    for (const char* arquivo : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf",
                                "LiberationSerif-Bold.ttf", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"})
      caminhos.push_back(std::string(TEZMO_PASTA_FONTES_DANFE "/") + arquivo);
    return caminhos;
  }();
  return arquivos;
}

// The family names follow the order of the values of TFonte's familia, which indexes them. Sizes
// round up, so 7.3 becomes 8 pixels, while the 1e-6 keeps a computed 8.0000001 from becoming 9.
// Kerning, hinting and font merging are off, so measuring and drawing use the plain glyphs of the
// named font.
QFont FonteQt(const TFonte& fonte) {
  static const char* familias[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
  QFont f(familias[static_cast<int>(fonte.familia)]);
  // Whole pixels, never below the size asked (a size in points rarely is whole).
  f.setPixelSize(static_cast<int>(std::ceil(fonte.tamanho - 1e-6)));
  f.setBold(fonte.negrito);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

// Gives each bar's position and width in modules, the narrowest unit of the code, so the caller
// chooses the printed scale. The symbol is freed on every way out, the exceptions included, by its
// unique_ptr.
std::vector<TBarra> BarrasCode128(const std::string& codigo, double* larguraModulos) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> simbolo(ZBarcode_Create(), ZBarcode_Delete);
  if (!simbolo) throw std::runtime_error("Código de barras: sem memória");
  simbolo->symbology = BARCODE_CODE128;
  simbolo->show_hrt = 0;
  simbolo->scale = 1;
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      simbolo.get(), reinterpret_cast<const unsigned char*>(codigo.data()), static_cast<int>(codigo.size()), 0);
  // Codes below ZINT_ERROR are warnings and the symbol is still usable; only a real error or a
  // missing vector stops the drawing.
  if (rc >= ZINT_ERROR || !simbolo->vector) {
    throw std::runtime_error("Código de barras \"" + codigo + "\" não gerado: " + simbolo->errtxt);
  }
  // The vector is drawn at some scale: one module is vector width / symbol width.
  const double modulo = simbolo->vector->width / simbolo->width;
  std::vector<TBarra> barras;
  // With a vector 400 wide for a symbol of 200 modules, modulo is 2, and a rectangle at 10 with
  // width 4 becomes a bar at 5 with width 2.
  for (auto* r = simbolo->vector->rectangles; r; r = r->next) {
    barras.push_back({r->x / modulo, r->width / modulo});
  }
  if (larguraModulos) *larguraModulos = simbolo->width;
  return barras;
}

namespace {

QPen Caneta(bool pontilhada) {
  QPen pen(Qt::black);
  pen.setWidthF(1.0);
  // Flat ends stop the stroke exactly at the end points, so a line does not reach past its box.
  pen.setCapStyle(Qt::FlatCap);
  if (pontilhada) pen.setStyle(Qt::DotLine);
  return pen;
}

// The pages through QPainter: printer, preview and screen.
class TDestinoPintor : public TDestinoPagina {
 public:
  // Smoothing applies to scaled pictures, while shapes are drawn without antialiasing so that thin
  // frame lines and bars keep hard edges.
  explicit TDestinoPintor(QPainter& p) : p_(p) {
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p_.setRenderHint(QPainter::Antialiasing, false);
  }
  void Salva() override { p_.save(); }
  void Restaura() override { p_.restore(); }
  void Translada(QPointF deslocamento) override { p_.translate(deslocamento); }
  void GiraQuarto() override { p_.rotate(-90); }
  // Replaces the current clip instead of adding to it, so a caller puts it between Salva and
  // Restaura.
  void Recorta(const QRectF& caixa) override { p_.setClipRect(caixa); }
  void Linha(const QLineF& linha, bool pontilhada) override {
    p_.setPen(Caneta(pontilhada));
    p_.drawLine(linha);
  }
  void Preenche(const QRectF& caixa, QColor cor) override { p_.fillRect(caixa, cor); }
  void Imagem(const QRectF& caixa, const QImage& imagem) override { p_.drawImage(caixa, imagem); }
  // The text goes unused here because a painter needs only the glyphs; the parameter serves
  // targets that also record the characters.
  void Glifos(QPointF origem, const QGlyphRun& glifos, const QString&) override {
    p_.setPen(Qt::black);
    p_.drawGlyphRun(origem, glifos);
  }

 private:
  QPainter& p_;
};

void DesenhaMoldura(TDestinoPagina& d, const QRectF& c, const TBordas& b) {
  if (b.esquerda) d.Linha(QLineF(c.left(), c.top(), c.left(), c.bottom()), false);
  if (b.topo) d.Linha(QLineF(c.left(), c.top(), c.right(), c.top()), false);
  if (b.direita) d.Linha(QLineF(c.right(), c.top(), c.right(), c.bottom()), false);
  if (b.base) d.Linha(QLineF(c.left(), c.bottom(), c.right(), c.bottom()), false);
}

// The glyphs of each run of a laid-out line, with the line's text.
void DesenhaLinhaTexto(TDestinoPagina& d, QPointF origem, const QTextLine& linha, const QString& texto) {
  const QString trecho = texto.mid(linha.textStart(), linha.textLength());
  // A line can hold several runs, and each receives the text of the whole line, not just its own
  // part.
  for (const QGlyphRun& glifos : linha.glyphRuns()) d.Glifos(origem, glifos, trecho);
}

// One line, never wrapped, its top at (0, 0).
QTextLine LinhaUnica(QTextLayout& layout) {
  // The QTextLine returned refers to data inside `layout`, so the caller has to keep that layout
  // alive while it uses the line.
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(opcao);
  layout.beginLayout();
  QTextLine linha = layout.createLine();
  if (linha.isValid()) linha.setPosition(QPointF(0, 0));
  layout.endLayout();
  return linha;
}

// The lines of `texto` wrapped in `largura` with `fonte` (a word wider than
// that broken anywhere), at most `maximo` of them: the last one that holds
// the rest of the text is cut with "…".
std::vector<QString> LinhasQuebradas(const QString& texto, const QFont& fonte, double largura, int maximo) {
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(texto, fonte);
  layout.setTextOption(opcao);
  layout.beginLayout();
  std::vector<QString> linhas;
  for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
    linha.setLineWidth(largura);
    // Reached only at the last line allowed and with text left over. With a maximo of 2, the first
    // line is kept as wrapped and the second takes all the rest, cut to the width.
    if (static_cast<int>(linhas.size()) + 1 == maximo && linha.textStart() + linha.textLength() < texto.size()) {
      linhas.push_back(QFontMetricsF(fonte).elidedText(texto.mid(linha.textStart()), Qt::ElideRight, largura));
      break;
    }
    // The blank at which a line was broken is removed; otherwise it would count in the width and
    // shift centred or right-aligned text.
    linhas.push_back(texto.mid(linha.textStart(), linha.textLength()).trimmed());
  }
  layout.endLayout();
  return linhas;
}

// One line of text at (caixa.x, y), aligned in the box's width.
void DesenhaLinhaAlinhada(TDestinoPagina& d, const TElemento& e, const QFont& fonte, const QString& t, double y) {
  QTextLayout layout(t, fonte);
  const QTextLine linha = LinhaUnica(layout);
  if (!linha.isValid()) return;
  const double espaco = e.caixa.width();
  const double largura = linha.horizontalAdvance();
  double x = e.caixa.x();
  // In a box 100 wide, a text of 60 moves 20 to be centred and 40 to end at the right edge.
  // Without a width, x itself is the anchor: the text is centred on it or ends at it.
  switch (e.alinhamento) {
    case TAlinhamento::Esquerda: break;
    case TAlinhamento::Centro: x += espaco > 0 ? (espaco - largura) / 2 : -largura / 2; break;
    case TAlinhamento::Direita: x += espaco > 0 ? espaco - largura : -largura; break;
  }
  // Painted before the glyphs and only as wide as the text, so it covers what lies behind without
  // hiding the text itself.
  if (e.fundoBranco) d.Preenche(QRectF(x, y, largura, QFontMetricsF(fonte).height()), Qt::white);
  DesenhaLinhaTexto(d, QPointF(x, y), linha, t);
}

// Fits a text to its box in one of three ways. With quebraAntes it wraps first and shrinks until
// the lines fit the height; otherwise it stays on one line, shrinking if reduzParaCaber allows,
// and wraps only when quebraECorta is set and the line is still too wide. A text that is still one
// line at the end keeps the baseline of its original size, so it stays level with its neighbours.
void DesenhaTexto(TDestinoPagina& d, const TElemento& e, const std::string& texto) {
  const QString t = QString::fromStdString(texto);
  const double espaco = e.caixa.width();
  TFonte tamanho = e.fonte;
  QFont fonte = FonteQt(tamanho);
  // Its advance (blanks at the end included) places the line in the box.
  auto layout = std::make_unique<QTextLayout>(t, fonte);
  QTextLine linha = LinhaUnica(*layout);
  if (!linha.isValid()) return;
  const double piso = e.tamanhoMinimo > 0 ? e.tamanhoMinimo : kTamanhoMinimoAjuste;
  if (e.quebraAntes) {
    // The largest size whose wrapped lines the box holds; at the floor, cut.
    std::vector<QString> linhas;
    double altura = 0;
    // Always ends: each turn takes 0.5 off the size, and the max stops exactly at the floor, where
    // the loop leaves whatever the height.
    for (;;) {
      altura = QFontMetricsF(fonte).height();
      linhas = LinhasQuebradas(t, fonte, espaco, std::numeric_limits<int>::max());
      if (linhas.size() * altura <= e.caixa.height() || tamanho.tamanho <= piso) break;
      tamanho.tamanho = std::max(piso, tamanho.tamanho - 0.5);
      fonte = FonteQt(tamanho);
    }
    // A box 20 high with lines of 9 holds 2. At least one line is drawn even when the box is lower
    // than a line.
    const int maximo = std::max(1, static_cast<int>(e.caixa.height() / altura));
    // Wrapped again rather than truncated, because only LinhasQuebradas with a limit puts the "…"
    // on the last line.
    if (static_cast<int>(linhas.size()) > maximo) linhas = LinhasQuebradas(t, fonte, espaco, maximo);
    // The lines centred in the box's height.
    double y = e.caixa.y() + std::max(0.0, (e.caixa.height() - linhas.size() * altura) / 2);
    for (const QString& parte : linhas) {
      DesenhaLinhaAlinhada(d, e, fonte, parte, y);
      y += altura;
    }
    return;
  }
  while (e.reduzParaCaber && espaco > 0 && linha.horizontalAdvance() > espaco && tamanho.tamanho > piso) {
    // FonteQt rounds up to whole pixels, so not every step changes the width: from 10, a size of
    // 9.5 still gives 10 pixels and 9 gives the first smaller font.
    tamanho.tamanho = std::max(piso, tamanho.tamanho - 0.5);
    fonte = FonteQt(tamanho);
    // The old line refers to the layout freed here, so it has to be taken again from the new one
    // before its width is read.
    layout = std::make_unique<QTextLayout>(t, fonte);
    linha = LinhaUnica(*layout);
  }
  // Taken when shrinking has reached the floor or was not allowed. The lines then start at the top
  // of the box, not centred in its height.
  if (e.quebraECorta && linha.horizontalAdvance() > espaco) {
    const double altura = QFontMetricsF(fonte).height();
    const int maximo = std::max(1, static_cast<int>(e.caixa.height() / altura));
    double y = e.caixa.y();
    for (const QString& parte : LinhasQuebradas(t, fonte, espaco, maximo)) {
      DesenhaLinhaAlinhada(d, e, fonte, parte, y);
      y += altura;
    }
    return;
  }
  // On the baseline the text has in its own size.
  DesenhaLinhaAlinhada(d, e, fonte, t,
                       e.caixa.y() + QFontMetricsF(FonteQt(e.fonte)).ascent() - QFontMetricsF(fonte).ascent());
}

// Lines of wrapped text, each paragraph of `texto` ("\n" ends one) laid out
// in the box's width, as many as the box holds whole; the last one of a text
// that goes on is cut with "…".
void DesenhaMemo(TDestinoPagina& d, const TElemento& e, const std::string& texto) {
  const QFont fonte = FonteQt(e.fonte);
  const QFontMetricsF m(fonte);
  QTextOption opcao;
  // A word wider than the box is broken where the box ends.
  opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Justification wins over the element's own alignment.
  Qt::Alignment alinhamento = e.justificado ? Qt::AlignJustify
                              : e.alinhamento == TAlinhamento::Centro ? Qt::AlignHCenter
                              : e.alinhamento == TAlinhamento::Direita ? Qt::AlignRight
                                                                       : Qt::AlignLeft;
  opcao.setAlignment(alinhamento);
  const QStringList paragrafos = QString::fromStdString(texto).split('\n');
  // The layouts are kept until all lines are placed, because whether the last line needs "…" is
  // known only when the box is full.
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  double y = e.caixa.y();
  bool cortado = false;
  for (qsizetype p = 0; p < paragrafos.size() && !cortado; ++p) {
    auto layout = std::make_unique<QTextLayout>(paragrafos[p], fonte);
    layout->setTextOption(opcao);
    layout->beginLayout();
    // Only the lines the box holds are laid out: a long text costs what the
    // box shows.
    qsizetype fim = 0;
    for (;;) {
      // The 0.01 absorbs rounding: in a box 30 high with lines of 10, the third line ends at 30
      // and fits, while a fourth would end at 40 and is refused.
      if (y + m.height() > e.caixa.bottom() + 0.01) {
        // Only text that can be seen counts as cut. Blanks or empty paragraphs after the last line
        // that fits bring no "…".
        cortado = !paragrafos[p].mid(fim).trimmed().isEmpty();
        for (qsizetype q = p + 1; q < paragrafos.size() && !cortado; ++q) cortado = !paragrafos[q].trimmed().isEmpty();
        break;
      }
      QTextLine linha = layout->createLine();
      if (!linha.isValid()) break;
      linha.setLineWidth(e.caixa.width());
      // Relative to the top of the box, across all paragraphs, since drawing adds the box's
      // corner.
      linha.setPosition(QPointF(0, y - e.caixa.y()));
      fim = linha.textStart() + linha.textLength();
      y += m.height();
    }
    layout->endLayout();
    // A paragraph that got no line is dropped, so the last layout kept holds the last line drawn,
    // which is where the "…" goes. Example: when the box fills at the end of the first paragraph,
    // that paragraph's last line receives it.
    if (layout->lineCount() > 0 || layouts.empty()) layouts.push_back(std::move(layout));
  }
  d.Salva();
  d.Recorta(e.caixa);
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    const QTextLayout& layout = *layouts[k];
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine linha = layout.lineAt(i);
      if (cortado && k + 1 == layouts.size() && i + 1 == layout.lineCount()) {
        // The "…" is added by hand because elidedText leaves a text that fits untouched: a last
        // line "Total" followed by a hidden paragraph must become "Total…". If the result is too
        // wide, elidedText shortens it.
        const QString resto = layout.text().mid(linha.textStart()).trimmed() + QChar(0x2026);
        // The shortened string is not part of the layout, so it is laid out anew and aligned by
        // hand, without justification.
        DesenhaLinhaAlinhada(d, e, fonte, m.elidedText(resto, Qt::ElideRight, e.caixa.width()),
                             e.caixa.y() + linha.y());
      } else {
        // The line already carries its position and alignment within the layout, so the origin is
        // just the corner of the box.
        DesenhaLinhaTexto(d, e.caixa.topLeft(), linha, layout.text());
      }
    }
  }
  d.Restaura();
}

void DesenhaCodigoBarras(TDestinoPagina& d, const TElemento& e) {
  double largura = 0;
  const std::vector<TBarra> barras = BarrasCode128(e.codigo, &largura);
  // One module is one design unit and the symbol is centred, not stretched: 200 modules in a box
  // 300 wide start 50 from its left edge.
  const double x0 = e.caixa.x() + (e.caixa.width() - largura) / 2;
  for (const TBarra& b : barras) d.Preenche(QRectF(x0 + b.x, e.caixa.y(), b.largura, e.caixa.height()), Qt::black);
}

void DesenhaBanda(TDestinoPagina& d, const TBandaPosicionada& bp, const TContextoPagina& contexto) {
  d.Salva();
  // Moved first and turned afterwards, so the origin is a point of the unturned page. In a turned
  // band, x runs up the page and y to the right: the band's point (x, y) lands at origem + (y,
  // -x).
  d.Translada(bp.origem);
  if (bp.girada) d.GiraQuarto();
  for (const TElemento& e : bp.banda.elementos) {
    switch (e.tipo) {
      case TElemento::TTipo::Moldura: DesenhaMoldura(d, e.caixa, e.bordas); break;
      case TElemento::TTipo::Linha: d.Linha(QLineF(e.caixa.topLeft(), e.caixa.bottomRight()), e.pontilhada); break;
      case TElemento::TTipo::Texto:
        // An element may have no text for a given page; no value and an empty string both draw
        // nothing, not even the white background.
        if (const auto t = e.texto(contexto); t && !t->empty()) DesenhaTexto(d, e, *t);
        break;
      case TElemento::TTipo::Memo:
        if (const auto t = e.texto(contexto); t && !t->empty()) DesenhaMemo(d, e, *t);
        break;
      case TElemento::TTipo::Imagem:
        if (!e.imagem.isNull()) d.Imagem(e.caixa, e.imagem);
        break;
      case TElemento::TTipo::CodigoBarras: DesenhaCodigoBarras(d, e); break;
    }
  }
  d.Restaura();
}

}  // namespace

// The index starts at 0, but the text functions and the error message use page numbers starting at
// 1. The background goes first so that the bands are drawn over it.
void DesenhaPagina(TDestinoPagina& destino, const TPaginasRelatorio& paginas, int indice) {
  if (indice < 0 || indice >= paginas.Quantidade())
    throw std::out_of_range("Página " + std::to_string(indice + 1) + " fora do relatório");
  const TPaginaRelatorio pagina = paginas.Pagina(indice);
  if (!pagina.fundo.isNull()) destino.Imagem(pagina.caixaFundo, pagina.fundo);
  const TContextoPagina contexto{indice + 1, paginas.Quantidade()};
  for (const TBandaPosicionada& bp : pagina.bandas) DesenhaBanda(destino, bp, contexto);
}

void DesenhaPagina(QPainter& painter, const TPaginasRelatorio& paginas, int indice) {
  TDestinoPintor destino(painter);
  DesenhaPagina(destino, paginas, indice);
}

// Draws every page on a device whose page size and orientation are already set, because opening
// the painter starts the first page.
void DesenhaRelatorio(QPagedPaintDevice& device, const TPaginasRelatorio& paginas) {
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error("Não foi possível abrir o dispositivo de impressão");
  // Design units are 1/96 inch: a device of 600 dots per inch gets a scale of 6.25.
  const double escala = device.logicalDpiX() / 96.0;
  for (int i = 0; i < paginas.Quantidade(); ++i) {
    // The painter's begin has already opened page one; asking for a new page there would leave a
    // blank sheet in front.
    if (i > 0 && !device.newPage()) {
      painter.end();
      throw std::runtime_error("Não foi possível iniciar a página " + std::to_string(i + 1));
    }
    // Saved and restored around each page, otherwise the scale would multiply from one page to the
    // next.
    painter.save();
    painter.scale(escala, escala);
    DesenhaPagina(painter, paginas, i);
    painter.restore();
  }
  // Some devices finish their output only here, so a failure at the end is reported instead of
  // passing for a complete print.
  if (!painter.end()) throw std::runtime_error("Falha ao concluir a impressão");
}

void PaginaA4SemMargens(QPagedPaintDevice& device, bool paisagem) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), paisagem ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0)));
}

}  // namespace relatorio
