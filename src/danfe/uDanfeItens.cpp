/*
 * Builds the rows of the item table and spreads them over pages. PreencheItensDanfe walks the
 * items in order: LinhaDoItem makes the row with the values, LinhaDeTexto the text rows below it,
 * and blank rows then pad the table. Two values travel along the walk: the tail of a long code,
 * taken by the next text row, and the separator flag, which tells the next item row that the item
 * before it took several rows. PaginaItensDanfe and FechaTabelaItens work out the page limits
 * separately, so they need the same TCapacidadeItens to agree.
 */
#include "danfe/uDanfeItens.h"

#include <QString>
#include <algorithm>

#include "danfe/uDanfeFormatos.h"
#include "foundation/txt/uTxtFramework.h"

namespace {

// The item row itself: code, first description line, values and taxes.
TLinhaDanfe LinhaDoItem(const TItemDanfe& item, size_t posicao, const std::string& primeiraLinha) {
  TLinhaDanfe l;
  // An item with a blank code shows its 1-based position instead. Only the first 22 characters go
  // here; PreencheItensDanfe carries the following ones to a later row.
  l.CODIGO = Copia(Apara(item.cProd).empty() ? std::to_string(posicao + 1) : Copia(item.cProd, 0, 22), 0,
                   kTamanhoCodigo);
  l.DESCRICAO = Copia(primeiraLinha, 0, kTamanhoDescricao);
  l.NMB = Copia(item.NCM, 0, kTamanhoNcm);
  l.CFOP = Copia(item.CFOP, 0, kTamanhoCfop);
  l.UNIDADE = Copia(item.uCom, 0, kTamanhoUnidade);
  l.QUANTIDADE = ValorDouble(item.qCom);
  l.VAL_UNITARIO = ValorDouble(item.vUnCom);
  l.UNITARIO_NFE = item.vUnCom;
  // The product's gross value, as vProd: the discount has its own column.
  l.VAL_TOTAL = ValorDouble(item.vProd);
  l.VAL_DESC = ValorDouble(item.vDesc);
  // Set to zero, not left unset, so an item without taxes prints zeros where a text row prints
  // empty boxes.
  l.BC_ICMS = l.VAL_ICMS = l.ALI_ICMS = l.ALI_IPI = l.VAL_IPI = 0.0;
  for (const TGrupoIcmsDanfe& g : item.icms) {
    if (Apara(g.cst).empty()) continue;  // a later matching group overwrites
    l.CST = Copia(g.orig + g.cst, 0, kTamanhoCst);
    // A group without an ICMS of its own (ST, deferred, single-phase) prints zeros.
    l.BC_ICMS = ValorDouble(g.vBC);
    l.VAL_ICMS = ValorDouble(g.vICMS);
    l.ALI_ICMS = ValorDouble(g.pICMS);
  }
  // Without an IPI CST the rate and the value stay zero, even if the item carries them.
  if (!Apara(item.ipiCST).empty()) {
    l.ALI_IPI = ValorDouble(item.pIPI);
    l.VAL_IPI = ValorDouble(item.vIPI);
  }
  return l;
}

// Takes the pending code tail and clears it, so that of an item's text rows only the first shows
// it.
TLinhaDanfe LinhaDeTexto(const std::string& descricao, std::string& caudaCodigo) {
  TLinhaDanfe l;
  l.DESCRICAO = Copia(descricao, 0, kTamanhoDescricao);
  l.CODIGO = Copia(caudaCodigo, 0, kTamanhoCodigo);
  caudaCodigo.clear();
  return l;
}

// The text in pieces of `largura` characters (the last one shorter).
std::vector<std::string> Fatias(const std::string& texto, int largura) {
  const QString t = QString::fromStdString(texto);
  std::vector<std::string> fatias;
  // 100 characters at a width of 41 give pieces of 41, 41 and 18; an empty text gives no piece at
  // all.
  for (qsizetype i = 0; i < t.size(); i += largura) fatias.push_back(t.mid(i, largura).toStdString());
  return fatias;
}

// The pieces of the text between the separators, trimmed.
std::vector<std::string> Pedacos(const std::string& texto, char separador) {
  // Empty pieces are kept, since LinhasLimitadas turns them into blank rows: "a##b" gives "a", ""
  // and "b". An empty text gives one empty piece.
  std::vector<std::string> pedacos;
  size_t inicio = 0;
  for (;;) {
    const size_t fim = texto.find(separador, inicio);
    pedacos.push_back(Apara(texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio)));
    if (fim == std::string::npos) return pedacos;
    inicio = fim + 1;
  }
}

// The last row of a cut text: the mark in place of its last character when
// the row is full, so it keeps to its column.
std::string ComMarcaCorte(const std::string& linha) {
  std::string texto = Apara(linha);
  const int tamanho = std::min(Tamanho(texto), kTamanhoDescricao);
  // A row of 41 characters keeps 40 and the mark, while one of 30 keeps them all and grows to 31.
  // A row longer than the field is cut to 179 first, so the mark still fits.
  if (tamanho >= kLarguraDescricao || tamanho < Tamanho(texto)) texto = Copia(texto, 0, tamanho - 1);
  return texto + kMarcaCorte;
}

}  // namespace

