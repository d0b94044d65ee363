#include "danfe/uRelatorioPdf.h"

#include <QDateTime>
#include <QRawFont>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "danfe/uArquivoPdf.h"
#include "danfe/uDestinoPagina.h"
#include "danfe/uFonteTrueType.h"
#include "foundation/texto/uArquivoSeguro.h"

namespace relatorio {

namespace {

constexpr double kPontosPorUnidade = 72.0 / 96.0;
// A4 in whole points, as the printer's PDF has it (portrait).
constexpr int kLarguraPontos = 595, kAlturaPontos = 842;

// The report's font files, read once per process and kept for its life. A
// face Qt laid glyphs out with is found by its 'head' table, so the glyph
// numbers are those of the very file Qt used.
class TFontesDoProcesso {
 public:
  static TFontesDoProcesso& Unica() {
    static TFontesDoProcesso fontes;
    return fontes;
  }

  const TFonteTrueType& Fonte(const QRawFont& fonte) {
    std::lock_guard<std::mutex> trava(mutex_);
    for (const auto& [qt, nossa] : porFonteQt_)
      if (qt == fonte) return *nossa;
    if (arquivos_.empty()) {
      for (const std::string& arquivo : ArquivosFontesRelatorio())
        arquivos_.push_back(std::make_unique<TFonteTrueType>(arquivo));
    }
    const QByteArray cabecalho = fonte.fontTable("head");
    for (const auto& arquivo : arquivos_) {
      const std::string_view head = arquivo->Tabela("head");
      if (!cabecalho.isEmpty() && std::string_view(cabecalho.constData(), static_cast<size_t>(cabecalho.size())) == head) {
        porFonteQt_.emplace_back(fonte, arquivo.get());
        return *arquivo;
      }
    }
    throw std::runtime_error("Fonte do DANFE sem arquivo carregado: " +
                             (fonte.familyName() + '/' + fonte.styleName()).toStdString());
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TFonteTrueType>> arquivos_;
  std::vector<std::pair<QRawFont, const TFonteTrueType*>> porFonteQt_;
};

// A glyph's advance in whole thousandths of the size, as the font's widths
// in the file say; cut, not rounded, as cairo wrote them before, so a
// reader of the text finds every word in the same column.
long LarguraMilesimos(const TFonteTrueType& fonte, uint32_t glifo) {
  return fonte.Avanco(glifo) * 1000L / fonte.UnidadesPorEm();
}

// A face as the document uses it: its resource name, the glyphs drawn and
// the text each glyph stands for.
struct TFaceDocumento {
  const TFonteTrueType* fonte = nullptr;
  std::string nome;  // "F0", "F1", ...
  std::map<uint32_t, char32_t> glifos;  // glyph -> code point (0: none known yet)
};

// A text run's chars split into clusters: the chars each glyph stands for,
// char by char where each char has its glyph in order; a char without a
// glyph of its own (a space left at a line's end) goes with the one before.
// When the glyphs do not follow the chars so (a ligature), the whole run is
// one cluster.
struct TGrupo {
  qsizetype inicio, tamanho;  // chars of the text
  int glifos;
};
void Agrupa(const QString& texto, const QList<quint32>& indices, const TFonteTrueType& fonte,
            std::vector<TGrupo>& grupos) {
  grupos.clear();
  qsizetype j = 0;
  for (qsizetype i = 0; i < texto.size();) {
    const bool par = texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate();
    const int unidades = par ? 2 : 1;
    const char32_t codigo = par ? QChar::surrogateToUcs4(texto[i], texto[i + 1]) : texto[i].unicode();
    if (j < indices.size() && indices[j] == fonte.Glifo(codigo)) {
      grupos.push_back({i, unidades, 1});
      ++j;
    } else if (!grupos.empty()) {
      grupos.back().tamanho += unidades;
    } else {
      grupos.push_back({i, unidades, 0});
    }
    i += unidades;
  }
  if (j != indices.size()) {
    grupos.clear();
    if (!texto.isEmpty()) grupos.push_back({0, texto.size(), static_cast<int>(indices.size())});
  }
}

// A picture as the PDF holds it: 8-bit RGB or grey, with a soft mask for
// its transparency.
struct TImagemPdf {
  std::string pixels, mascara;
  bool cinza = true;
};
TImagemPdf ConverteImagem(const QImage& origem) {
  const QImage imagem = origem.convertToFormat(QImage::Format_ARGB32);
  TImagemPdf saida;
  bool opaca = true;
  for (int y = 0; y < imagem.height() && (saida.cinza || opaca); ++y) {
    const QRgb* linha = reinterpret_cast<const QRgb*>(imagem.constScanLine(y));
    for (int x = 0; x < imagem.width(); ++x) {
      saida.cinza = saida.cinza && qRed(linha[x]) == qGreen(linha[x]) && qGreen(linha[x]) == qBlue(linha[x]);
      opaca = opaca && qAlpha(linha[x]) == 255;
    }
  }
  const size_t n = static_cast<size_t>(imagem.width()) * static_cast<size_t>(imagem.height());
  saida.pixels.reserve(saida.cinza ? n : 3 * n);
  if (!opaca) saida.mascara.reserve(n);
  for (int y = 0; y < imagem.height(); ++y) {
    const QRgb* linha = reinterpret_cast<const QRgb*>(imagem.constScanLine(y));
    for (int x = 0; x < imagem.width(); ++x) {
      saida.pixels += static_cast<char>(qRed(linha[x]));
      if (!saida.cinza) {
        saida.pixels += static_cast<char>(qGreen(linha[x]));
        saida.pixels += static_cast<char>(qBlue(linha[x]));
      }
      if (!opaca) saida.mascara += static_cast<char>(qAlpha(linha[x]));
    }
  }
  return saida;
}

// The pages written as PDF content streams, in points with the y axis
// going down, as the design units do.
class TDestinoPdf : public TDestinoPagina {
 public:
  void IniciaPagina(int alturaPontos) {
    conteudo_.Limpa();
    conteudo_ << "1 0 0 -1 0 " << std::to_string(alturaPontos) << " cm\n0.75 w 0 J\n";
    estado_ = {};
    atributos_ = {};
    pilha_.clear();
  }
  const std::string& Conteudo() const { return conteudo_.Texto(); }

