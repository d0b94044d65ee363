#pragma once
// The five bands of the DANFE in design units (see uRelatorioBandas.h), and
// the page composition: page 1 holds the header, the addressee band, the
// item titles, the item rows that fit (32 in portrait) and the footer; later
// pages the header, the item titles, 58 item rows (in portrait) and the
// footer.

#include <QImage>
#include <QRectF>
#include <array>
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

// The orientation the NF-e asks for its DANFE (ide/tpImp): "2" landscape,
// anything else portrait.
enum class TOrientacaoDanfe { Retrato, Paisagem };
TOrientacaoDanfe OrientacaoDanfe(const TDadosDanfe& d);

// Page geometry (design units). Every block is drawn in band units, 742 of
// them across the block; a landscape block is wider and its elements stand
// as far across it, in proportion (TBlocosDanfe::escala).
inline constexpr double kMargemEsquerda = 7 * relatorio::kMilimetro;
inline constexpr double kMargemTopo = 10 * relatorio::kMilimetro;
inline constexpr double kLarguraBanda = 742;
// The margin at the right of the blocks.
inline constexpr double kMargemDireita = relatorio::kLarguraA4 - kMargemEsquerda - kLarguraBanda;
// The blocks' heights: the receipt stub (with the cut line under it), the
// issuer's block (issuer, DANFE, key, nature of the operation and the
// registrations), the addressee's, the invoices', the tax calculation's,
// the carrier's, the item titles, an item row, the ISSQN's and the
// additional data's.
inline constexpr double kAlturaCanhoto = 60, kAlturaCabecalho = 149, kAlturaDestinatario = 83, kAlturaFatura = 43,
                        kAlturaImpostos = 60, kAlturaTransportador = 99, kAlturaTituloItens = 32, kAlturaItem = 11,
                        kAlturaIssqn = 32, kAlturaDadosAdicionais = 133;

// Where each block of a sheet is, on the page: each under the one above it,
// the footer (ISSQN and additional data) at the bottom margin, the item
// table filling what is between; in portrait the receipt stub above them
// all, in landscape at the sheet's left, turned, beside them all. The item
// table holds its titles and the rows that fit under them.
struct TBlocosDanfe {
  TOrientacaoDanfe orientacao = TOrientacaoDanfe::Retrato;
  QSizeF pagina;
  double escala = 1;  // across a block: page units per band unit
  QRectF canhoto;     // in landscape the stub's band runs up the page
  QRectF cabecalho;
  // Page 1.
  QRectF destinatario, fatura, impostos, transportador, itensPrimeira;
  // Later sheets of items: the item table right under the issuer's block.
  QRectF itensDemais;
  // A sheet after the items: the additional data continued down to the
  // bottom margin, right under the issuer's block.
  QRectF continuacao;
  QRectF issqn, dadosAdicionais;
  int linhasPrimeira = 0, linhasDemais = 0;  // item rows on page 1 and on later sheets
  // The blocks of a sheet, the stub first, then from top to bottom: what
  // they cover together is the page inside its margins.
  enum class TFolha { Primeira, DeItens, Continuacao };
  std::vector<QRectF> Blocos(TFolha folha) const;
};
// `alturaImpostos`: the tax calculation's block, as AlturaImpostos gives it.
TBlocosDanfe BlocosDanfe(TOrientacaoDanfe orientacao, double alturaImpostos = kAlturaImpostos);
// The blocks of the DANFE of `d`: its orientation, its tax calculation.
TBlocosDanfe BlocosDanfe(const TDadosDanfe& d);

// Where the complementary information and the fisco's text are written, in
// band units of the additional data's block and of the block of a sheet
// after the items.
inline const QRectF kCaixaAdicionaisRodape{7, 17, 442, 111};
QRectF CaixaAdicionaisContinuacao(const TBlocosDanfe& blocos);
// Lines the additional data takes at most, so that the sheets after the
// items have a bound whatever the texts. The largest texts of an authorised
// NF-e (infCpl 5000 and infAdFisco 2000 characters, a line break after
// every other one) and its 120 instalments take fewer; a longer text is cut,
// its last line ending in kMarcaCorte.
inline constexpr int kMaximoLinhasAdicionais = 3700;

