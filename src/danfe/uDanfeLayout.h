#pragma once
// The five bands of the DANFE in design units (see uRelatorioBandas.h), and
// the page composition: page 1 holds the header, the addressee band, the
// item titles, 33 item rows and the footer; later pages the header, the item
// titles, 58 item rows and the footer.

#include <QImage>
#include <QRectF>
#include <utility>
#include <string>
#include <vector>

#include "danfe/uDanfeDados.h"
#include "danfe/uDanfeItens.h"
#include "danfe/uRelatorioBandas.h"

// The two layouts differ only in where some instalment labels sit.
enum class TLayoutDanfe { v310, v400 };

// Everything the bands print besides the document's values.
struct TEntradaDanfe {
  TDadosDanfe dados;
  std::string chave;          // ChaveNfe
  std::string dadoAdicional;  // contingency code, empty when tpEmis is "1"
  QImage logotipo;            // null: no logo
  bool marcaDagua = false;    // ImpMarcaAguaCancel
  QImage imagemMarcaDagua;    // null: the built-in CANCELADO picture
  TLayoutDanfe layout = TLayoutDanfe::v400;
};

// Page geometry (design units).
inline constexpr double kMargemEsquerda = 7 * relatorio::kMilimetro;
inline constexpr double kMargemTopo = 10 * relatorio::kMilimetro;
inline constexpr double kLarguraBanda = 742;
inline constexpr double kAlturaCabecalho = 209, kAlturaAdicional = 273, kAlturaTituloItens = 32,
                        kAlturaItem = 11, kAlturaRodape = 165;
// A sheet after the items: the header and the additional data continued
// down to the bottom margin.
inline constexpr double kAlturaContinuacao = relatorio::kAlturaA4 - 2 * kMargemTopo - kAlturaCabecalho;
// Where the complementary information and the fisco's text are written, in
// the footer and in the band of a sheet after the items.
inline const QRectF kCaixaAdicionaisRodape{7, 49, 442, 111};
inline const QRectF kCaixaAdicionaisContinuacao{7, 20, 442, kAlturaContinuacao - 21};
// Lines the additional data takes at most, so that the sheets after the
// items have a bound whatever the texts. The largest texts of an authorised
// NF-e (infCpl 5000 and infAdFisco 2000 characters, a line break after
// every other one) and its 120 instalments take fewer; a longer text is cut,
// its last line ending in kMarcaCorte.
inline constexpr int kMaximoLinhasAdicionais = 3700;

// Where the bands start on a page: the header and the addressee band of
// page 1, the first item row of page 1 and of later pages, the footer.
inline constexpr double kOrigemCabecalho = kMargemTopo;
inline constexpr double kOrigemAdicional = kOrigemCabecalho + kAlturaCabecalho;
inline constexpr double kOrigemItensPrimeiraPagina = kOrigemAdicional + kAlturaAdicional + kAlturaTituloItens;
inline constexpr double kOrigemItensDemaisPaginas = kOrigemAdicional + kAlturaTituloItens;
inline constexpr double kOrigemRodape = relatorio::kAlturaA4 - kMargemTopo - kAlturaRodape;

// A column of the item table, in band units: CÓD.PROD., DESCRIÇÃO, NCM/SH,
// CST, CFOP, UN, QTDE, V. UNITÁRIO, V. TOTAL, V.DESC, BC.ICMS, V. ICMS,
// V. IPI, ALIQ ICMS, ALIQ IPI.
struct TColunaItem {
  double x, largura;
  relatorio::TAlinhamento alinhamento;
};
extern const TColunaItem kColunasItens[15];

// A box of the tax calculation in the addressee band: its caption, the
// total it shows (the document's text) and where it is; the value is drawn
// right-aligned from its left edge plus the inner margin to `direitaValor`.
struct TCaixaTotal {
  std::string legenda;
  std::string valor;
  double x, y, largura, altura, direitaValor;
};
// The boxes of the tax calculation, in two rows: the eleven totals every
// DANFE shows and, when the document carries them with a value other than
// zero, the import tax, the interstate ICMS shares and the FCP (EC 87/2015),
// the FCP and FCP ST and the approximate taxes (Lei 12.741/2012); a row with
// more boxes has narrower ones.
std::vector<TCaixaTotal> CaixasTotais(const TDadosDanfe& d);

relatorio::TBanda BandaCabecalho(const TEntradaDanfe& e);
relatorio::TBanda BandaAdicional(const TEntradaDanfe& e);
relatorio::TBanda BandaTituloItens();
relatorio::TBanda BandaItem(const TLinhaDanfe& linha, bool fechaTabela);
relatorio::TBanda BandaRodape(const TEntradaDanfe& e);
relatorio::TBanda BandaContinuacao(const TEntradaDanfe& e);
// The complementary information, the fisco's text and the instalments the
// bill block has no place for (see DuplicatasNoQuadro), in that order.
std::string TextoDadosAdicionais(const TEntradaDanfe& e);

// The built-in cancellation watermark: CANCELADO in light grey, diagonal.
QImage ImagemCancelado();

// The pages of the DANFE of `e` with the item rows `linhas`: the bands every
// page shares are made once, and a page's item bands when it is laid out.
// The additional data (TextoDadosAdicionais) is on every sheet when the
// footer holds it whole; else it runs on from footer to footer, and what
// the sheets of the items do not hold goes on sheets after them.
class TPaginasDanfe : public relatorio::TPaginasRelatorio {
 public:
  TPaginasDanfe(const TEntradaDanfe& e, std::vector<TLinhaDanfe> linhas);
  int Quantidade() const override { return static_cast<int>(paginasItens_.size()) + folhasExtras_; }
  relatorio::TPaginaRelatorio Pagina(int indice) const override;
  const std::vector<TLinhaDanfe>& Linhas() const { return linhas_; }
  // The lines of the additional data on page `indice`: [first, first + count).
  std::pair<int, int> LinhasAdicionaisDaPagina(int indice) const;

 private:
  static int LinhasNaCaixa(double altura);
  relatorio::TElemento MemoAdicionais(int indice, const QRectF& caixa) const;
  relatorio::TBanda cabecalho_, adicional_, titulo_, rodape_, continuacao_;
  QImage fundo_;
  QRectF caixaFundo_;
  std::vector<TLinhaDanfe> linhas_;
  std::vector<TPaginaItens> paginasItens_;
  std::vector<std::string> linhasAdicionais_;
  int folhasExtras_ = 0;
};