  void Salva() override {
    pilha_.push_back(estado_);
    estado_.abriuEstado = false;
  }
  // Only a clip or a turn opens a saved graphics state in the PDF: its end
  // brings back the pen and colour that were current when it opened.
  void Restaura() override {
    if (pilha_.empty()) return;
    if (estado_.abriuEstado) {
      conteudo_ << "Q\n";
      atributos_ = estado_.aoAbrir;
    }
    estado_ = pilha_.back();
    pilha_.pop_back();
  }
  void Translada(QPointF d) override { estado_.origem += d; }
  void GiraQuarto() override {
    AbreEstado();
    const QPointF p = estado_.origem * kPontosPorUnidade;
    conteudo_ << "0 -1 1 0 ";
    conteudo_.Num(p.x()) << ' ';
    conteudo_.Num(p.y()) << " cm\n";
    estado_.origem = QPointF();
  }
  void Recorta(const QRectF& c) override {
    AbreEstado();
    Retangulo(c);
    conteudo_ << "W n\n";
  }
  void Linha(const QLineF& linha, bool pontilhada) override {
    if (pontilhada != atributos_.pontilhada) {
      // Qt's dotted pen: a dot one width long, then a gap of two.
      conteudo_ << (pontilhada ? "[0.75 1.5] 0 d\n" : "[] 0 d\n");
      atributos_.pontilhada = pontilhada;
    }
    Ponto(linha.p1());
    conteudo_ << "m ";
    Ponto(linha.p2());
    conteudo_ << "l S\n";
  }
  void Preenche(const QRectF& c, QColor cor) override {
    Cor(cor.rgb());
    Retangulo(c);
    conteudo_ << "f\n";
  }
  void Imagem(const QRectF& c, const QImage& imagem) override {
    auto [item, nova] = imagens_.try_emplace(imagem.cacheKey());
    if (nova) item->second = {"I" + std::to_string(imagens_.size() - 1), imagem};
    const QPointF p = (c.topLeft() + estado_.origem) * kPontosPorUnidade;
    conteudo_ << "q ";
    conteudo_.Num(c.width() * kPontosPorUnidade) << " 0 0 ";
    conteudo_.Num(-c.height() * kPontosPorUnidade) << ' ';
    conteudo_.Num(p.x()) << ' ';
    conteudo_.Num(p.y() + c.height() * kPontosPorUnidade) << " cm /" << item->second.first << " Do Q\n";
  }
  void Glifos(QPointF origem, const QGlyphRun& run, const QString& texto) override;

