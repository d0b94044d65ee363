// The item rows: fill, blank-row padding, pages and the table's bottom line.
#include <gtest/gtest.h>

#include "danfe/uDanfeItens.h"

namespace {

TItemDanfe Item(const std::string& cProd, const std::string& xProd, const std::string& infAdProd = "") {
  TItemDanfe i;
  i.cProd = cProd;
  i.xProd = xProd;
  i.infAdProd = infAdProd;
  i.NCM = "64035990";
  i.CFOP = "5101";
  i.uCom = "PAR";
  i.qCom = "10.0000";
  i.vUnCom = "12.5";
  i.vProd = "100.00";
  return i;
}

// Rows that are not blank padding.
int LinhasPreenchidas(const std::vector<TLinhaDanfe>& linhas) {
  int n = 0;
  for (const auto& l : linhas) n += l.DESCRICAO.has_value() || (l.CODIGO && !l.CODIGO->empty());
  return n;
}

}  // namespace

TEST(DanfeItens, SemItensTrintaETresLinhasEmBranco) {
  const auto linhas = PreencheItensDanfe({});
  ASSERT_EQ(linhas.size(), 33u);
  for (const auto& l : linhas) {
    EXPECT_EQ(l.CODIGO, std::string());
    EXPECT_EQ(l.SEPARADOR, "N");
    EXPECT_FALSE(l.DESCRICAO);
  }
  EXPECT_TRUE(FechaTabelaItens(32, 33));
  EXPECT_FALSE(FechaTabelaItens(31, 33));
  ASSERT_EQ(PaginaItensDanfe(33).size(), 1u);
}

TEST(DanfeItens, UmItemSimples) {
  TItemDanfe i = Item("SAP-001", "SAPATO SOCIAL");
  i.vDesc = "10";
  i.icms.push_back({"0", "", "1", "2", "3"});  // a group without CST is passed over
  i.icms.push_back({"0", "00", "100.00", "18.00", "18.00"});
  i.ipiCST = "50";
  i.pIPI = "5";
  i.vIPI = "5.00";
  const auto linhas = PreencheItensDanfe({i});
  ASSERT_EQ(linhas.size(), 33u);
  const TLinhaDanfe& l = linhas[0];
  EXPECT_EQ(l.CODIGO, "SAP-001");
  EXPECT_EQ(l.DESCRICAO->size(), 41u);  // a whole 41-character line
  EXPECT_EQ(l.DESCRICAO->substr(0, 13), "SAPATO SOCIAL");
  EXPECT_EQ(l.NMB, "64035990");
  EXPECT_EQ(l.CST, "000");
  EXPECT_EQ(l.QUANTIDADE, 10.0);
  EXPECT_EQ(l.VAL_UNITARIO, 12.5);
  EXPECT_EQ(l.VAL_TOTAL, 100.0);  // vProd: the discount has its own column
  EXPECT_EQ(l.VAL_DESC, 10.0);
  EXPECT_EQ(l.BC_ICMS, 100.0);
  EXPECT_EQ(l.ALI_ICMS, 18.0);
  EXPECT_EQ(l.VAL_IPI, 5.0);
  EXPECT_EQ(l.ALI_IPI, 5.0);
  EXPECT_EQ(l.SEPARADOR, "N");
  for (size_t k = 1; k < linhas.size(); ++k) EXPECT_EQ(linhas[k].SEPARADOR, "N") << k;
}

