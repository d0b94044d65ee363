#include "danfe/uRelatorioPdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <QRawFont>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "danfe/uDestinoPagina.h"

namespace relatorio {

namespace {

// The report's font files as cairo draws them, opened once per process and
// kept for its life. A face Qt laid glyphs out with is found by its 'head'
// table, so the glyph numbers are those of the very file Qt used.
class TFacesCairo {
 public:
  static TFacesCairo& DoProcesso() {
    static TFacesCairo faces;
    return faces;
  }

  cairo_font_face_t* Face(const QRawFont& fonte) {
    const QString nome = fonte.familyName() + '/' + fonte.styleName();
    std::lock_guard<std::mutex> trava(mutex_);
    if (const auto achada = porNome_.find(nome); achada != porNome_.end()) return achada->second;
    if (faces_.empty()) Abre();
    const QByteArray cabecalho = fonte.fontTable("head");
    for (const TFace& face : faces_) {
      if (!cabecalho.isEmpty() && face.cabecalho == cabecalho) return porNome_[nome] = face.cairo;
    }
    throw std::runtime_error("Fonte do DANFE sem arquivo carregado: " + nome.toStdString());
  }

 private:
  struct TFace {
    QByteArray cabecalho;
    cairo_font_face_t* cairo;
  };

  void Abre() {
    if (!biblioteca_ && FT_Init_FreeType(&biblioteca_) != 0) throw std::runtime_error("FreeType não iniciado");
    for (const std::string& arquivo : ArquivosFontesRelatorio()) {
      FT_Face face = nullptr;
      if (FT_New_Face(biblioteca_, arquivo.c_str(), 0, &face) != 0)
        throw std::runtime_error("Fonte do DANFE não carregada: " + arquivo);
      FT_ULong tamanho = 0;
      QByteArray cabecalho;
      if (FT_Load_Sfnt_Table(face, TTAG_head, 0, nullptr, &tamanho) == 0) {
        cabecalho.resize(static_cast<qsizetype>(tamanho));
        FT_Load_Sfnt_Table(face, TTAG_head, 0, reinterpret_cast<FT_Byte*>(cabecalho.data()), &tamanho);
      }
      faces_.push_back({cabecalho, cairo_ft_font_face_create_for_ft_face(face, 0)});
    }
  }