  // The fonts and pictures the pages use, by resource name.
  const std::vector<TFaceDocumento>& Faces() const { return faces_; }
  const std::map<qint64, std::pair<std::string, QImage>>& Imagens() const { return imagens_; }

 private:
  struct TAtributos {
    bool pontilhada = false;
    QRgb preenchimento = qRgb(0, 0, 0);
  };
  struct TEstado {
    QPointF origem;
    bool abriuEstado = false;  // a clip or a turn opened a graphics state (q)
    TAtributos aoAbrir;
  };

  void AbreEstado() {
    if (!estado_.abriuEstado) {
      conteudo_ << "q\n";
      estado_.aoAbrir = atributos_;
    }
    estado_.abriuEstado = true;
  }
  void Ponto(QPointF p) {
    p = (p + estado_.origem) * kPontosPorUnidade;
    conteudo_.Num(p.x()) << ' ';
    conteudo_.Num(p.y()) << ' ';
  }
  void Retangulo(const QRectF& c) {
    Ponto(c.topLeft());
    conteudo_.Num(c.width() * kPontosPorUnidade) << ' ';
    conteudo_.Num(c.height() * kPontosPorUnidade) << " re ";
  }
  void Cor(QRgb cor) {
    if (cor == atributos_.preenchimento) return;
    atributos_.preenchimento = cor;
    conteudo_.Num(qRed(cor) / 255.0) << ' ';
    conteudo_.Num(qGreen(cor) / 255.0) << ' ';
    conteudo_.Num(qBlue(cor) / 255.0) << " rg\n";
  }
  TFaceDocumento& Face(const QRawFont& fonte) {
    const TFonteTrueType& arquivo = TFontesDoProcesso::Unica().Fonte(fonte);
    for (TFaceDocumento& face : faces_)
      if (face.fonte == &arquivo) return face;
    faces_.push_back({&arquivo, "F" + std::to_string(faces_.size()), {}});
    return faces_.back();
  }

