#include "danfe/uDanfeLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <numeric>
#include <span>

#include "danfe/uDanfeCampos.h"
#include "danfe/uDanfeFormatos.h"
#include "foundation/txt/uTxtFramework.h"

using namespace relatorio;

namespace {

// The sizes the taxpayer's manual asks at least: 6 pt for the field
// captions, 5 pt for the blocks' titles and the item table's, 10 pt for the
// number, series, sheet and the entry/exit indicator, 12 pt for "DANFE".
constexpr TFonte kLegenda{TFamilia::Serif, Pontos(6), true};  // captions of the field boxes
constexpr TFonte kTituloSecao{TFamilia::Serif, 8, true};      // section titles
constexpr TFonte kNumeroSerie{TFamilia::Serif, Pontos(10), false};  // number, series, sheet
constexpr TFonte kValor{TFamilia::Mono, 12, false};       // values of the field boxes
constexpr TFonte kMono8{TFamilia::Mono, 8, false};        // item rows, instalments, memos
constexpr TBordas kEsqTopoDir{true, true, true, false};
constexpr TBordas kDireita{false, false, true, false};
constexpr TBordas kTopo{false, true, false, false};

void Adiciona(TBanda& b, TElemento e) { b.elementos.push_back(std::move(e)); }

// A field box of a row: a line on its right unless it is the last of its row,
// the caption 2 units in and 2 down.
void CaixaCampo(TBanda& b, double x, double y, double w, double h, bool linhaDireita, const std::string& legenda) {
  if (linhaDireita) Adiciona(b, Moldura(x, y, w, h, kDireita));
  Adiciona(b, TextoFixo(x + 2, y + 2, kLegenda, legenda));
}

void Valor(TBanda& b, double x, double y, const std::string& texto, TAlinhamento a = TAlinhamento::Esquerda,
           TFonte fonte = kValor, double largura = 0) {
  Adiciona(b, TextoFixo(x, y, fonte, texto, a, largura));
}

// A field box with its value at the box's left edge, at `yValor`, kept
// between it and the box's right and bottom edges (TextoAjustado).
void CaixaComValor(TBanda& b, double x, double y, double w, double h, bool linhaDireita, const std::string& legenda,
                   double yValor, const std::string& valor) {
  CaixaCampo(b, x, y, w, h, linhaDireita, legenda);
  Adiciona(b, TextoAjustado(QRectF(x, yValor, w - 1, y + h - yValor), kValor, valor));
}

// The inner margin of a box, as its caption has it.
constexpr double kMargemInterna = 2;

// A number aligned between `esquerda` and `direita`; a number wider than
// that is drawn smaller rather than over the box's lines, never cut.
void ValorNaCaixa(TBanda& b, double esquerda, double direita, double y, const std::string& texto,
                  TAlinhamento a = TAlinhamento::Direita, TFonte fonte = kValor) {
  TElemento e = TextoFixo(esquerda, y, fonte, texto, a, direita - esquerda);
  e.reduzParaCaber = true;
  Adiciona(b, e);
}

// A text aligned between `esquerda` and `direita`, from `y` down to `base`:
// smaller, then wrapped, then cut (TextoAjustado).
void TextoNaCaixa(TBanda& b, double esquerda, double direita, double y, double base, const std::string& texto,
                  TAlinhamento a = TAlinhamento::Esquerda, TFonte fonte = kValor) {
  Adiciona(b, TextoAjustado(QRectF(esquerda, y, direita - esquerda, base - y), fonte, texto, a));
}

// The band of a block whose elements `preenche` places where they stand in
// the pile of blocks, `topo` units down it: moved up to the block's top.
template <class F>
TBanda BandaDoBloco(double altura, double topo, F preenche) {
  TBanda b{kLarguraBanda, altura, {}};
  preenche(b);
  for (TElemento& e : b.elementos) e.caixa.translate(0, -topo);
  return b;
}

// ---- Header band ----------------------------------------------------------

void CanhotoRecebimento(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  const TFonte serif8b{TFamilia::Serif, 8, true};
  Adiciona(b, Moldura(0, 1, 632, 16, {true, false, false, true}));
  Adiciona(b, TextoAjustado(QRectF(3, 3, 627, 14), serif8b,
                            "RECEBEMOS DE " + d.emitXNome + " OS PRODUTOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO"));
  Adiciona(b, Moldura(0, 17, 632, 33, {true, false, false, true}));
  Adiciona(b, Moldura(1, 17, 120, 32, kDireita));
  Valor(b, 10, 20, "DATA DE RECEBIMENTO", TAlinhamento::Esquerda, serif8b);
  Valor(b, 124, 20, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", TAlinhamento::Esquerda, serif8b);
  // The number box at the stub's right.
  Adiciona(b, Moldura(632, 1, 110, 49, {true, false, true, true}));
  Valor(b, 632, 3, "NF-e", TAlinhamento::Centro, kNumeroSerie, 110);
  Valor(b, 645, 17, "Nº", TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 665, 17, FormataNumero(ValorDouble(d.nNF), 0, true), TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 632, 35, "SÉRIE " + d.serie, TAlinhamento::Centro, kNumeroSerie, 110);
  Adiciona(b, Linha(2, 54, 739, 54, true));
}

void BlocoEmitente(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  const TFonte serif8{TFamilia::Serif, 8, false};
  Adiciona(b, Linha(0, 60, 0, 186));
  Adiciona(b, Moldura(0, 60, 324, 106, {false, true, true, false}));
  if (!e.logotipo.isNull()) Adiciona(b, Imagem(QRectF(2, 71, 107, 84), e.logotipo));
  Adiciona(b, TextoAjustado(QRectF(112, 62, 210, 48), {TFamilia::Serif, 11, true}, d.emitXNome,
                            TAlinhamento::Centro, true));
  // The address and phone in their part of the box, left of the DANFE's
  // box, each on lines of its own (U+2028 breaks a line), a long one
  // wrapped: seven lines at the smallest type.
  const std::string quebra = "\u2028";
  Adiciona(b, TextoAjustado(QRectF(112, 111, 210, 54), serif8,
                            RuaEmitente(d) + quebra + ComplementoBairroEmitente(d) + quebra + CepCidadeUfEmitente(d) +
                                quebra + "Telefone: " + Telefone(d.enderEmit.fone),
                            TAlinhamento::Centro, true));
}

void CaixaDanfe(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  const TFonte serif8{TFamilia::Serif, 8, false};
  const TFonte serif11{TFamilia::Serif, 11, false};
  Adiciona(b, Moldura(324, 60, 117, 106, kTopo));
  Valor(b, 352, 61, "DANFE", TAlinhamento::Esquerda, {TFamilia::Serif, 16, true});
  Valor(b, 327, 75, "Documento Auxiliar de", TAlinhamento::Esquerda, serif11);
  Valor(b, 329, 86, "Nota Fiscal Eletrônica", TAlinhamento::Esquerda, serif11);
  Valor(b, 343, 101, "0 - ENTRADA", TAlinhamento::Esquerda, serif8);
  Valor(b, 343, 113, "1 - SAÍDA", TAlinhamento::Esquerda, serif8);
  Adiciona(b, Moldura(398, 101, 22, 22, kTodasBordas));
  Valor(b, 398, 104, d.tpNF, TAlinhamento::Centro, {TFamilia::Mono, Pontos(10), false}, 22);
  Valor(b, 341, 124, "Nº", TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 361, 124, FormataNumero(ValorDouble(d.nNF), 0, true), TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 350, 138, "SÉRIE", TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 393, 138, d.serie, TAlinhamento::Esquerda, kNumeroSerie);
  Valor(b, 349, 152, "FL", TAlinhamento::Esquerda, kNumeroSerie);
  Adiciona(b, Texto(371, 152, kNumeroSerie,
                    [](const TContextoPagina& c) { return std::optional<std::string>(std::to_string(c.pagina)); },
                    TAlinhamento::Centro, 12));
  Valor(b, 386, 152, "/", TAlinhamento::Esquerda, kNumeroSerie);
  Adiciona(b, Texto(396, 152, kNumeroSerie,
                    [](const TContextoPagina& c) {
                      return std::optional<std::string>(std::to_string(c.totalPaginas));
                    },
                    TAlinhamento::Centro, 12));
  Adiciona(b, Moldura(1, 166, 440, 20, kTopo));
  Valor(b, 3, 167, "NATUREZA DA OPERAÇÃO", TAlinhamento::Esquerda, kLegenda);
  Adiciona(b, TextoAjustado(QRectF(3, 174, 436, 12), kValor, d.natOp));
}

void BlocoChave(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  Adiciona(b, Moldura(441, 60, 301, 126, kEsqTopoDir));
  if (!e.chave.empty()) Adiciona(b, CodigoBarras(QRectF(442, 64, 299, 45), e.chave));
  Adiciona(b, Moldura(442, 110, 299, 22, kTopo));
  TElemento legendaChave = TextoFixo(444, 111, kLegenda, "CHAVE DE ACESSO");
  legendaChave.fundoBranco = true;
  Adiciona(b, legendaChave);
  Valor(b, 592, 120, ChaveFormatada(e.chave), TAlinhamento::Centro, {TFamilia::Mono, 8, true});
  Adiciona(b, Moldura(442, 132, 299, 35, {false, true, false, true}));
  // The contingency code's barcode belongs to the paper forms (FS-IA, FS-DA);
  // a DANFE of the other emissions is checked on the portal by its key.
  if (d.tpEmis == "2" || d.tpEmis == "5") {
    if (!e.dadoAdicional.empty()) Adiciona(b, CodigoBarras(QRectF(479, 134, 242, 32), e.dadoAdicional));
  } else {
    const TFonte serif9{TFamilia::Serif, 9, false};
    Valor(b, 444, 135, "Consulta de autenticidade no portal nacional da NF-e", TAlinhamento::Esquerda, serif9);
    Valor(b, 444, 147, "www.nfe.fazenda.gov.br/portal ou no site da Sefaz Autorizadora",
          TAlinhamento::Esquerda, serif9);
  }
  TElemento legendaProtocolo = TextoFixo(444, 167, kLegenda, LegendaProtocolo(d));
  legendaProtocolo.fundoBranco = true;
  Adiciona(b, legendaProtocolo);
  const std::optional<std::string> protocolo = TextoProtocolo(d, e.dadoAdicional);
  Adiciona(b, Texto(592, 177, kMono8, [protocolo](const TContextoPagina&) { return protocolo; },
                    TAlinhamento::Centro));
}

void Inscricoes(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  Adiciona(b, Moldura(0, 186, 742, 23, kTodasBordas));
  CaixaComValor(b, 1, 187, 186, 21, true, "INSCRIÇÃO ESTADUAL", 195, d.emitIE);
  CaixaComValor(b, 187, 187, 281, 21, true, "INSC.ESTADUAL DO SUBST.TRIB.", 195, d.emitIEST);
  CaixaComValor(b, 468, 187, 273, 21, false, "CNPJ/CPF", 195, CnpjOuCpf(d.emitCNPJ, d.emitCPF));
}

// ---- Addressee band -------------------------------------------------------

struct TPosicaoRotulo {
  double x, largura;
  double y[3];
};
struct TColunaFatura {
  TPosicaoRotulo numero, vencimento, valor;
};

// Where the instalment labels of each column sit, per layout.
const TColunaFatura kFatura310[4] = {
    {{5, 39, {100, 110, 116}}, {48, 55, {100, 108, 117}}, {114, 70, {99, 108, 115}}},
    {{190, 39, {99, 108, 117}}, {236, 57, {99, 108, 117}}, {299, 70, {100, 108, 117}}},
    {{375, 39, {99, 108, 117}}, {421, 52, {99, 108, 117}}, {483, 70, {100, 108, 117}}},
    {{560, 39, {99, 108, 117}}, {603, 57, {100, 108, 117}}, {669, 70, {99, 108, 117}}},
};
const TColunaFatura kFatura400[4] = {
    {{5, 39, {99, 108, 117}}, {50, 55, {99, 108, 117}}, {114, 70, {99, 108, 117}}},
    {{190, 39, {99, 108, 117}}, {236, 57, {99, 108, 117}}, {299, 70, {99, 108, 117}}},
    {{375, 37, {99, 108, 117}}, {421, 57, {99, 108, 117}}, {484, 70, {100, 108, 117}}},
    {{560, 37, {99, 108, 117}}, {603, 49, {99, 108, 117}}, {660, 70, {101, 110, 117}}},
};

void Destinatario(TBanda& b, const TDadosDanfe& d) {
  Valor(b, 5, 2, "DESTINATÁRIO / REMETENTE", TAlinhamento::Esquerda, kTituloSecao);
  for (double y : {14.0, 37.0, 60.0}) Adiciona(b, Moldura(0, y, 742, 23, kEsqTopoDir));
  CaixaComValor(b, 1, 14, 428, 23, true, "NOME / RAZÃO SOCIAL ", 23, d.destXNome);
  CaixaComValor(b, 429, 14, 198, 23, true, "CNPJ/CPF", 23, DocumentoDestinatario(d));
  CaixaCampo(b, 627, 14, 114, 23, false, "DATA DA EMISSÃO");
  Valor(b, 684, 23, AmdPData(Copia(d.dhEmi, 0, 10)), TAlinhamento::Centro);

  CaixaComValor(b, 1, 37, 359, 23, true, "ENDEREÇO", 46, EnderecoDestinatario(d));
  CaixaComValor(b, 360, 37, 181, 23, true, "BAIRRO/DISTRITO", 46, d.enderDest.xBairro);
  CaixaComValor(b, 541, 37, 86, 23, true, "CEP", 46, Cep(d.enderDest.CEP));
  CaixaCampo(b, 627, 37, 114, 23, false, "DATA DA ENTRADA/SAÍDA");
  Valor(b, 684, 46, DataSaida(d), TAlinhamento::Centro);

  CaixaComValor(b, 1, 60, 201, 23, true, "MUNICÍPIO", 70, d.enderDest.xMun);
  CaixaComValor(b, 202, 60, 158, 23, true, "FONE/FAX", 70, d.enderDest.fone);
  CaixaComValor(b, 360, 60, 55, 23, true, "UF", 70, d.enderDest.UF);
  CaixaComValor(b, 415, 60, 212, 23, true, "INSCRIÇÃO ESTADUAL", 70, d.destIE);
  CaixaCampo(b, 627, 60, 114, 23, false, "HORA DA SAIDA/ENTRADA");
  Valor(b, 645, 70, HoraSaida(d), TAlinhamento::Centro, kValor, 722 - 645);
}

bool TrocoDoComprador(const TDuplicataDanfe& dup) { return Copia(dup.nDup, 0, 6) == "TROCO:"; }

// How many instalments the block shows: the leading ones, up to its twelve
// places, whose numbers it shows whole at the smallest size of its type.
size_t DuplicatasNoQuadro(const TEntradaDanfe& e) {
  const TColunaFatura* colunas = e.layout == TLayoutDanfe::v310 ? kFatura310 : kFatura400;
  const QFontMetricsF menor(FonteQt({kMono8.familia, kTamanhoMinimoAjuste, kMono8.negrito}));
  const size_t lugares = std::min<size_t>(e.dados.duplicatas.size(), 12);
  for (size_t k = 0; k < lugares; ++k) {
    const TDuplicataDanfe& dup = e.dados.duplicatas[k];
    const TColunaFatura& col = colunas[k / 3];
    const double largura = TrocoDoComprador(dup) ? col.valor.x + col.valor.largura - col.numero.x : col.numero.largura;
    if (menor.horizontalAdvance(QString::fromStdString(dup.nDup)) > largura) return k;
  }
  return lugares;
}

void Fatura(TBanda& b, const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  const size_t noQuadro = DuplicatasNoQuadro(e);
  Adiciona(b, Moldura(0, 83, 742, 13, kTopo));
  Valor(b, 5, 84, "FATURA", TAlinhamento::Esquerda, kTituloSecao);
  Adiciona(b, Moldura(0, 96, 742, 30, kEsqTopoDir));
  const TColunaFatura* colunas = e.layout == TLayoutDanfe::v310 ? kFatura310 : kFatura400;
  const double xColuna[4] = {1, 186, 371, 556};
  for (int c = 0; c < 4; ++c) {
    if (c < 3) Adiciona(b, Moldura(xColuna[c], 96, 185, 29, kDireita));
    const TColunaFatura& col = colunas[c];
    for (int linha = 0; linha < 3; ++linha) {
      const size_t k = static_cast<size_t>(3 * c + linha);
      if (k >= noQuadro) continue;
      const TDuplicataDanfe& dup = d.duplicatas[k];
      const double direitaValor = col.valor.x + col.valor.largura;
      // Each on its line of the column, kept between its neighbours.
      if (TrocoDoComprador(dup)) {
        // Change given to the buyer: only the text, ending where the amount ends.
        TextoNaCaixa(b, col.numero.x, direitaValor, col.valor.y[linha], col.valor.y[linha] + 9, dup.nDup,
                     TAlinhamento::Direita, kMono8);
        continue;
      }
      TextoNaCaixa(b, col.numero.x, col.numero.x + col.numero.largura, col.numero.y[linha], col.numero.y[linha] + 9,
                   dup.nDup, TAlinhamento::Direita, kMono8);
      ValorNaCaixa(b, col.vencimento.x, col.vencimento.x + col.vencimento.largura, col.vencimento.y[linha],
                   AmdPData(Copia(dup.dVenc, 0, 10)), TAlinhamento::Esquerda, kMono8);
      ValorNaCaixa(b, col.valor.x, direitaValor, col.valor.y[linha], FormataMoeda(ValorDouble(dup.vDup)),
                   TAlinhamento::Direita, kMono8);
    }
  }
}

void CalculoImposto(TBanda& b, const TDadosDanfe& d) {
  Adiciona(b, Moldura(0, 0, 742, 14, kTopo));
  Valor(b, 5, 2, "CÁLCULO DO IMPOSTO", TAlinhamento::Esquerda, kTituloSecao);
  for (double y = 14; y + 1 < AlturaImpostos(d); y += 23) Adiciona(b, Moldura(0, y, 742, 23, kEsqTopoDir));
  for (const TCaixaTotal& t : CaixasTotais(d)) {
    const bool ultima = t.x + t.largura >= kLarguraBanda - 1.5;
    if (!ultima) Adiciona(b, Moldura(t.x, t.y, t.largura, t.altura, kDireita));
    Adiciona(b, TextoAjustado(QRectF(t.x + kMargemInterna, t.y + 2, t.largura - 2 * kMargemInterna, 9), kLegenda,
                              t.legenda));
    ValorNaCaixa(b, t.x + kMargemInterna, t.direitaValor, t.y + 9, FormataMoeda(ValorDouble(t.valor)));
  }
}

void Transportador(TBanda& b, const TDadosDanfe& d) {
  Adiciona(b, Moldura(0, 186, 742, 14, kTopo));
  Valor(b, 5, 188, "TRANSPORTADOR / VOLUMES TRANSPORTADOS", TAlinhamento::Esquerda, kTituloSecao);
  Adiciona(b, Moldura(0, 200, 742, 23, kEsqTopoDir));
  Adiciona(b, Moldura(0, 223, 742, 27, kEsqTopoDir));
  Adiciona(b, Moldura(0, 250, 742, 35, kTodasBordas));

  // The captions' widths at their size set the narrow boxes'.
  CaixaComValor(b, 1, 200, 289, 23, true, "RAZÃO SOCIAL", 209, d.transpXNome);
  CaixaCampo(b, 290, 200, 122, 23, true, "FRETE POR CONTA");
  ValorNaCaixa(b, 292, 412 - kMargemInterna, 209, FretePorConta(d), TAlinhamento::Esquerda, {TFamilia::Mono, 11, false});
  CaixaComValor(b, 412, 200, 64, 23, true, "CÓDIGO ANTT", 209, d.veicRNTC);
  CaixaComValor(b, 476, 200, 94, 23, true, "PLACA DO VEÍCULO", 209, d.veicPlaca);
  CaixaComValor(b, 570, 200, 36, 23, true, "UF", 209, d.veicUF);
  CaixaCampo(b, 606, 200, 135, 23, false, "CNPJ/CPF");
  ValorNaCaixa(b, 608, 741 - kMargemInterna, 209, DocumentoTransportador(d), TAlinhamento::Esquerda);

  CaixaComValor(b, 1, 223, 312, 27, true, "ENDEREÇO", 232, d.transpXEnder);
  CaixaComValor(b, 313, 223, 200, 27, true, "MUNICÍPIO", 232, d.transpXMun);
  CaixaComValor(b, 513, 223, 48, 27, true, "UF", 232, d.transpUF);
  CaixaComValor(b, 561, 223, 180, 27, false, "INSCRIÇÃO ESTADUAL", 232, d.transpIE);

  // The kind, brand and numbering (up to 60 characters each) share the row
  // equally and wrap over its three lines, whole at 5 pt; the numbers take
  // the rest.
  CaixaCampo(b, 1, 250, 75, 33, true, "QUANTIDADE");
  CaixaCampo(b, 76, 250, 139, 33, true, "ESPÉCIE");
  CaixaCampo(b, 215, 250, 139, 33, true, "MARCA");
  CaixaCampo(b, 354, 250, 139, 33, true, "NUMERAÇÃO");
  CaixaCampo(b, 493, 250, 124, 33, true, "PESO BRUTO");
  CaixaCampo(b, 617, 250, 124, 33, false, "PESO LÍQUIDO");
  if (!d.temVolume) return;
  const auto peso = [](const std::string& t) { return t.empty() ? t : FormataNumero(ValorDouble(t), 3, true); };
  const auto texto = [&b](double esquerda, double direita, const std::string& t, TAlinhamento a) {
    Adiciona(b, TextoAjustado(QRectF(esquerda, 260, direita - esquerda, 285 - 260), kValor, t, a, true));
  };
  ValorNaCaixa(b, 1 + kMargemInterna, 72, 259, FormataQuantidadeVolumes(d.qVol));
  texto(76 + kMargemInterna, 215 - kMargemInterna, d.esp, TAlinhamento::Centro);
  texto(215 + kMargemInterna, 348, d.marca, TAlinhamento::Direita);
  texto(354 + kMargemInterna, 487, d.nVol, TAlinhamento::Direita);
  ValorNaCaixa(b, 493 + kMargemInterna, 611, 259, peso(d.pesoB));
  ValorNaCaixa(b, 617 + kMargemInterna, 728, 259, peso(d.pesoL));
}

// ---- Item table -----------------------------------------------------------

}  // namespace

// Each column holds its usual widest value in the item font with the inner
// margin on both sides (a 22-character code, an 8-digit NCM, origin and
// CSOSN, "1200,00", "100,0"); wider values are drawn smaller.
const TColunaItem kColunasItens[15] = {
    {1, 97, TAlinhamento::Esquerda},  {98, 198, TAlinhamento::Esquerda}, {296, 43, TAlinhamento::Centro},
    {339, 24, TAlinhamento::Centro},  {363, 24, TAlinhamento::Centro},   {387, 19, TAlinhamento::Centro},
    {406, 32, TAlinhamento::Centro},  {438, 45, TAlinhamento::Direita},  {483, 50, TAlinhamento::Direita},
    {533, 38, TAlinhamento::Direita}, {571, 44, TAlinhamento::Direita},  {615, 38, TAlinhamento::Direita},
    {653, 38, TAlinhamento::Direita}, {691, 25, TAlinhamento::Direita},  {716, 25, TAlinhamento::Direita},
};

double AlturaImpostos(const TDadosDanfe& d) {
  double base = 0;
  for (const TCaixaTotal& c : CaixasTotais(d)) base = std::max(base, c.y + c.altura);
  return base;
}

std::vector<TCaixaTotal> CaixasTotais(const TDadosDanfe& d) {
  struct TTotal {
    const char* legenda;  // in a row of the eleven boxes
    const char* curta;    // in a row with more boxes
    const std::string& valor;
    bool opcional;  // shown only with a value other than zero
  };
  constexpr bool opcional = true;
  const TTotal linha1[] = {
      {"BASE DE CÁLCULO DE ICMS", "BC DO ICMS", d.vBC, false},
      {"VALOR DO ICMS", "VALOR DO ICMS", d.vICMS, false},
      {"BASE DE CÁLCULO DE ICMS SUBSTITUIÇÃO", "BC DO ICMS ST", d.vBCST, false},
      {"VALOR DO ICMS SUBSTITUIÇÃO", "V. ICMS ST", d.vST, false},
      {"V. IMP. IMPORTAÇÃO", "V. IMPORTAÇÃO", d.vII, opcional},
      {"V. ICMS UF REMET.", "V. ICMS UF REMET.", d.vICMSUFRemet, opcional},
      {"V. FCP UF DEST.", "V. FCP UF DEST.", d.vFCPUFDest, opcional},
      {"V. FCP ST", "V. FCP ST", d.vFCPST, opcional},
      {"VALOR TOTAL DOS PRODUTOS", "V. PRODUTOS", d.vProd, false},
  };
  const TTotal linha2[] = {
      {"VALOR DO FRETE", "VALOR DO FRETE", d.vFrete, false},
      {"VALOR DO SEGURO", "V. SEGURO", d.vSeg, false},
      {"DESCONTO", "DESCONTO", d.vDesc, false},
      {"OUTRAS DESPESAS ACESSÓRIAS", "OUTRAS DESPESAS", d.vOutro, false},
      {"VALOR DO IPI", "VALOR DO IPI", d.vIPI, false},
      {"V. ICMS UF DEST.", "V. ICMS UF DEST.", d.vICMSUFDest, opcional},
      {"V. FCP", "V. FCP", d.vFCP, opcional},
      {"V. TOT. TRIB.", "V. TOT. TRIB.", d.vTotTrib, opcional},
      {"VALOR TOTAL DA NOTA", "V. TOTAL DA NOTA", d.vNF, false},
  };
  // The eleven boxes' own widths; the value ends a few units before the
  // box's right line.
  const double bordas1[] = {1, 148, 277, 463, 606, 741}, direitas1[] = {139, 269, 454, 596, 734};
  const double bordas2[] = {1, 116, 213, 313, 463, 606, 741}, direitas2[] = {106, 203, 303, 454, 596, 734};
  std::vector<TCaixaTotal> caixas;
  std::vector<const TTotal*> mostrados[2];
  bool padrao = true;  // the eleven boxes alone
  for (int l = 0; l < 2; ++l) {
    for (const TTotal& t : l == 0 ? std::span<const TTotal>(linha1) : std::span<const TTotal>(linha2)) {
      if (t.opcional && ValorDouble(t.valor) == 0) continue;
      mostrados[l].push_back(&t);
      padrao = padrao && !t.opcional;
    }
  }
  if (padrao) {
    const double* bordas[2] = {bordas1, bordas2};
    const double* direitas[2] = {direitas1, direitas2};
    for (int l = 0; l < 2; ++l)
      for (size_t i = 0; i < mostrados[l].size(); ++i)
        caixas.push_back({mostrados[l][i]->legenda, mostrados[l][i]->valor, bordas[l][i], 14.0 + 23 * l,
                          bordas[l][i + 1] - bordas[l][i], 23, direitas[l][i]});
    return caixas;
  }
  // More boxes: in their order, as many rows as keep each box wide enough
  // for a total of 15 digits at the smallest type, the rows sharing them.
  std::vector<const TTotal*> todos = mostrados[0];
  todos.insert(todos.end(), mostrados[1].begin(), mostrados[1].end());
  const size_t linhas = std::max<size_t>(2, (todos.size() + kMaximoTotaisPorLinha - 1) / kMaximoTotaisPorLinha);
  const size_t porLinha = (todos.size() + linhas - 1) / linhas;
  for (size_t k = 0; k < todos.size(); ++k) {
    const size_t l = k / porLinha, i = k % porLinha;
    const size_t naLinha = std::min(porLinha, todos.size() - l * porLinha);
    const double largura = (kLarguraBanda - 2) / static_cast<double>(naLinha);
    const double x = 1 + largura * static_cast<double>(i);
    caixas.push_back({todos[k]->curta, todos[k]->valor, x, 14.0 + 23 * static_cast<double>(l), largura, 23,
                      x + largura - 3 * kMargemInterna});
  }
  return caixas;
}

TBanda BandaCanhoto(const TEntradaDanfe& e) {
  TBanda b{kLarguraBanda, kAlturaCanhoto, {}};
  Adiciona(b, Linha(0, 0, kLarguraBanda, 0));
  CanhotoRecebimento(b, e);
  return b;
}

TBanda BandaCabecalho(const TEntradaDanfe& e) {
  return BandaDoBloco(kAlturaCabecalho, kAlturaCanhoto, [&e](TBanda& b) {
    BlocoEmitente(b, e);
    CaixaDanfe(b, e);
    BlocoChave(b, e);
    Inscricoes(b, e);
  });
}

TBanda BandaDestinatario(const TEntradaDanfe& e) {
  return BandaDoBloco(kAlturaDestinatario, 0, [&e](TBanda& b) { Destinatario(b, e.dados); });
}

TBanda BandaFatura(const TEntradaDanfe& e) {
  return BandaDoBloco(kAlturaFatura, kAlturaDestinatario, [&e](TBanda& b) { Fatura(b, e); });
}

TBanda BandaImpostos(const TEntradaDanfe& e) {
  return BandaDoBloco(AlturaImpostos(e.dados), 0, [&e](TBanda& b) { CalculoImposto(b, e.dados); });
}

TBanda BandaTransportador(const TEntradaDanfe& e) {
  return BandaDoBloco(kAlturaTransportador, kAlturaDestinatario + kAlturaFatura + kAlturaImpostos,
                      [&e](TBanda& b) { Transportador(b, e.dados); });
}

namespace {

// The item table's column titles, in their type.
constexpr TFonte kTituloItens{TFamilia::Serif, 7, false};
const char* const kTitulosItens[15] = {"CÓD.PROD.", "DADOS DO PRODUTO / SERVIÇOS", "NCM/SH  ", "CST", "CFOP", "UN",
                                       "QTDE", "V. UNITÁRIO", "V. TOTAL", "V.DESC", "BC.ICMS", "V. ICMS", "V. IPI",
                                       "ALIQ", "ALIQ"};
// The width of column `i`'s title (page units).
double LarguraTituloItens(int i) {
  return QFontMetricsF(FonteQt(kTituloItens)).horizontalAdvance(QString::fromUtf8(kTitulosItens[i]));
}

}  // namespace

TBanda BandaTituloItens(const TColunasItens& colunas) {
  TBanda b{kLarguraBanda, kAlturaTituloItens, {}};
  Valor(b, 5, 2, "DADOS DO PRODUTO / SERVIÇOS", TAlinhamento::Esquerda, kTituloSecao);
  Adiciona(b, Moldura(1, 14, 740, 18, kTodasBordas));
  for (int i = 0; i < 15; ++i) {
    const TColunaItem& c = colunas[i];
    if (i > 0) Adiciona(b, Linha(c.x, 14, c.x, 32));
    // The two rate columns carry a second line naming the tax.
    const double y = i >= 13 ? 15 : (i == 7 || i == 8) ? 16 : 19.5;
    Valor(b, c.x, y, kTitulosItens[i], TAlinhamento::Centro, kTituloItens, c.largura);
    if (i >= 13) Valor(b, c.x, 23, i == 13 ? "ICMS" : "IPI", TAlinhamento::Centro, kTituloItens, c.largura);
  }
  return b;
}

namespace {

// The texts of an item row, column by column.
std::array<std::string, 15> TextosItem(const TLinhaDanfe& l) {
  const auto numero = [](const std::optional<double>& v, int casas) {
    return v ? FormataNumero(*v, casas, true) : std::string();
  };
  return {
      l.CODIGO.value_or(""),
      l.DESCRICAO.value_or(""),
      l.NMB.value_or(""),
      l.CST.value_or(""),
      l.CFOP.value_or(""),
      l.UNIDADE.value_or(""),
      l.QUANTIDADE ? FormataGeral(*l.QUANTIDADE) : std::string(),
      l.UNITARIO_NFE ? FormataValorUnitario(*l.UNITARIO_NFE) : numero(l.VAL_UNITARIO, 2),
      numero(l.VAL_TOTAL, 2),
      numero(l.VAL_DESC, 2),
      numero(l.BC_ICMS, 2),
      numero(l.VAL_ICMS, 2),
      numero(l.VAL_IPI, 2),
      numero(l.ALI_ICMS, 2),
      numero(l.ALI_IPI, 2),
  };
}

double LarguraTexto(const std::string& texto, double tamanho) {
  return QFontMetricsF(FonteQt({kMono8.familia, tamanho, kMono8.negrito})).horizontalAdvance(QString::fromStdString(texto));
}

// A value (a number, or the code) too wide for its column at the smallest
// type: in two lines of the row, split where the longer part is shortest
// (after a thousands or decimal mark when that is as short). The columns
// hold the values of an authorised NF-e so (ColunasItens); only a value
// past those is drawn smaller than the smallest type.
void ValorEmDuasLinhas(TBanda& b, const TColunaItem& c, const std::string& texto) {
  size_t corte = texto.size() / 2;
  for (size_t i = 1; i < texto.size(); ++i) {
    const bool marca = texto[i - 1] == '.' || texto[i - 1] == ',';
    const size_t maior = std::max(i, texto.size() - i), atual = std::max(corte, texto.size() - corte);
    if (maior < atual || (maior == atual && marca)) corte = i;
  }
  const TFonte menor{kMono8.familia, kTamanhoMinimoAjuste, kMono8.negrito};
  const double esquerda = c.x + kMargemInterna, largura = c.largura - 2 * kMargemInterna;
  for (const auto& [parte, y] : {std::pair(texto.substr(0, corte), 0.0), std::pair(texto.substr(corte), kAlturaItem / 2 - 0.2)}) {
    TElemento e = TextoFixo(esquerda, y, menor, parte, c.alinhamento, largura);
    e.reduzParaCaber = true;
    e.tamanhoMinimo = 3;
    Adiciona(b, e);
  }
}

}  // namespace

TColunasItens ColunasItens(const std::vector<TLinhaDanfe>& linhas, double escala) {
  TColunasItens colunas;
  std::copy(std::begin(kColunasItens), std::end(kColunasItens), colunas.begin());
  // What each column needs for its widest text in the item type, and at the
  // smallest type on one line and on two (band units, its margins in).
  double precisa[15] = {}, precisaMenor[15] = {}, precisaDuas[15] = {};
  for (const TLinhaDanfe& l : linhas) {
    const auto textos = TextosItem(l);
    for (int i = 0; i < 15; ++i) {
      if (i == 1 || textos[i].empty()) continue;
      const auto largura = [&](const std::string& t, double tamanho) {
        return LarguraTexto(t, tamanho) / escala + 2 * kMargemInterna;
      };
      precisa[i] = std::max(precisa[i], largura(textos[i], kMono8.tamanho));
      precisaMenor[i] = std::max(precisaMenor[i], largura(textos[i], kTamanhoMinimoAjuste));
      precisaDuas[i] = std::max(precisaDuas[i], largura(textos[i].substr(0, (textos[i].size() + 1) / 2), kTamanhoMinimoAjuste));
    }
  }
  // The description keeps what its lines need at the smallest type; the
  // other columns start as wide as their texts in the item type (or their
  // own width), and while they do not fit they give up width in steps,
  // each step taken first by the column that gives most by it: their texts
  // at the smallest type on one line; on two; a column narrower than its
  // own width, down to its title's, on one line; and on two.
  const double disponivel =
      kLarguraBanda - 2 - LarguraTexto(std::string(kLarguraDescricao, 'W'), kTamanhoMinimoAjuste) / escala - 2;
  double largura[15] = {}, total = 0;
  for (int i = 0; i < 15; ++i) {
    if (i == 1) continue;
    largura[i] = std::max(colunas[i].largura, precisa[i]);
    total += largura[i];
  }
  std::vector<std::pair<int, double>> passos;  // each step: the column and its width before
  for (int etapa = 0; etapa < 4 && total > disponivel; ++etapa) {
    double passo[15] = {};
    for (int i = 0; i < 15; ++i) {
      if (i == 1) continue;
      const double piso = etapa < 2 ? colunas[i].largura : std::min(colunas[i].largura, LarguraTituloItens(i) / escala + 2);
      passo[i] = std::max(piso, etapa % 2 == 0 ? precisaMenor[i] : precisaDuas[i]);
    }
    while (total > disponivel) {
      int melhor = -1;
      for (int i = 0; i < 15; ++i)
        if (passo[i] > 0 && passo[i] < largura[i] && (melhor < 0 || largura[i] - passo[i] > largura[melhor] - passo[melhor]))
          melhor = i;
      if (melhor < 0) break;
      passos.push_back({melhor, largura[melhor]});
      total -= largura[melhor] - passo[melhor];
      largura[melhor] = passo[melhor];
    }
  }
  // A later step may leave room for an earlier one: the steps the columns
  // then do not need are given back, the latest first.
  for (size_t k = passos.size(); k-- > 0;) {
    const auto [coluna, antes] = passos[k];
    const bool ultimo = std::none_of(passos.begin() + static_cast<std::ptrdiff_t>(k) + 1, passos.end(),
                                     [coluna](const auto& p) { return p.first == coluna; });
    if (!ultimo || total + antes - largura[coluna] > disponivel) continue;
    total += antes - largura[coluna];
    largura[coluna] = antes;
  }
  double x = colunas[0].x;
  for (int i = 0; i < 15; ++i) {
    if (i != 1) colunas[i].largura = largura[i];
    colunas[i].x = x;
    x += colunas[i].largura;
  }
  // The description's column ends where the others begin.
  const double sobra = colunas[0].x + kLarguraBanda - 2 - x;
  colunas[1].largura += sobra;
  for (int i = 2; i < 15; ++i) colunas[i].x += sobra;
  return colunas;
}

TBanda BandaItem(const TLinhaDanfe& l, bool fechaTabela, const TColunasItens& colunas, double escala) {
  TBanda b{kLarguraBanda, kAlturaItem, {}};
  Adiciona(b, Moldura(1, 0, 740, kAlturaItem, {true, false, true, fechaTabela}));
  if (l.SEPARADOR == "S") Adiciona(b, Linha(1, 0, 741, 0, true));
  const std::array<std::string, 15> textos = TextosItem(l);
  // A line of information longer than the description's column (a piece
  // between "#" keeps its length), on a row without values, runs on over the
  // empty columns beside it, drawn without their lines.
  const bool semValores = std::all_of(textos.begin() + 2, textos.end(), [](const std::string& t) { return t.empty(); });
  const bool descricaoEstendida = semValores && Tamanho(textos[1]) > kLarguraDescricao;
  for (int i = 0; i < 15; ++i) {
    const TColunaItem& c = colunas[i];
    if (i == 1 || (i > 1 && !descricaoEstendida)) Adiciona(b, Linha(c.x, 0, c.x, kAlturaItem));
    if (textos[i].empty()) continue;
    if (i == 1) {
      const double direita = descricaoEstendida ? colunas[14].x + colunas[14].largura - kMargemInterna
                                                : c.x + c.largura;
      Adiciona(b, TextoAjustado(QRectF(c.x + 1, 1, direita - c.x - 1, kAlturaItem - 1), kMono8, textos[i]));
    } else if (LarguraTexto(textos[i], kTamanhoMinimoAjuste) > (c.largura - 2 * kMargemInterna) * escala) {
      ValorEmDuasLinhas(b, c, textos[i]);
    } else if (i == 0) {
      TextoNaCaixa(b, c.x + kMargemInterna, c.x + c.largura - kMargemInterna, 1, kAlturaItem, textos[i],
                   c.alinhamento, kMono8);
    } else {
      // The classification's codes, the unit (at most six characters) and the
      // numbers: whole, smaller if they must.
      ValorNaCaixa(b, c.x + kMargemInterna, c.x + c.largura - kMargemInterna, 1, textos[i], c.alinhamento, kMono8);
    }
  }
  return b;
}

TBanda BandaIssqn(const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  TBanda b{kLarguraBanda, kAlturaIssqn, {}};
  Valor(b, 5, 2, "CÁLCULO DO ISSQN", TAlinhamento::Esquerda, kTituloSecao);
  Adiciona(b, Moldura(0, 12, 127, 20, kTodasBordas));
  Adiciona(b, Moldura(127, 12, 197, 20, {false, true, true, true}));
  Adiciona(b, Moldura(324, 12, 222, 20, {false, true, true, true}));
  Adiciona(b, Moldura(546, 12, 196, 20, {false, true, true, true}));
  Valor(b, 2, 14, "INSCRIÇÃO MUNICIPAL", TAlinhamento::Esquerda, kLegenda);
  Valor(b, 129, 14, "VALOR TOTAL DOS SERVIÇOS", TAlinhamento::Esquerda, kLegenda);
  Valor(b, 326, 14, "BASE DE CÁLCULO DE ISSQN", TAlinhamento::Esquerda, kLegenda);
  Valor(b, 548, 14, "VALOR DO ISSQN", TAlinhamento::Esquerda, kLegenda);
  // The values under their captions, in the size the 20 units' boxes hold
  // below them.
  const TFonte valorIssqn{TFamilia::Mono, 11, false};
  TextoNaCaixa(b, kMargemInterna, 127 - kMargemInterna, 20, 32, d.emitIM, TAlinhamento::Esquerda, valorIssqn);
  ValorNaCaixa(b, 127 + kMargemInterna, 313, 20, FormataMoeda(ValorDouble(d.vServ)), TAlinhamento::Direita,
               valorIssqn);
  ValorNaCaixa(b, 324 + kMargemInterna, 537, 20, FormataMoeda(ValorDouble(d.vBCISS)), TAlinhamento::Direita,
               valorIssqn);
  ValorNaCaixa(b, 546 + kMargemInterna, 734, 20, FormataMoeda(ValorDouble(d.vISS)), TAlinhamento::Direita,
               valorIssqn);
  return b;
}

TBanda BandaDadosAdicionais(const TEntradaDanfe& e) {
  TBanda b{kLarguraBanda, kAlturaDadosAdicionais, {}};
  Valor(b, 5, 0, "DADOS ADICIONAIS", TAlinhamento::Esquerda, kTituloSecao);
  // The notice sits in the section's title row, between the lines.
  Valor(b, 0, 0, AvisoValorFiscal(e.dados), TAlinhamento::Centro, kTituloSecao, kLarguraBanda);
  Adiciona(b, Moldura(0, 8, 742, 121, kTodasBordas));
  Adiciona(b, Moldura(452, 9, 289, 119, {true, false, false, false}));
  Valor(b, 7, 9, "INFORMAÇÕES COMPLEMENTARES", TAlinhamento::Esquerda, kLegenda);
  Valor(b, 458, 9, "RESERVADO AO FISCO", TAlinhamento::Esquerda, kLegenda);
  // The sheet's bottom line, at the bottom margin.
  Adiciona(b, Linha(0, kAlturaDadosAdicionais, kLarguraBanda, kAlturaDadosAdicionais));
  return b;
}

std::string TextoDadosAdicionais(const TEntradaDanfe& e) {
  const TDadosDanfe& d = e.dados;
  std::vector<std::string> partes;
  if (!d.infCpl.empty()) partes.push_back(TextoMemo(d.infCpl));
  if (!d.infAdFisco.empty()) partes.push_back(TextoMemo(d.infAdFisco));
  const size_t noQuadro = DuplicatasNoQuadro(e);
  if (noQuadro < d.duplicatas.size()) {
    std::string fatura = "FATURA (continuação):";
    for (size_t k = noQuadro; k < d.duplicatas.size(); ++k) {
      const TDuplicataDanfe& dup = d.duplicatas[k];
      fatura += " " + dup.nDup;
      if (!TrocoDoComprador(dup))
        fatura += " " + AmdPData(Copia(dup.dVenc, 0, 10)) + " " + FormataMoeda(ValorDouble(dup.vDup));
      if (k + 1 < d.duplicatas.size()) fatura += " -";
    }
    partes.push_back(fatura);
  }
  std::string texto;
  for (const std::string& parte : partes) texto += (texto.empty() ? "" : "\n") + parte;
  return texto;
}

TBanda BandaContinuacao(const TEntradaDanfe& e, double altura) {
  TBanda b{kLarguraBanda, altura, {}};
  Valor(b, 5, 2, "DADOS ADICIONAIS", TAlinhamento::Esquerda, kTituloSecao);
  Valor(b, 0, 2, AvisoValorFiscal(e.dados), TAlinhamento::Centro, kTituloSecao, kLarguraBanda);
  Adiciona(b, Moldura(0, 10, 742, altura - 10, kTodasBordas));
  Adiciona(b, Moldura(452, 11, 289, altura - 12, {true, false, false, false}));
  Valor(b, 7, 11, "INFORMAÇÕES COMPLEMENTARES (CONTINUAÇÃO)", TAlinhamento::Esquerda, kLegenda);
  Valor(b, 458, 11, "RESERVADO AO FISCO", TAlinhamento::Esquerda, kLegenda);
  return b;
}

QRectF CaixaAdicionaisContinuacao(const TBlocosDanfe& blocos) {
  return QRectF(7, 20, 442, blocos.continuacao.height() - 21);
}

QImage ImagemCancelado() {
  QImage imagem(225, 286, QImage::Format_RGB32);
  imagem.fill(Qt::white);
  QPainter p(&imagem);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(imagem.width() / 2.0, imagem.height() / 2.0);
  p.rotate(-52);  // from the lower left to the upper right
  QFont fonte = FonteQt({TFamilia::Sans, 44, true});
  p.setFont(fonte);
  p.setPen(QColor(210, 210, 210));
  const QString texto = "CANCELADO";
  const double largura = QFontMetricsF(fonte).horizontalAdvance(texto);
  p.drawText(QPointF(-largura / 2, QFontMetricsF(fonte).ascent() / 2 - 4), texto);
  return imagem;
}

TOrientacaoDanfe OrientacaoDanfe(const TDadosDanfe& d) {
  return d.tpImp == "2" ? TOrientacaoDanfe::Paisagem : TOrientacaoDanfe::Retrato;
}

TBlocosDanfe BlocosDanfe(const TDadosDanfe& d) { return BlocosDanfe(OrientacaoDanfe(d), AlturaImpostos(d)); }

TBlocosDanfe BlocosDanfe(TOrientacaoDanfe orientacao, double alturaImpostos) {
  TBlocosDanfe b;
  b.orientacao = orientacao;
  const bool paisagem = orientacao == TOrientacaoDanfe::Paisagem;
  b.pagina = paisagem ? QSizeF(kAlturaA4, kLarguraA4) : QSizeF(kLarguraA4, kAlturaA4);
  const double topo = kMargemTopo, base = b.pagina.height() - kMargemTopo;
  const double esquerda = kMargemEsquerda, direita = b.pagina.width() - kMargemDireita;
  // The stub: across the top, or down the left side.
  b.canhoto = paisagem ? QRectF(esquerda, topo, kAlturaCanhoto, base - topo)
                       : QRectF(esquerda, topo, direita - esquerda, kAlturaCanhoto);
  const double x = paisagem ? b.canhoto.right() : esquerda;
  const double largura = direita - x;
  b.escala = largura / kLarguraBanda;
  const auto abaixo = [x, largura](const QRectF& acima, double altura) {
    return QRectF(x, acima.bottom(), largura, altura);
  };
  b.cabecalho = QRectF(x, paisagem ? topo : b.canhoto.bottom(), largura, kAlturaCabecalho);
  b.destinatario = abaixo(b.cabecalho, kAlturaDestinatario);
  b.fatura = abaixo(b.destinatario, kAlturaFatura);
  b.impostos = abaixo(b.fatura, alturaImpostos);
  b.transportador = abaixo(b.impostos, kAlturaTransportador);
  b.dadosAdicionais = QRectF(x, base - kAlturaDadosAdicionais, largura, kAlturaDadosAdicionais);
  b.issqn = QRectF(x, b.dadosAdicionais.top() - kAlturaIssqn, largura, kAlturaIssqn);
  b.itensPrimeira = abaixo(b.transportador, b.issqn.top() - b.transportador.bottom());
  b.itensDemais = abaixo(b.cabecalho, b.issqn.top() - b.cabecalho.bottom());
  b.continuacao = abaixo(b.cabecalho, base - b.cabecalho.bottom());
  const auto linhas = [](const QRectF& itens) {
    return static_cast<int>((itens.height() - kAlturaTituloItens + 0.01) / kAlturaItem);
  };
  b.linhasPrimeira = linhas(b.itensPrimeira);
  b.linhasDemais = linhas(b.itensDemais);
  return b;
}

std::vector<QRectF> TBlocosDanfe::Blocos(TFolha folha) const {
  switch (folha) {
    case TFolha::Primeira:
      return {canhoto, cabecalho, destinatario, fatura, impostos, transportador, itensPrimeira, issqn, dadosAdicionais};
    case TFolha::DeItens: return {canhoto, cabecalho, itensDemais, issqn, dadosAdicionais};
    case TFolha::Continuacao: return {canhoto, cabecalho, continuacao};
  }
  return {};
}

TPaginasDanfe::TPaginasDanfe(const TEntradaDanfe& e, std::vector<TLinhaDanfe> linhas)
    : blocos_(BlocosDanfe(e.dados)),
      colunas_(ColunasItens(linhas, blocos_.escala)),
      canhoto_(BandaCanhoto(e)),
      cabecalho_(BandaCabecalho(e)),
      destinatario_(BandaDestinatario(e)),
      fatura_(BandaFatura(e)),
      impostos_(BandaImpostos(e)),
      transportador_(BandaTransportador(e)),
      titulo_(BandaTituloItens(colunas_)),
      issqn_(BandaIssqn(e)),
      dadosAdicionais_(BandaDadosAdicionais(e)),
      continuacao_(BandaContinuacao(e, blocos_.continuacao.height())),
      linhas_(std::move(linhas)),
      paginasItens_(PaginaItensDanfe(static_cast<int>(linhas_.size()), {blocos_.linhasPrimeira, blocos_.linhasDemais})),
      // Blank lines are kept one at a time, as in an item's information;
      // the lines as wide as the box is on the sheet.
      linhasAdicionais_(LinhasLimitadas(
          LinhasDoMemo(TextoDadosAdicionais(e), kMono8, kCaixaAdicionaisRodape.width() * blocos_.escala),
          kMaximoLinhasAdicionais)) {
  const int porRodape = LinhasNaCaixa(kCaixaAdicionaisRodape.height());
  const int nasFolhasDeItens = porRodape * static_cast<int>(paginasItens_.size());
  const int porFolhaExtra = LinhasNaCaixa(CaixaAdicionaisContinuacao(blocos_).height());
  const int total = static_cast<int>(linhasAdicionais_.size());
  if (total > nasFolhasDeItens) folhasExtras_ = (total - nasFolhasDeItens + porFolhaExtra - 1) / porFolhaExtra;
  if (e.marcaDagua) {
    fundo_ = e.imagemMarcaDagua.isNull() ? ImagemCancelado() : e.imagemMarcaDagua;
    const QSizeF tamanho = e.imagemMarcaDagua.isNull() ? QSizeF(600, 700) : QSizeF(fundo_.size());
    const QSizeF& folha = blocos_.pagina;
    caixaFundo_ = QRectF(QPointF((folha.width() - tamanho.width()) / 2, (folha.height() - tamanho.height()) / 2),
                         tamanho);
  }
}

TBanda TPaginasDanfe::NoBloco(TBanda banda, double largura) {
  const double escala = largura / kLarguraBanda;
  if (escala == 1) return banda;
  for (TElemento& e : banda.elementos) {
    QRectF& c = e.caixa;
    if (e.tipo == TElemento::TTipo::Imagem || e.tipo == TElemento::TTipo::CodigoBarras) {
      // A picture and the bars keep their size, centred where they were.
      c.moveLeft(c.center().x() * escala - c.width() / 2);
    } else {
      c = QRectF(c.x() * escala, c.y(), c.width() * escala, c.height());
    }
  }
  banda.largura *= escala;
  return banda;
}

void TPaginasDanfe::Posiciona(TPaginaRelatorio& pagina, const QRectF& bloco, TBanda banda) const {
  pagina.bandas.push_back({bloco.topLeft(), NoBloco(std::move(banda), bloco.width())});
}

TPaginaRelatorio TPaginasDanfe::Pagina(int indice) const {
  TPaginaRelatorio pagina;
  pagina.fundo = fundo_;
  pagina.caixaFundo = caixaFundo_;
  if (Paisagem()) {
    // The stub down the sheet's left side, read from the bottom up.
    pagina.bandas.push_back({blocos_.canhoto.bottomLeft(), NoBloco(canhoto_, blocos_.canhoto.height()), true});
  } else {
    Posiciona(pagina, blocos_.canhoto, canhoto_);
  }
  Posiciona(pagina, blocos_.cabecalho, cabecalho_);
  if (indice >= static_cast<int>(paginasItens_.size())) {
    // A sheet after the items: the additional data down to the bottom margin.
    TBanda continuacao = continuacao_;
    Adiciona(continuacao, MemoAdicionais(indice, CaixaAdicionaisContinuacao(blocos_)));
    Posiciona(pagina, blocos_.continuacao, std::move(continuacao));
    return pagina;
  }
  const TPaginaItens& pi = paginasItens_[static_cast<size_t>(indice)];
  const int total = static_cast<int>(linhas_.size());
  if (indice == 0) {
    Posiciona(pagina, blocos_.destinatario, destinatario_);
    Posiciona(pagina, blocos_.fatura, fatura_);
    Posiciona(pagina, blocos_.impostos, impostos_);
    Posiciona(pagina, blocos_.transportador, transportador_);
  }
  const QRectF& itens = indice == 0 ? blocos_.itensPrimeira : blocos_.itensDemais;
  Posiciona(pagina, itens, titulo_);
  QRectF linha(itens.left(), itens.top() + kAlturaTituloItens, itens.width(), kAlturaItem);
  for (int i = pi.primeira; i < pi.primeira + pi.quantidade; ++i) {
    Posiciona(pagina, linha,
              BandaItem(linhas_[i], FechaTabelaItens(i, total, {blocos_.linhasPrimeira, blocos_.linhasDemais}),
                        colunas_, blocos_.escala));
    linha.translate(0, kAlturaItem);
  }
  Posiciona(pagina, blocos_.issqn, issqn_);
  TBanda adicionais = dadosAdicionais_;
  Adiciona(adicionais, MemoAdicionais(indice, kCaixaAdicionaisRodape));
  Posiciona(pagina, blocos_.dadosAdicionais, std::move(adicionais));
  return pagina;
}

int TPaginasDanfe::LinhasNaCaixa(double altura) {
  return std::max(1, static_cast<int>((altura + 0.01) / AlturaLinhaMemo(kMono8)));
}

std::pair<int, int> TPaginasDanfe::LinhasAdicionaisDaPagina(int indice) const {
  const int total = static_cast<int>(linhasAdicionais_.size());
  const int porRodape = LinhasNaCaixa(kCaixaAdicionaisRodape.height());
  // A text the footer holds whole is on every sheet, as the footer is.
  if (total <= porRodape) return {0, total};
  const int folhasDeItens = static_cast<int>(paginasItens_.size());
  int primeira = 0, quantidade = porRodape;
  if (indice < folhasDeItens) {
    primeira = indice * porRodape;
  } else {
    quantidade = LinhasNaCaixa(CaixaAdicionaisContinuacao(blocos_).height());
    primeira = folhasDeItens * porRodape + (indice - folhasDeItens) * quantidade;
  }
  primeira = std::min(primeira, total);
  return {primeira, std::min(quantidade, total - primeira)};
}

TElemento TPaginasDanfe::MemoAdicionais(int indice, const QRectF& caixa) const {
  const auto [primeira, quantidade] = LinhasAdicionaisDaPagina(indice);
  std::string texto;
  for (int i = primeira; i < primeira + quantidade; ++i)
    texto += (i > primeira ? "\n" : "") + linhasAdicionais_[static_cast<size_t>(i)];
  return Memo(caixa, kMono8, std::move(texto), TAlinhamento::Esquerda, false);
}