// A column of the item table, in band units: CÓD.PROD., DESCRIÇÃO, NCM/SH,
// CST, CFOP, UN, QTDE, V. UNITÁRIO, V. TOTAL, V.DESC, BC.ICMS, V. ICMS,
// V. IPI, ALIQ ICMS, ALIQ IPI.
struct TColunaItem {
  double x, largura;
  relatorio::TAlinhamento alinhamento;
};
extern const TColunaItem kColunasItens[15];
// The columns of a document's item table: those above, each widened to
// what its widest text in `linhas` needs in the item type, the width taken
// from the description's column down to what its lines need at the
// smallest type; when that is not enough, at the smallest type on one
// line, or on two, the columns narrower than their own widths down to
// their titles' if they must; `escala`: the table's page units per band
// unit (TBlocosDanfe::escala).
using TColunasItens = std::array<TColunaItem, 15>;
TColunasItens ColunasItens(const std::vector<TLinhaDanfe>& linhas, double escala = 1);

// A box of the tax calculation in the addressee band: its caption, the
// total it shows (the document's text) and where it is; the value is drawn
// right-aligned from its left edge plus the inner margin to `direitaValor`.
struct TCaixaTotal {
  std::string legenda;
  std::string valor;
  double x, y, largura, altura, direitaValor;
};
// The boxes of the tax calculation, in band units of its block: the eleven
// totals every DANFE shows in their two rows and, when the document carries
// them with a value other than zero, the import tax, the interstate ICMS
// shares and the FCP (EC 87/2015), the FCP and FCP ST and the approximate
// taxes (Lei 12.741/2012); with those, the boxes in equal widths, at most
// kMaximoTotaisPorLinha to a row, in as many rows as that takes.
inline constexpr size_t kMaximoTotaisPorLinha = 7;
std::vector<TCaixaTotal> CaixasTotais(const TDadosDanfe& d);
// The height of the tax calculation's block: its title and its rows.
double AlturaImpostos(const TDadosDanfe& d);

// The blocks' bands, in band units (742 across, each block's own height).
relatorio::TBanda BandaCanhoto(const TEntradaDanfe& e);
relatorio::TBanda BandaCabecalho(const TEntradaDanfe& e);
relatorio::TBanda BandaDestinatario(const TEntradaDanfe& e);
relatorio::TBanda BandaFatura(const TEntradaDanfe& e);
relatorio::TBanda BandaImpostos(const TEntradaDanfe& e);
relatorio::TBanda BandaTransportador(const TEntradaDanfe& e);
relatorio::TBanda BandaTituloItens(const TColunasItens& colunas);
// A value (a number, or the code) that its column does not hold at the
// smallest type is written on two lines of the row, split after a
// thousands mark.
relatorio::TBanda BandaItem(const TLinhaDanfe& linha, bool fechaTabela, const TColunasItens& colunas,
                            double escala = 1);
relatorio::TBanda BandaIssqn(const TEntradaDanfe& e);
relatorio::TBanda BandaDadosAdicionais(const TEntradaDanfe& e);
relatorio::TBanda BandaContinuacao(const TEntradaDanfe& e, double altura);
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
  bool Paisagem() const override { return blocos_.orientacao == TOrientacaoDanfe::Paisagem; }
  const TBlocosDanfe& Blocos() const { return blocos_; }
  const std::vector<TLinhaDanfe>& Linhas() const { return linhas_; }
  // The lines of the additional data on page `indice`: [first, first + count).
  std::pair<int, int> LinhasAdicionaisDaPagina(int indice) const;

 private:
  static int LinhasNaCaixa(double altura);
  relatorio::TElemento MemoAdicionais(int indice, const QRectF& caixa) const;
  // A block's band stretched `largura` across, its elements as far across
  // it in proportion; its pictures and barcodes keep their size.
  static relatorio::TBanda NoBloco(relatorio::TBanda banda, double largura);
  void Posiciona(relatorio::TPaginaRelatorio& pagina, const QRectF& bloco, relatorio::TBanda banda) const;
  TBlocosDanfe blocos_;
  TColunasItens colunas_;
  relatorio::TBanda canhoto_, cabecalho_, destinatario_, fatura_, impostos_, transportador_, titulo_, issqn_,
      dadosAdicionais_, continuacao_;
  QImage fundo_;
  QRectF caixaFundo_;
  std::vector<TLinhaDanfe> linhas_;
  std::vector<TPaginaItens> paginasItens_;
  std::vector<std::string> linhasAdicionais_;
  int folhasExtras_ = 0;
};
