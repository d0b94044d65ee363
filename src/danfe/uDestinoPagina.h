#pragma once
// Where a report page is drawn: the few operations the band layer uses, in
// design units. One destination paints through QPainter (printer, preview,
// screen); the other writes the PDF file itself (uRelatorioPdf). Both get
// the same glyphs at the same places, laid out by Qt.

#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace relatorio {

class TDestinoPagina {
 public:
  virtual ~TDestinoPagina() = default;
  virtual void Salva() = 0;
  virtual void Restaura() = 0;
  virtual void Translada(QPointF deslocamento) = 0;
  // Until Restaura, the axes turned a quarter turn anticlockwise about the
  // origin: x runs up the page, y to its right.
  virtual void GiraQuarto() = 0;
  // Nothing outside the rectangle is drawn until Restaura.
  virtual void Recorta(const QRectF& caixa) = 0;
  // A black line one unit wide with flat ends, dotted or solid.
  virtual void Linha(const QLineF& linha, bool pontilhada) = 0;
  virtual void Preenche(const QRectF& caixa, QColor cor) = 0;
  // The picture stretched into the box.
  virtual void Imagem(const QRectF& caixa, const QImage& imagem) = 0;
  // Black glyphs at `origem` plus each glyph's position; `texto` is the
  // text they were laid out from (what a reader of the PDF copies).
  virtual void Glifos(QPointF origem, const QGlyphRun& glifos, const QString& texto) = 0;
};

}  // namespace relatorio