  std::mutex mutex_;
  FT_Library biblioteca_ = nullptr;
  std::vector<TFace> faces_;
  std::map<QString, cairo_font_face_t*> porNome_;
};

// The text behind the glyphs, char by char where each char has its glyph in
// order (what cairo's Unicode map of the font is made of); a char without a
// glyph of its own (a space left at a line's end) goes with the one before.
// When the glyphs do not follow the chars so (a ligature), the whole run is
// one cluster.
void Agrupa(const QString& texto, const QList<quint32>& indices, const QRawFont& fonte, QByteArray& utf8,
            std::vector<cairo_text_cluster_t>& grupos) {
  utf8.clear();
  grupos.clear();
  qsizetype j = 0;
  for (qsizetype i = 0; i < texto.size();) {
    const int unidades = texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate() ? 2 : 1;
    quint32 glifo = 0;
    int quantos = 1;
    fonte.glyphIndexesForChars(texto.constData() + i, unidades, &glifo, &quantos);
    const QByteArray bytes = QStringView(texto).mid(i, unidades).toUtf8();
    utf8 += bytes;
    if (j < indices.size() && indices[j] == glifo) {
      grupos.push_back({static_cast<int>(bytes.size()), 1});
      ++j;
    } else if (!grupos.empty()) {
      grupos.back().num_bytes += static_cast<int>(bytes.size());
    } else {
      grupos.push_back({static_cast<int>(bytes.size()), 0});
    }
    i += unidades;
  }
  if (j != indices.size()) {
    grupos.assign(1, {static_cast<int>(utf8.size()), static_cast<int>(indices.size())});
    if (utf8.isEmpty()) grupos.clear();
  }
}

struct TLiberaSuperficie {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSuperficie = std::unique_ptr<cairo_surface_t, TLiberaSuperficie>;

class TDestinoCairo : public TDestinoPagina {
 public:
  explicit TDestinoCairo(cairo_t* cr) : cr_(cr) {}
  void Salva() override { cairo_save(cr_); }
  void Restaura() override { cairo_restore(cr_); }
  void Translada(QPointF d) override { cairo_translate(cr_, d.x(), d.y()); }
  void Recorta(const QRectF& c) override {
    cairo_rectangle(cr_, c.x(), c.y(), c.width(), c.height());
    cairo_clip(cr_);
  }
  void Linha(const QLineF& linha, bool pontilhada) override {
    // Qt's dotted pen: a dot one width long, then a gap of two.
    static const double pontos[] = {1.0, 2.0};
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_dash(cr_, pontos, pontilhada ? 2 : 0, 0);
    cairo_move_to(cr_, linha.x1(), linha.y1());
    cairo_line_to(cr_, linha.x2(), linha.y2());
    cairo_stroke(cr_);
  }
  void Preenche(const QRectF& c, QColor cor) override {
    cairo_set_source_rgb(cr_, cor.redF(), cor.greenF(), cor.blueF());
    cairo_rectangle(cr_, c.x(), c.y(), c.width(), c.height());
    cairo_fill(cr_);
  }
  void Imagem(const QRectF& c, const QImage& imagem) override {
    cairo_surface_t* superficie = Superficie(imagem);
    cairo_save(cr_);
    cairo_translate(cr_, c.x(), c.y());
    cairo_scale(cr_, c.width() / imagem.width(), c.height() / imagem.height());
    cairo_set_source_surface(cr_, superficie, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_FAST);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  void Glifos(QPointF origem, const QGlyphRun& run, const QString& texto) override {
    const QRawFont fonte = run.rawFont();
    const QList<quint32> indices = run.glyphIndexes();
    const QList<QPointF> posicoes = run.positions();
    glifos_.resize(static_cast<size_t>(indices.size()));
    for (qsizetype i = 0; i < indices.size(); ++i)
      glifos_[static_cast<size_t>(i)] = {indices[i], origem.x() + posicoes[i].x(), origem.y() + posicoes[i].y()};
    Agrupa(texto, indices, fonte, utf8_, grupos_);
    cairo_set_font_face(cr_, TFacesCairo::DoProcesso().Face(fonte));
    cairo_set_font_size(cr_, fonte.pixelSize());
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_show_text_glyphs(cr_, utf8_.constData(), static_cast<int>(utf8_.size()), glifos_.data(),
                           static_cast<int>(glifos_.size()), grupos_.data(), static_cast<int>(grupos_.size()),
                           cairo_text_cluster_flags_t{});
  }

 private:
  // One cairo picture per Qt picture of the document (the watermark of
  // every page is written once); its pixels live as long as the document.
  cairo_surface_t* Superficie(const QImage& imagem) {
    auto& item = imagens_[imagem.cacheKey()];
    if (item.second) return item.second.get();
    const bool alfa = imagem.hasAlphaChannel();
    item.first = imagem.convertToFormat(alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    item.second.reset(cairo_image_surface_create_for_data(item.first.bits(), alfa ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                          item.first.width(), item.first.height(),
                                                          static_cast<int>(item.first.bytesPerLine())));
    return item.second.get();
  }

  cairo_t* cr_;
  std::vector<cairo_glyph_t> glifos_;
  std::vector<cairo_text_cluster_t> grupos_;
  QByteArray utf8_;
  std::map<qint64, std::pair<QImage, TSuperficie>> imagens_;
};

}  // namespace

void GravaRelatorioPdf(const std::string& caminho, const std::vector<TPaginaRelatorio>& paginas,
                       const TInfoPdf& info) {
  constexpr double kPontosPorUnidade = 72.0 / 96.0;
  // A4 in whole points, as the printer's PDF has it: the pages' top lies
  // where it always did.
  TSuperficie pdf(cairo_pdf_surface_create(caminho.c_str(), 595, 842));
  if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("Não foi possível abrir o dispositivo de impressão");
  cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_TITLE, info.titulo.c_str());
  cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_SUBJECT, info.assunto.c_str());
  cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_AUTHOR, info.autor.c_str());
  cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, info.criador.c_str());
  {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(pdf.get()), cairo_destroy);
    TDestinoCairo destino(cr.get());
    for (size_t i = 0; i < paginas.size(); ++i) {
      cairo_save(cr.get());
      cairo_scale(cr.get(), kPontosPorUnidade, kPontosPorUnidade);
      // The page's white first: cairo adds the area of every drawing to the
      // page's region, which then stays one rectangle instead of thousands.
      destino.Preenche(QRectF(0, 0, kLarguraA4, kAlturaA4), Qt::white);
      DesenhaPagina(destino, paginas, static_cast<int>(i));
      cairo_restore(cr.get());
      cairo_show_page(cr.get());
    }
    if (paginas.empty()) cairo_show_page(cr.get());
    // The pictures are written when the file is finished, while their pixels live.
    cairo_surface_finish(pdf.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS || cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("Falha ao gravar o PDF: ") +
                               cairo_status_to_string(cairo_surface_status(pdf.get())));
  }
}

}  // namespace relatorio