  TTextoPdf conteudo_;
  TEstado estado_;
  TAtributos atributos_;
  std::vector<TEstado> pilha_;
  std::vector<TFaceDocumento> faces_;
  std::map<qint64, std::pair<std::string, QImage>> imagens_;
  std::vector<TGrupo> grupos_;
};

// One text object per run: the glyphs as two-byte numbers, each moved by
// the difference between where Qt put it and where its advance in the
// font's widths would (in thousandths of the size); a cluster whose glyph
// does not stand for its chars alone carries them as its actual text.
void TDestinoPdf::Glifos(QPointF origem, const QGlyphRun& run, const QString& texto) {
  const QRawFont fonte = run.rawFont();
  const QList<quint32> indices = run.glyphIndexes();
  const QList<QPointF> posicoes = run.positions();
  if (indices.isEmpty()) return;
  TFaceDocumento& face = Face(fonte);
  const TFonteTrueType& arquivo = *face.fonte;
  Agrupa(texto, indices, arquivo, grupos_);
  Cor(qRgb(0, 0, 0));
  const double tamanho = fonte.pixelSize() * kPontosPorUnidade;
  const QPointF base = origem + estado_.origem;
  const auto x = [&](qsizetype i) { return (base.x() + posicoes[i].x()) * kPontosPorUnidade; };
  const auto y = [&](qsizetype i) { return (base.y() + posicoes[i].y()) * kPontosPorUnidade; };
  conteudo_ << "BT /" << face.nome << ' ';
  conteudo_.Num(tamanho) << " Tf 1 0 0 -1 ";
  conteudo_.Num(x(0)) << ' ';
  conteudo_.Num(y(0)) << " Tm [<";
  double atual = x(0);  // where the next glyph goes without a move
  double linha = y(0);
  size_t grupo = 0;
  int restantesNoGrupo = grupos_.empty() ? 0 : grupos_[0].glifos;
  bool emTextoReal = false;
  for (qsizetype i = 0; i < indices.size(); ++i) {
    // The cluster of glyph i; a zero-glyph cluster (chars before any glyph) is skipped.
    while (restantesNoGrupo == 0 && grupo + 1 < grupos_.size()) restantesNoGrupo = grupos_[++grupo].glifos;
    const TGrupo* g = grupo < grupos_.size() ? &grupos_[grupo] : nullptr;
    const bool inicioDoGrupo = g && restantesNoGrupo == g->glifos;
    const uint32_t glifo = indices[i];
    char32_t codigo = 0;
    bool simples = false;
    if (g && g->glifos == 1) {
      const bool par = g->tamanho == 2 && texto[g->inicio].isHighSurrogate();
      if (g->tamanho == 1 || par) {
        codigo = par ? QChar::surrogateToUcs4(texto[g->inicio], texto[g->inicio + 1]) : texto[g->inicio].unicode();
        simples = true;
      }
    }
    auto [entrada, nova] = face.glifos.try_emplace(glifo, codigo);
    if (!nova && entrada->second == 0) entrada->second = codigo;
    simples = simples && entrada->second == codigo;
    if (y(i) != linha) {
      // Another baseline: a new position.
      conteudo_ << ">] TJ 1 0 0 -1 ";
      conteudo_.Num(x(i)) << ' ';
      conteudo_.Num(y(i)) << " Tm [<";
      atual = x(i);
      linha = y(i);
    }
    if (inicioDoGrupo && !simples && g) {
      conteudo_ << ">] TJ /Span<</ActualText ";
      conteudo_.TextoUnicode(std::u16string_view(reinterpret_cast<const char16_t*>(texto.constData() + g->inicio),
                                                 static_cast<size_t>(g->tamanho)));
      conteudo_ << ">> BDC [<";
      emTextoReal = true;
    }
    const long long ajuste = std::llround((atual - x(i)) * 1000.0 / tamanho);
    if (ajuste != 0) {
      conteudo_ << '>';
      conteudo_.Int(ajuste) << '<';
      atual -= static_cast<double>(ajuste) * tamanho / 1000.0;
    }
    conteudo_.Hex4(glifo);
    atual += LarguraMilesimos(arquivo, glifo) * tamanho / 1000.0;
    if (g && --restantesNoGrupo == 0 && emTextoReal) {
      conteudo_ << ">] TJ EMC [<";
      emTextoReal = false;
    }
  }
  conteudo_ << ">] TJ";
  if (emTextoReal) conteudo_ << " EMC";
  conteudo_ << " ET\n";
}

}  // namespace

namespace {

// Six capitals naming the subset, the same for the same glyphs.
std::string EtiquetaSubconjunto(const TFaceDocumento& face) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& [glifo, codigo] : face.glifos) h = (h ^ glifo) * 1099511628211ull;
  std::string etiqueta;
  for (int i = 0; i < 6; ++i, h /= 26) etiqueta += static_cast<char>('A' + h % 26);
  return etiqueta + '+';
}

// The map from the glyphs to the text they stand for, for copying and searching.
std::string MapaUnicode(const TFaceDocumento& face) {
  TTextoPdf cmap;
  cmap << "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
          "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint32_t, char32_t>> entradas;
  for (const auto& [glifo, codigo] : face.glifos) {
    const char32_t c = codigo != 0 ? codigo : face.fonte->Codigo(glifo);
    if (c != 0) entradas.emplace_back(glifo, c);
  }
  for (size_t i = 0; i < entradas.size(); i += 100) {
    const size_t n = std::min<size_t>(100, entradas.size() - i);
    cmap.Int(static_cast<long long>(n)) << " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      cmap << '<';
      cmap.Hex4(entradas[k].first) << "><";
      const char32_t c = entradas[k].second;
      if (c >= 0x10000) {
        cmap.Hex4(0xD800 + ((c - 0x10000) >> 10));
        cmap.Hex4(0xDC00 + ((c - 0x10000) & 0x3ff));
      } else {
        cmap.Hex4(c);
      }
      cmap << ">\n";
    }
    cmap << "endbfchar\n";
  }
  cmap << "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return cmap.Texto();
}

