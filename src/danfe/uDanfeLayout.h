#pragma once
// The five bands of the DANFE in design units (see uRelatorioBandas.h), and
// the page composition: page 1 holds the header, the addressee band, the
// item titles, 33 item rows and the footer; later pages the header, the item
// titles, 58 item rows and the footer.

#include <QImage>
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

relatorio::TBanda BandaCabecalho(const TEntradaDanfe& e);
relatorio::TBanda BandaAdicional(const TEntradaDanfe& e);
relatorio::TBanda BandaTituloItens();
relatorio::TBanda BandaItem(const TLinhaDanfe& linha, bool fechaTabela);
relatorio::TBanda BandaRodape(const TEntradaDanfe& e);

// The built-in cancellation watermark: CANCELADO in light grey, diagonal.
QImage ImagemCancelado();

// The pages of the DANFE of `e` with the item rows `linhas`: the bands every
// page shares are made once, and a page's item bands when it is laid out.
class TPaginasDanfe : public relatorio::TPaginasRelatorio {
 public:
  TPaginasDanfe(const TEntradaDanfe& e, std::vector<TLinhaDanfe> linhas);
  int Quantidade() const override { return static_cast<int>(paginasItens_.size()); }
  relatorio::TPaginaRelatorio Pagina(int indice) const override;
  const std::vector<TLinhaDanfe>& Linhas() const { return linhas_; }

 private:
  relatorio::TBanda cabecalho_, adicional_, titulo_, rodape_;
  QImage fundo_;
  QRectF caixaFundo_;
  std::vector<TLinhaDanfe> linhas_;
  std::vector<TPaginaItens> paginasItens_;
};
