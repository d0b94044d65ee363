#include "danfe/uDanfeItens.h"

#include <algorithm>

#include "danfe/uDanfeFormatos.h"
#include "foundation/txt/uTxtFramework.h"

namespace {

// The item row itself: code, first description line, values and taxes.
TLinhaDanfe LinhaDoItem(const TItemDanfe& item, size_t posicao, const std::string& primeiraLinha) {
  TLinhaDanfe l;
  l.CODIGO = Copia(Apara(item.cProd).empty() ? std::to_string(posicao + 1) : Copia(item.cProd, 0, 22), 0,
                   kTamanhoCodigo);
  l.DESCRICAO = Copia(primeiraLinha, 0, kTamanhoDescricao);
  l.NMB = Copia(item.NCM, 0, kTamanhoNcm);
  l.CFOP = Copia(item.CFOP, 0, kTamanhoCfop);
  l.UNIDADE = Copia(item.uCom, 0, kTamanhoUnidade);
  l.QUANTIDADE = ValorDouble(item.qCom);
  l.VAL_UNITARIO = ValorDouble(item.vUnCom);
  l.VAL_TOTAL = ValorDouble(item.vProd) - ValorDouble(item.vDesc);
  l.VAL_DESC = ValorDouble(item.vDesc);
  l.BC_ICMS = l.VAL_ICMS = l.ALI_ICMS = l.ALI_IPI = l.VAL_IPI = 0.0;
  for (const TGrupoIcmsDanfe& g : item.icms) {
    if (Apara(g.cst).empty()) continue;  // a later matching group overwrites
    l.CST = Copia(g.orig + g.cst, 0, kTamanhoCst);
    if (g.temValores) {
      l.BC_ICMS = ValorDouble(g.vBC);
      l.VAL_ICMS = ValorDouble(g.vICMS);
      l.ALI_ICMS = ValorDouble(g.pICMS);
    } else {
      l.BC_ICMS = l.VAL_ICMS = l.ALI_ICMS = 0.0;
    }
  }
  if (!Apara(item.ipiCST).empty()) {
    l.ALI_IPI = ValorDouble(item.pIPI);
    l.VAL_IPI = ValorDouble(item.vIPI);
  }
  return l;
}

TLinhaDanfe LinhaDeTexto(const std::string& descricao, std::string& caudaCodigo) {
  TLinhaDanfe l;
  l.DESCRICAO = Copia(descricao, 0, kTamanhoDescricao);
  l.CODIGO = Copia(caudaCodigo, 0, kTamanhoCodigo);
  caudaCodigo.clear();
  return l;
}

}  // namespace

std::vector<TLinhaDanfe> PreencheItensDanfe(const std::vector<TItemDanfe>& itens) {
  std::vector<TLinhaDanfe> linhas;
  std::string separador = "N";
  for (size_t i = 0; i < itens.size(); ++i) {
    const TItemDanfe& item = itens[i];
    const std::string informacao = FormataTexto(item.infAdProd, kLarguraDescricao);
    const std::string descricao = FormataTexto(item.xProd, kLarguraDescricao);
    const int tamanho = Tamanho(descricao);
    // At least the item row, also for an empty description.
    const int nLinhas = std::max(1, (tamanho + kLarguraDescricao - 1) / kLarguraDescricao);
    std::string caudaCodigo = Tamanho(item.cProd) > 22 ? Copia(item.cProd, 22, 6) : std::string();

    TLinhaDanfe linhaItem = LinhaDoItem(item, i, Copia(descricao, 0, kLarguraDescricao));
    linhaItem.SEPARADOR = separador;
    separador = "N";
    linhas.push_back(std::move(linhaItem));
    for (int k = 2; k <= nLinhas; ++k) {
      linhas.push_back(LinhaDeTexto(Copia(descricao, (k - 1) * kLarguraDescricao, kLarguraDescricao),
                                    caudaCodigo));
      separador = "S";
    }

    if (Tamanho(informacao) > 1) {
      separador = "S";
      const int nHash = ContarOcorrencias(informacao, '#');
      if (nHash > 0) {
        for (int p = 1; p <= nHash + 1; ++p) {
          linhas.push_back(LinhaDeTexto(Apara(SeparaCampos(informacao, p, '#')), caudaCodigo));
        }
      } else {
        const int nInfo = Tamanho(informacao) / kLarguraDescricao +
                          (Tamanho(informacao) % kLarguraDescricao ? 1 : 0);
        for (int k = 0; k < nInfo; ++k) {
          TLinhaDanfe l = LinhaDeTexto(Apara(Copia(informacao, k * kLarguraDescricao, kLarguraDescricao)),
                                       caudaCodigo);
          if (k == 0 && ValorDouble(item.vIPI) > 0) {
            // The item's IPI shown in the ICMS columns of its first information line.
            l.VAL_ICMS = ValorDouble(item.vIPI);
            l.ALI_ICMS = ValorDouble(item.pIPI);
          }
          linhas.push_back(std::move(l));
        }
      }
    } else if (!caudaCodigo.empty()) {
      separador = "S";
      TLinhaDanfe l;
      l.CODIGO = Copia(caudaCodigo, 0, kTamanhoCodigo);
      linhas.push_back(std::move(l));
    }
  }

  const int n = static_cast<int>(linhas.size());
  if (n < 32) {
    for (int k = n; k < 33; ++k) {
      TLinhaDanfe l;
      l.CODIGO = std::string();
      l.SEPARADOR = separador;
      separador = "N";
      linhas.push_back(std::move(l));
    }
  } else if (n <= 90) {
    for (int k = n; k < 91; ++k) {
      TLinhaDanfe l;
      l.CODIGO = std::string();
      linhas.push_back(std::move(l));
    }
  }
  return linhas;
}

std::vector<TPaginaItens> PaginaItensDanfe(int totalLinhas) {
  std::vector<TPaginaItens> paginas;
  int primeira = 0;
  int capacidade = kLinhasPrimeiraPagina;
  do {
    const int quantidade = std::min(capacidade, totalLinhas - primeira);
    paginas.push_back({primeira, quantidade});
    primeira += quantidade;
    capacidade = kLinhasDemaisPaginas;
  } while (primeira < totalLinhas);
  return paginas;
}

bool FechaTabelaItens(int indice, int total) {
  if (indice == total - 1) return true;
  const int numero = indice + 1;
  if (numero <= kLinhasPrimeiraPagina) return numero == kLinhasPrimeiraPagina;
  return (numero - kLinhasPrimeiraPagina) % kLinhasDemaisPaginas == 0;
}