TEST(DanfeItens, DescricaoLongaCodigoLongoEInformacoes) {
  const std::vector<TItemDanfe> itens = {
      // 60 characters: two lines; the code's tail goes on the continuation row
      Item("CINTO-COURO-PRETO-XL-9876", "SAPATO SOCIAL MASCULINO EM COURO LEGITIMO COR CAFE NUMERO 42"),
      // a blank code prints the item's position; "#" splits the information
      Item("   ", "MEIA", "LOTE 2026-12#VALIDADE INDETERMINADA"),
      // a long code, no continuation and no information: a code-tail row
      Item("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "BOTA"),
  };
  const auto linhas = PreencheItensDanfe(itens);
  ASSERT_EQ(linhas.size(), 33u);
  EXPECT_EQ(linhas[0].CODIGO, "CINTO-COURO-PRETO-XL-9");
  EXPECT_EQ(linhas[1].CODIGO, "876");
  EXPECT_EQ(linhas[1].DESCRICAO->substr(0, 28), "LEGITIMO COR CAFE NUMERO 42 ");
  EXPECT_FALSE(linhas[1].QUANTIDADE);  // continuation rows leave the values empty
  EXPECT_EQ(linhas[2].CODIGO, "2");
  EXPECT_EQ(linhas[2].SEPARADOR, "S");  // the item after a two-row item
  EXPECT_EQ(linhas[3].DESCRICAO, "LOTE 2026-12");
  EXPECT_EQ(linhas[4].DESCRICAO, "VALIDADE INDETERMINADA");
  EXPECT_EQ(linhas[4].CODIGO, "");
  EXPECT_EQ(linhas[5].CODIGO, "ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(linhas[5].SEPARADOR, "S");
  EXPECT_EQ(linhas[6].CODIGO, "WXYZ01");  // characters 23 to 28 only
  EXPECT_FALSE(linhas[6].DESCRICAO);
  EXPECT_EQ(linhas[7].SEPARADOR, "S");  // the first blank row, after a two-row item
  EXPECT_EQ(linhas[8].SEPARADOR, "N");
}

// The IPI has its own columns on the item's row; the information's rows
// carry their text alone.
TEST(DanfeItens, InformacaoSemCerquilhaSoComSeuTexto) {
  TItemDanfe i = Item("X", "MEIA", "PRODUTO DE FABRICACAO PROPRIA CONFORME PEDIDO DE COMPRA NUMERO 9988");
  i.ipiCST = "50";
  i.pIPI = "10.00";
  i.vIPI = "1.50";
  const auto linhas = PreencheItensDanfe({i});
  EXPECT_EQ(linhas[1].DESCRICAO, "PRODUTO DE FABRICACAO PROPRIA CONFORME");
  EXPECT_EQ(linhas[0].VAL_IPI, 1.5);
  EXPECT_EQ(linhas[0].ALI_IPI, 10.0);
  for (size_t k : {1u, 2u}) {
    EXPECT_FALSE(linhas[k].VAL_ICMS) << k;
    EXPECT_FALSE(linhas[k].ALI_ICMS) << k;
    EXPECT_FALSE(linhas[k].VAL_IPI) << k;
  }
  EXPECT_EQ(linhas[2].DESCRICAO, "PEDIDO DE COMPRA NUMERO 9988");
}

TEST(DanfeItens, GrupoSemValoresZeraOsValoresDoIcms) {
  TItemDanfe i = Item("X", "MEIA");
  i.icms.push_back({"0", "00", "100", "18", "18"});
  i.icms.push_back({"1", "41", {}, {}, {}});  // a later group overwrites
  const auto l = PreencheItensDanfe({i})[0];
  EXPECT_EQ(l.CST, "141");
  EXPECT_EQ(l.BC_ICMS, 0.0);
  EXPECT_EQ(l.VAL_ICMS, 0.0);
  EXPECT_EQ(l.ALI_ICMS, 0.0);
  TItemDanfe simples = Item("X", "MEIA");  // Simples Nacional: no CST group read
  EXPECT_FALSE(PreencheItensDanfe({simples})[0].CST);
}

TEST(DanfeItens, ItemSemDescricaoAindaTemSuaLinha) {
  const auto linhas = PreencheItensDanfe({Item("A", ""), Item("B", "MEIA")});
  EXPECT_EQ(linhas[0].CODIGO, "A");
  EXPECT_EQ(linhas[0].DESCRICAO, "");
  EXPECT_EQ(linhas[0].QUANTIDADE, 10.0);
  EXPECT_EQ(linhas[1].CODIGO, "B");
}

TEST(DanfeItens, PreenchimentoComLinhasEmBranco) {
  const struct {
    int itens;
    size_t total;
    int paginas;
  } casos[] = {
      {1, 33, 1}, {31, 33, 1}, {32, 91, 2}, {33, 91, 2}, {90, 91, 2}, {91, 91, 2}, {92, 92, 3}, {149, 149, 3},
      {150, 150, 4}, {207, 207, 4},
  };
  for (const auto& c : casos) {
    std::vector<TItemDanfe> itens(c.itens, Item("X", "MEIA"));
    const auto linhas = PreencheItensDanfe(itens);
    EXPECT_EQ(linhas.size(), c.total) << c.itens;
    EXPECT_EQ(LinhasPreenchidas(linhas), c.itens);
    EXPECT_EQ(static_cast<int>(PaginaItensDanfe(static_cast<int>(linhas.size())).size()), c.paginas) << c.itens;
  }
  // 32 records: 59 blank rows with an empty code and no separator.
  const auto linhas = PreencheItensDanfe(std::vector<TItemDanfe>(32, Item("X", "MEIA")));
  EXPECT_EQ(linhas[32].CODIGO, "");
  EXPECT_FALSE(linhas[32].SEPARADOR);
}

TEST(DanfeItens, PaginasEFechamentoDaTabela) {
  const auto paginas = PaginaItensDanfe(150);
  ASSERT_EQ(paginas.size(), 4u);
  EXPECT_EQ(paginas[0].quantidade, kLinhasPrimeiraPagina);
  EXPECT_EQ(paginas[1].primeira, 33);
  EXPECT_EQ(paginas[1].quantidade, kLinhasDemaisPaginas);
  EXPECT_EQ(paginas[2].primeira, 91);
  EXPECT_EQ(paginas[2].quantidade, 58);
  EXPECT_EQ(PaginaItensDanfe(149).size(), 3u);
  EXPECT_EQ(PaginaItensDanfe(0).size(), 1u);
  // The line under the table: under row 33, under row 91, under the last
  // row of every later page and under the last row.
  for (int i = 0; i < 200; ++i) {
    const int n = i + 1;
    const bool esperado = n == 33 || n == 91 || n == 149 || n == 200;
    EXPECT_EQ(FechaTabelaItens(i, 200), esperado) << n;
  }
}

namespace {

// The information rows of a single item "MEIA" (one description row).
std::vector<std::string> Informacao(const std::string& infAdProd, const std::string& cProd = "X") {
  const auto linhas = PreencheItensDanfe({Item(cProd, "MEIA", infAdProd)});
  std::vector<std::string> textos;
  for (size_t k = 1; k < linhas.size() && linhas[k].DESCRICAO; ++k) textos.push_back(*linhas[k].DESCRICAO);
  return textos;
}

std::string Repete(const std::string& texto, int vezes) {
  std::string r;
  for (int i = 0; i < vezes; ++i) r += texto;
  return r;
}

}  // namespace

// "#" breaks a line of the item's information; blank lines never start or
// end it and never come two in a row, and an information of more lines than
// the bound is cut, its last row ending in the mark.
TEST(DanfeItens, QuebrasDaInformacaoSemLinhasVaziasEComLimite) {
  const std::string palavras = Repete("PARAFUSO SEXTAVADO ACO INOX ", 18).substr(0, 500);
  std::vector<std::string> cortadas(kMaximoLinhasInformacao, "X");
  cortadas.back() = "X…";
  const struct {
    const char* nome;
    std::string infAdProd;
    std::vector<std::string> linhas;
  } casos[] = {
      {"uma quebra", "a#b", {"a", "b"}},
      {"duas quebras: uma linha vazia", "a##b", {"a", "", "b"}},
      {"quatro quebras: uma linha vazia", "a####b", {"a", "", "b"}},
      {"quebras no início e no fim", "##a#b###", {"a", "b"}},
      {"só quebras", "####", {}},
      {"500 quebras", std::string(500, '#'), {}},
      {"só brancos", std::string(500, ' '), {}},
      {"brancos entre as quebras", "a# # #b", {"a", "", "b"}},
      {"mais linhas que o limite", Repete("X#", 250), cortadas},
      {"o limite exato", Repete("X#", kMaximoLinhasInformacao), std::vector<std::string>(kMaximoLinhasInformacao, "X")},
      // the one blank line that would pass the bound is not written
      {"linha vazia no limite", Repete("X#", kMaximoLinhasInformacao - 1) + "#X#X",
       [&] {
         std::vector<std::string> l(kMaximoLinhasInformacao - 1, "X");
         l.back() = "X…";
         return l;
       }()},
  };
  for (const auto& c : casos) EXPECT_EQ(Informacao(c.infAdProd), c.linhas) << c.nome;

  // A text SEFAZ takes (500 characters) without breaks is never cut.
  const auto linhas = Informacao(palavras);
  EXPECT_LE(static_cast<int>(linhas.size()), kMaximoLinhasInformacao);
  std::string junto;
  for (const std::string& l : linhas) junto += l + " ";
  EXPECT_EQ(junto.substr(0, palavras.size() - 1), palavras.substr(0, palavras.size() - 1));
  EXPECT_EQ(junto.find("…"), std::string::npos);
  // The worst wrapping of 500 characters (a one-letter word before each
  // 40-letter one) still fits the bound.
  const std::string pior = Repete("a " + std::string(40, 'b') + " ", 12).substr(0, 500);
  EXPECT_EQ(Informacao(pior).back().find("…"), std::string::npos);
  EXPECT_GE(Informacao(pior).size(), 22u);

  // A longer text is cut in its last full row: the mark keeps to the column.
  const auto longa = Informacao(std::string(3000, 'Z'));
  ASSERT_EQ(static_cast<int>(longa.size()), kMaximoLinhasInformacao);
  EXPECT_EQ(longa.back(), std::string(kLarguraDescricao - 1, 'Z') + "…");
  // A piece wider than the column keeps its length, mark included.
  const auto pedacos = Informacao(Repete(std::string(60, 'P') + "#", 30));
  ASSERT_EQ(static_cast<int>(pedacos.size()), kMaximoLinhasInformacao);
  EXPECT_EQ(pedacos.back().substr(0, 30), std::string(30, 'P'));
  EXPECT_EQ(pedacos.back().substr(pedacos.back().size() - 3), "…");
}

// An information that is only breaks prints no rows: a long code's tail
// still gets its row, and the next item its dotted line.
TEST(DanfeItens, InformacaoSoDeQuebrasDeixaACaudaDoCodigo) {
  const auto linhas = PreencheItensDanfe({Item("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "MEIA", std::string(500, '#')),
                                          Item("Y", "BOTA")});
  EXPECT_EQ(linhas[1].CODIGO, "WXYZ");
  EXPECT_FALSE(linhas[1].DESCRICAO);
  EXPECT_EQ(linhas[2].CODIGO, "Y");
  EXPECT_EQ(linhas[2].SEPARADOR, "S");
}

// A description takes kMaximoLinhasDescricao rows at most: the largest one
// SEFAZ takes (120 characters) fits them, a longer one is cut with the mark.
TEST(DanfeItens, DescricaoLimitada) {
  const auto descricao = [](const std::string& xProd) {
    const auto linhas = PreencheItensDanfe({Item("X", xProd)});
    std::vector<std::string> textos;
    for (size_t k = 0; k < linhas.size() && linhas[k].DESCRICAO; ++k) textos.push_back(*linhas[k].DESCRICAO);
    return textos;
  };
  const auto maior = descricao(Repete("a " + std::string(40, 'b') + " ", 3).substr(0, 120));
  EXPECT_LE(static_cast<int>(maior.size()), kMaximoLinhasDescricao);
  EXPECT_EQ(maior.back().find("…"), std::string::npos);
  const auto longa = descricao(std::string(1000, 'D'));
  ASSERT_EQ(static_cast<int>(longa.size()), kMaximoLinhasDescricao);
  EXPECT_EQ(longa.back(), std::string(kLarguraDescricao - 1, 'D') + "…");
}

// The pages of the largest document SEFAZ takes have a bound whatever its
// texts: 990 items, each description and information taking all the rows it
// may, fill 496 pages.
TEST(DanfeItens, OMaiorDocumentoTemPaginasLimitadas) {
  const std::vector<TItemDanfe> itens(990, Item(std::string(60, 'C'), std::string(5000, 'D'), Repete("X#", 2500)));
  const auto linhas = PreencheItensDanfe(itens);
  EXPECT_EQ(linhas.size(), 990u * (kMaximoLinhasDescricao + kMaximoLinhasInformacao));
  EXPECT_EQ(PaginaItensDanfe(static_cast<int>(linhas.size())).size(), 496u);
}