std::vector<std::string> LinhasLimitadas(const std::vector<std::string>& linhas, int maximo) {
  std::vector<std::string> saida;
  bool brancaPendente = false;  // one blank row, written only before another text
  for (const std::string& linha : linhas) {
    if (Apara(linha).empty()) {
      // Blank rows before the first text are dropped, and several in a row leave a single one
      // pending. One still pending at the end is never written, nor does it count as cut text.
      brancaPendente = !saida.empty();
      continue;
    }
    // A pending blank row needs room together with the text after it: with a maximum of 24 and 23
    // rows written, 23 + 2 is too many, so row 23 gets the mark.
    if (static_cast<int>(saida.size()) + (brancaPendente ? 2 : 1) > maximo) {
      if (!saida.empty()) saida.back() = ComMarcaCorte(saida.back());
      break;
    }
    if (brancaPendente) saida.emplace_back();
    brancaPendente = false;
    saida.push_back(linha);
  }
  return saida;
}

std::vector<TLinhaDanfe> PreencheItensDanfe(const std::vector<TItemDanfe>& itens, TCapacidadeItens capacidade) {
  std::vector<TLinhaDanfe> linhas;
  // Holds the flag for the next item row: "S" once the current item has taken more than its own
  // row.
  std::string separador = "N";
  for (size_t i = 0; i < itens.size(); ++i) {
    const TItemDanfe& item = itens[i];
    std::vector<std::string> descricao = Fatias(FormataTexto(item.xProd, kLarguraDescricao), kLarguraDescricao);
    // At least the item row, also for an empty description.
    if (descricao.empty()) descricao.emplace_back();
    if (static_cast<int>(descricao.size()) > kMaximoLinhasDescricao) {
      descricao.resize(kMaximoLinhasDescricao);
      descricao.back() = ComMarcaCorte(descricao.back());
    }
    // Characters 23 to 28 of the code; a code of 25 characters leaves a tail of 3, and anything
    // past the 28th is not printed.
    std::string caudaCodigo = Tamanho(item.cProd) > 22 ? Copia(item.cProd, 22, 6) : std::string();

    TLinhaDanfe linhaItem = LinhaDoItem(item, i, descricao.front());
    linhaItem.SEPARADOR = separador;
    separador = "N";
    linhas.push_back(std::move(linhaItem));
    for (size_t k = 1; k < descricao.size(); ++k) {
      linhas.push_back(LinhaDeTexto(descricao[k], caudaCodigo));
      separador = "S";
    }

    // "#" breaks the information's lines; without it the information is
    // cut into lines of the column's width.
    const std::string informacao = FormataTexto(item.infAdProd, kLarguraDescricao);
    const bool comQuebras = informacao.find('#') != std::string::npos;
    std::vector<std::string> linhasInformacao =
        comQuebras ? Pedacos(informacao, '#') : Fatias(informacao, kLarguraDescricao);
    // Trimmed only after slicing, so that the cuts stay at the column's width; Pedacos has already
    // trimmed its own pieces.
    if (!comQuebras)
      for (std::string& linha : linhasInformacao) linha = Apara(linha);
    linhasInformacao = LinhasLimitadas(linhasInformacao, kMaximoLinhasInformacao);
    if (!linhasInformacao.empty()) {
      separador = "S";
      for (const std::string& linha : linhasInformacao) linhas.push_back(LinhaDeTexto(linha, caudaCodigo));
    } else if (!caudaCodigo.empty()) {
      // No text row came to take the tail, so it gets a row of its own, with the description left
      // unset.
      separador = "S";
      TLinhaDanfe l;
      l.CODIGO = Copia(caudaCodigo, 0, kTamanhoCodigo);
      linhas.push_back(std::move(l));
    }
  }

  const int n = static_cast<int>(linhas.size());
  const int primeira = capacidade.primeira, duas = capacidade.primeira + capacidade.demais;
  // With capacities 33 and 58, 20 rows are padded to 33 and 40 rows to 91. Exactly 32 rows fail
  // this test and go to 91 as well; from 91 on nothing is added.
  if (n < primeira - 1) {
    for (int k = n; k < primeira; ++k) {
      TLinhaDanfe l;
      l.CODIGO = std::string();
      // The first blank row takes the flag left by the last item, so the line is also drawn below
      // an item of several rows.
      l.SEPARADOR = separador;
      separador = "N";
      linhas.push_back(std::move(l));
    }
  } else if (n < duas) {
    for (int k = n; k < duas; ++k) {
      TLinhaDanfe l;
      l.CODIGO = std::string();
      linhas.push_back(std::move(l));
    }
  }
  return linhas;
}

std::vector<TPaginaItens> PaginaItensDanfe(int totalLinhas, TCapacidadeItens capacidadeItens) {
  std::vector<TPaginaItens> paginas;
  int primeira = 0;
  int capacidade = capacidadeItens.primeira;
  do {
    // 100 rows with capacities 33 and 58 give pages of 33, 58 and 9. Without rows the body still
    // runs once and gives the page {0, 0}.
    const int quantidade = std::min(capacidade, totalLinhas - primeira);
    paginas.push_back({primeira, quantidade});
    primeira += quantidade;
    // Has to be above zero, or the loop would stop advancing after page 1.
    capacidade = capacidadeItens.demais;
  } while (primeira < totalLinhas);
  return paginas;
}

bool FechaTabelaItens(int indice, int total, TCapacidadeItens capacidade) {
  if (indice == total - 1) return true;
  const int numero = indice + 1;
  if (numero <= capacidade.primeira) return numero == capacidade.primeira;
  // Row number 91 closes page 2, as 91 - 33 = 58; these are the limits PaginaItensDanfe sets.
  return (numero - capacidade.primeira) % capacidade.demais == 0;
}