// A face of the document as a Type 0 font over its TrueType subset; the
// number of its font object.
int GravaFace(TArquivoPdf& pdf, const TFaceDocumento& face) {
  const TFonteTrueType& f = *face.fonte;
  const std::string nome = EtiquetaSubconjunto(face) + f.NomePostScript();
  const auto milesimos = [&f](int unidades) { return std::lround(unidades * 1000.0 / f.UnidadesPorEm()); };
  const int fonte = pdf.Reserva(), cid = pdf.Reserva(), descritor = pdf.Reserva(), arquivo = pdf.Reserva(),
            unicode = pdf.Reserva();
  std::set<uint32_t> glifos;
  for (const auto& entrada : face.glifos) glifos.insert(entrada.first);
  const std::string subconjunto = f.Subconjunto(glifos);
  pdf.Fluxo(arquivo, "/Length1 " + std::to_string(subconjunto.size()), subconjunto);
  pdf.Fluxo(unicode, "", MapaUnicode(face));
  TTextoPdf d;
  d << "<</Type/FontDescriptor/FontName/" << nome << "/Flags 4/FontBBox[";
  d.Int(milesimos(f.Caixa().xMin)) << ' ';
  d.Int(milesimos(f.Caixa().yMin)) << ' ';
  d.Int(milesimos(f.Caixa().xMax)) << ' ';
  d.Int(milesimos(f.Caixa().yMax)) << "]/ItalicAngle ";
  d.Num(f.AnguloItalico()) << "/Ascent ";
  d.Int(milesimos(f.Ascendente())) << "/Descent ";
  d.Int(milesimos(f.Descendente())) << "/CapHeight ";
  d.Int(milesimos(f.AlturaMaiusculas())) << "/StemV 80/FontFile2 ";
  d.Int(arquivo) << " 0 R>>";
  pdf.Objeto(descritor, d.Texto());
  TTextoPdf c;
  c << "<</Type/Font/Subtype/CIDFontType2/BaseFont/" << nome
    << "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
  c.Int(descritor) << " 0 R/CIDToGIDMap/Identity/W[";
  uint32_t anterior = 0;
  bool aberto = false;
  for (uint32_t g : glifos) {
    if (!aberto || g != anterior + 1) {
      if (aberto) c << ']';
      c.Int(g) << '[';
      aberto = true;
    } else {
      c << ' ';
    }
    c.Int(LarguraMilesimos(f, g));
    anterior = g;
  }
  if (aberto) c << ']';
  c << "]>>";
  pdf.Objeto(cid, c.Texto());
  TTextoPdf t;
  t << "<</Type/Font/Subtype/Type0/BaseFont/" << nome << "/Encoding/Identity-H/DescendantFonts[";
  t.Int(cid) << " 0 R]/ToUnicode ";
  t.Int(unicode) << " 0 R>>";
  pdf.Objeto(fonte, t.Texto());
  return fonte;
}

int GravaImagem(TArquivoPdf& pdf, const QImage& imagem) {
  const TImagemPdf convertida = ConverteImagem(imagem);
  const int numero = pdf.Reserva();
  const std::string tamanho = "/Width " + std::to_string(imagem.width()) + "/Height " + std::to_string(imagem.height());
  std::string dicionario = "/Type/XObject/Subtype/Image" + tamanho + "/BitsPerComponent 8/ColorSpace/Device" +
                           (convertida.cinza ? "Gray" : "RGB");
  if (!convertida.mascara.empty()) {
    const int mascara = pdf.Reserva();
    pdf.Fluxo(mascara, "/Type/XObject/Subtype/Image" + tamanho + "/BitsPerComponent 8/ColorSpace/DeviceGray",
              convertida.mascara);
    dicionario += "/SMask " + std::to_string(mascara) + " 0 R";
  }
  pdf.Fluxo(numero, dicionario, convertida.pixels);
  return numero;
}

std::u16string Utf16(const std::string& texto) {
  const QString q = QString::fromStdString(texto);
  return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

}  // namespace

std::string RelatorioPdf(const TPaginasRelatorio& paginas, const TInfoPdf& info) {
  TArquivoPdf pdf;
  const int catalogo = pdf.Reserva(), arvore = pdf.Reserva(), recursos = pdf.Reserva();
  TDestinoPdf destino;
  TTextoPdf filhas;
  // Each page is laid out, drawn and written before the next one.
  const int total = std::max(paginas.Quantidade(), 1);
  const int largura = paginas.Paisagem() ? kAlturaPontos : kLarguraPontos;
  const int altura = paginas.Paisagem() ? kLarguraPontos : kAlturaPontos;
  for (int i = 0; i < total; ++i) {
    destino.IniciaPagina(altura);
    if (i < paginas.Quantidade()) DesenhaPagina(destino, paginas, i);
    const int pagina = pdf.Reserva(), conteudo = pdf.Reserva();
    pdf.Fluxo(conteudo, "", destino.Conteudo());
    TTextoPdf p;
    p << "<</Type/Page/Parent ";
    p.Int(arvore) << " 0 R/MediaBox[0 0 " << std::to_string(largura) << ' ' << std::to_string(altura)
                  << "]/Contents ";
    p.Int(conteudo) << " 0 R/Resources ";
    p.Int(recursos) << " 0 R>>";
    pdf.Objeto(pagina, p.Texto());
    filhas.Int(pagina) << " 0 R ";
  }
  TTextoPdf r;
  r << "<</ProcSet[/PDF/Text/ImageB/ImageC]/Font<<";
  for (const TFaceDocumento& face : destino.Faces()) {
    r << '/' << face.nome << ' ';
    r.Int(GravaFace(pdf, face)) << " 0 R";
  }
  r << ">>/XObject<<";
  for (const auto& [chave, imagem] : destino.Imagens()) {
    r << '/' << imagem.first << ' ';
    r.Int(GravaImagem(pdf, imagem.second)) << " 0 R";
  }
  r << ">>>>";
  pdf.Objeto(recursos, r.Texto());
  TTextoPdf a;
  a << "<</Type/Pages/Kids[" << filhas.Texto() << "]/Count ";
  a.Int(static_cast<long long>(total)) << ">>";
  pdf.Objeto(arvore, a.Texto());
  pdf.Objeto(catalogo, "<</Type/Catalog/Pages " + std::to_string(arvore) + " 0 R>>");
  TTextoPdf d;
  d << "<</Title";
  d.TextoUnicode(Utf16(info.titulo)) << "/Subject";
  d.TextoUnicode(Utf16(info.assunto)) << "/Author";
  d.TextoUnicode(Utf16(info.autor)) << "/Creator";
  d.TextoUnicode(Utf16(info.criador)) << "/CreationDate(D:"
    << QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString() << ")>>";
  const int informacao = pdf.Reserva();
  pdf.Objeto(informacao, d.Texto());
  return pdf.Conclui(catalogo, informacao);
}

void GravaRelatorioPdf(const std::string& caminho, const TPaginasRelatorio& paginas, const TInfoPdf& info) {
  GravaArquivoPdf(caminho, RelatorioPdf(paginas, info));
}

void GravaArquivoPdf(const std::string& caminho, const std::string& bytes) {
  try {
    GravaArquivoSeguro(caminho, bytes);
  } catch (const EArquivoSeguro& erro) {
    throw std::runtime_error(std::string("Falha ao gravar o PDF: ") + erro.what());
  }
}

}  // namespace relatorio
