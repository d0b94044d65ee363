// The DANFE as PDF, read back with poppler's tools and zbarimg: a one-page
// sale, a contingency document, a cancelled document of three pages, the
// 3.10 layout, and the printer path.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include <QPrinter>
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "DanfeTeste.h"
#include "TestSupport.h"
#include "danfe/RelKelvoDanfe.h"
#include "danfe/RelKelvoDanfe400.h"
#include "danfe/uDanfeDados.h"
#include "danfe/uDanfeLayout.h"
#include "danfe/uKelvoDanfe.h"
#include "docmodel/nfedom.h"
#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"

using namespace danfe_teste;
using tezmo::test::Executa;
using tezmo::test::PastaTemporaria;

namespace {

const std::string kChave = "35261211222333000181550010000004211000004212";
// Where the portrait layout puts its blocks (their tiling is checked in
// DanfeBlocos).
const TBlocosDanfe kRetrato = BlocosDanfe(TOrientacaoDanfe::Retrato);

// Design units of a page rendered at 96 dpi are its pixels.
bool Escuro(QRgb p) { return qGray(p) < 128; }
bool Cinza(QRgb p) { return qGray(p) >= 150 && qGray(p) <= 235; }

int EscurosNaLinha(const QImage& img, int y, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x) n += Escuro(img.pixel(x, y));
  return n;
}

// Where the page rendered at 96 dpi has a vertical line across the whole
// of [topo, base): the left edge of each run of dark columns, in design units.
std::vector<double> LinhasVerticais(const QImage& img, double topo, double base) {
  std::vector<double> linhas;
  bool anterior = false;
  for (int x = 0; x < img.width(); ++x) {
    bool linha = true;
    for (int y = static_cast<int>(std::ceil(topo)) + 1; y < static_cast<int>(base) - 1 && linha; ++y)
      linha = Escuro(img.pixel(x, y));
    if (linha && !anterior) linhas.push_back(x);
    anterior = linha;
  }
  return linhas;
}

int CinzasNoCentro(const QImage& img) {
  int n = 0;
  for (int y = 350; y < 800; y += 2) {
    for (int x = 150; x < 650; x += 2) n += Cinza(img.pixel(x, y));
  }
  return n;
}

// Whether the words of `texto` ("#" breaking its lines) are among those of
// `palavras` in their order; a word wider than its box (broken where the
// box ends) is left out.
bool EmOrdem(const std::vector<TPalavraPdf>& palavras, const std::string& texto) {
  auto p = palavras.begin();
  std::istringstream fluxo(std::regex_replace(texto, std::regex("#"), " "));
  for (std::string palavra; fluxo >> palavra;) {
    if (palavra.size() > 40) continue;
    p = std::find_if(p, palavras.end(), [&](const TPalavraPdf& w) { return w.texto == palavra; });
    if (p == palavras.end()) {
      ADD_FAILURE() << palavra << " missing or out of order";
      return false;
    }
    ++p;
  }
  return true;
}

class DanfePdf : public ::testing::Test {
 protected:
  std::string Pdf(TfrmKelvoDanfeBase& danfe, const std::string& nome = "danfe.pdf") {
    const std::string caminho = pasta_ / nome;
    danfe.SaveToFile(caminho);
    // DANFE_PASTA_REVISAO=folder keeps a copy of every PDF to look at.
    if (const char* revisao = std::getenv("DANFE_PASTA_REVISAO")) {
      const auto* teste = ::testing::UnitTest::GetInstance()->current_test_info();
      Executa("cp '" + caminho + "' '" + std::string(revisao) + "/" + teste->name() + "-" + nome + "'");
    }
    return caminho;
  }
  PastaTemporaria pasta_;
};

}  // namespace

TEST_F(DanfePdf, VendaDeUmaPagina) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  danfe.SetLogotipo(LogoBmp());
  EXPECT_EQ(danfe.ChaveNfe(), kChave);
  const std::string pdf = Pdf(danfe);

  std::string info;
  Executa("pdfinfo '" + pdf + "'", &info);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595[.0-9]* x 84[12][.0-9]* pts \\(A4\\)"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Nota Fiscal Eletrônica\n"))) << info;
  std::string fontes;
  Executa("pdffonts '" + pdf + "'", &fontes);
  EXPECT_NE(fontes.find("LiberationSerif-Bold"), std::string::npos) << fontes;
  EXPECT_NE(fontes.find("LiberationMono"), std::string::npos) << fontes;
  EXPECT_EQ(fontes.find(" no  "), fontes.find(" no  yes"));  // embedded, with Unicode maps

  const std::string texto = TextoPdfNormalizado(pdf, 1, 1);
  for (const char* fixo :
       {"RECEBEMOS DE INDÚSTRIA DE CALÇADOS SÃO JOÃO LTDA OS PRODUTOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO",
        "DATA DE RECEBIMENTO", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", "NF-e", "Nº 421", "SÉRIE 1", "DANFE",
        "Documento Auxiliar de", "Nota Fiscal Eletrônica", "0 - ENTRADA", "1 - SAÍDA", "NATUREZA DA OPERAÇÃO",
        "VENDA DE PRODUÇÃO DO ESTABELECIMENTO", "CHAVE DE ACESSO",
        "3526.1211.2223.3300.0181.5500.1000.0004.2110.0000.4212",
        "Consulta de autenticidade no portal nacional da NF-e", "ou no site da Sefaz Autorizadora",
        "PROTOCOLO DE AUTORIZAÇÃO DE USO", "INSCRIÇÃO ESTADUAL", "INSC.ESTADUAL DO SUBST.TRIB.",
        "11.222.333/0001-81", "Telefone: (11) 3322-4455", "RUA DOS ANDRADAS, 1234", "GALPÃO 3 - SANTA IFIGÊNIA",
        "01208-000 - SÃO PAULO - SP", "DESTINATÁRIO / REMETENTE", "JOSÉ DA CONCEIÇÃO ÁVILA", "123.456.789-09",
        "AVENIDA BRASÍLIA 100 - APTO 2", "12240-000", "14/12/2026", "16:45:30",
        "12988887777", "FATURA", "001 13/01/2027 465,33", "003 14/03/2027 465,34", "TROCO: 5,00",
        "CÁLCULO DO IMPOSTO", "1.200,00", "216,00", "1.349,56", "1.396,00", "44,56",
        "TRANSPORTES ARAÇATUBA LTDA", "1-Destinatário (FOB)", "CÓDIGO ANTT", "ABC1D23", "44.555.666/0001-77",
        "RODOVIA ANHANGUERA KM 100", "CAMPINAS", "SÃO JOÃO", "13,750", "12,500", "DADOS DO PRODUTO / SERVIÇOS",
        "CÓD.PROD.", "NCM/SH", "V. UNITÁRIO", "CÁLCULO DO ISSQN", "INSCRIÇÃO MUNICIPAL", "4455667",
        "INFORMAÇÕES COMPLEMENTARES", "PEDIDO 9988 - VENDEDOR MÁRCIO", "ENTREGA AGENDADA: LIGAR ANTES",
        "RESERVADO AO FISCO", "REGIME ESPECIAL 123/2026"}) {
    EXPECT_NE(texto.find(fixo), std::string::npos) << fixo;
  }
  // The town whole, in a smaller type; the second volume is not printed.
  EXPECT_NE(texto.find("SÃO JOSÉ DOS CAMPOS DO NORTE PAULISTA"), std::string::npos);
  EXPECT_EQ(texto.find("SACO"), std::string::npos);
  EXPECT_EQ(texto.find("SEM VALOR FISCAL"), std::string::npos);
  EXPECT_EQ(texto.find("Contingência"), std::string::npos);
  // Item rows: the unit value in its decimals, the product's value, the
  // other values with two decimals and thousands marked, the rates with two.
  EXPECT_TRUE(std::regex_search(texto, std::regex("SAP-001 SAPATO SOCIAL MASCULINO EM COURO 64035990 000 5101 PAR "
                                                  "10 123,4560 1.234,56 34,56 1.200,00 216,00 60,00 18,00 5,00")))
      << texto;
  EXPECT_NE(texto.find("CINTO-COURO-PRETO-XL-9"), std::string::npos);
  EXPECT_NE(texto.find("876"), std::string::npos);
  EXPECT_TRUE(std::regex_search(texto, std::regex("3 MEIA ESPORTIVA 61159500 0102 5102 PC 3 5,00 15,00 0,00 0,00 0,00")));
  // Its information carries its text alone, no IPI beside it.
  EXPECT_TRUE(std::regex_search(texto, std::regex("NÚMERO 9988\\s+(CÁLCULO|[A-Z ]*\n)"))) << texto;
  EXPECT_TRUE(std::regex_search(texto, std::regex("FL 1 / 1")));

  // The protocol line keeps two blanks (two Courier cells) between number and date.
  const auto numero = PosicoesPalavra(pdf, 1, "135260001234567");
  const auto data = PosicoesPalavra(pdf, 1, "14/12/2026");
  ASSERT_EQ(numero.size(), 1u);
  bool dataDoProtocolo = false;
  for (const auto& d : data) dataDoProtocolo |= std::abs(d.x - numero[0].xFim - 2 * 4.8) < 1.5;
  EXPECT_TRUE(dataDoProtocolo);

  // Anchor words where the layout puts them.
  EXPECT_TRUE(PalavraEm(pdf, 1, "DANFE", kMargemEsquerda + 352, kRetrato.cabecalho.top() + 1));
  EXPECT_TRUE(PalavraEm(pdf, 1, "CHAVE", kMargemEsquerda + 444, kRetrato.cabecalho.top() + 51));
  EXPECT_TRUE(PalavraEm(pdf, 1, "CÁLCULO", kMargemEsquerda + 5, kRetrato.issqn.top() + 2));
  EXPECT_TRUE(PalavraEm(pdf, 1, "DESTINATÁRIO", kMargemEsquerda + 5, kRetrato.destinatario.top() + 2));

  // Only the key's barcode: a normal emission has no contingency code.
  EXPECT_EQ(CodigosDeBarras(pdf, 1), std::vector<std::string>{kChave});
  std::string imagens;
  Executa("pdfimages -list '" + pdf + "'", &imagens);
  EXPECT_NE(imagens.find("107    84"), std::string::npos) << imagens;  // the logo

  const QImage pagina = PaginaImagem(pdf, 1, 96);
  ASSERT_EQ(pagina.width(), 794);
  ASSERT_EQ(pagina.height(), 1123);
  // The dotted cut line of the stub (y 54 of the header band).
  const int pontos = EscurosNaLinha(pagina, 92, 40, 760) + EscurosNaLinha(pagina, 91, 40, 760);
  EXPECT_GT(pontos, 150);
  EXPECT_LT(pontos, 600);
  // The item table is closed under row 33 of page 1.
  EXPECT_GT(EscurosNaLinha(pagina, 915, 40, 760) + EscurosNaLinha(pagina, 914, 40, 760), 650);
  // No watermark.
  EXPECT_EQ(CinzasNoCentro(pagina), 0);
}

TEST_F(DanfePdf, ContingenciaSemProtocoloEmHomologacao) {
  std::string xml = Fixture("nfeProc400_venda.xml");
  // A bare NFe: wrapped in an nfeProc of the form's version, with no protocol.
  xml = xml.substr(xml.find("<NFe"), xml.find("</NFe>") + 6 - xml.find("<NFe"));
  xml = Troca(xml, "<tpEmis>1</tpEmis>", "<tpEmis>2</tpEmis>");
  xml = Troca(xml, "<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>");
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(xml);
  EXPECT_EQ(danfe.ChaveNfe(), kChave);
  const std::string codigo = danfe.DadoAdicional();
  ASSERT_EQ(codigo.size(), 36u);
  EXPECT_EQ(codigo.substr(0, 35), "35211222333000181000000001396001214");
  const std::string pdf = Pdf(danfe);

  const std::string texto = TextoPdfNormalizado(pdf, 1, 1);
  EXPECT_NE(texto.find("DADOS DA NF-E"), std::string::npos);
  EXPECT_EQ(texto.find("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string::npos);
  EXPECT_EQ(texto.find("135260001234567"), std::string::npos);
  EXPECT_NE(texto.find("3521.1222.3330.0018.1000.0000.0139.6001.214" + codigo.substr(35)), std::string::npos)
      << texto;
  EXPECT_EQ(texto.find("Consulta de autenticidade"), std::string::npos);
  EXPECT_NE(texto.find("** SEM VALOR FISCAL ** DANFE em Contingência - impresso em decorrência de problemas "
                       "técnicos"),
            std::string::npos);
  // Both barcodes read back to the key and the contingency code.
  const std::vector<std::string> codigos = CodigosDeBarras(pdf, 1);
  EXPECT_NE(std::find(codigos.begin(), codigos.end(), kChave), codigos.end());
  EXPECT_NE(std::find(codigos.begin(), codigos.end(), codigo), codigos.end());
  EXPECT_EQ(codigos.size(), 2u);
}

TEST_F(DanfePdf, CanceladoEmTresPaginas) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(VendaComItens(100));
  danfe.SetImpMarcaAguaCancel(DanfeCancelado(Fixture("procEventoCancelamento.xml")));
  ASSERT_TRUE(danfe.ImpMarcaAguaCancel());
  EXPECT_EQ(danfe.Linhas().size(), 109u);
  const std::string pdf = Pdf(danfe);
  ASSERT_EQ(PaginasPdf(pdf), 3);

  for (int p = 1; p <= 3; ++p) {
    const std::string texto = TextoPdfNormalizado(pdf, p, p);
    EXPECT_NE(texto.find("FL " + std::to_string(p) + " / 3"), std::string::npos) << p;
    EXPECT_NE(texto.find("DADOS DO PRODUTO / SERVIÇOS"), std::string::npos) << p;
    EXPECT_NE(texto.find("CÁLCULO DO ISSQN"), std::string::npos) << p;
    EXPECT_NE(texto.find("OBRIGADO PELA PREFERÊNCIA"), std::string::npos) << p;  // the same footer on each page
    EXPECT_EQ(texto.find("DESTINATÁRIO / REMETENTE") != std::string::npos, p == 1) << p;
    EXPECT_GT(CinzasNoCentro(PaginaImagem(pdf, p, 96)), 200) << p;
  }
  // Rows flow on: row 34 (item P1024) opens page 2, row 92 (P1082) page 3.
  EXPECT_NE(TextoPdfNormalizado(pdf, 2, 2).find("P1024 PRODUTO DE TESTE NÚMERO 25 "), std::string::npos);
  EXPECT_EQ(TextoPdfNormalizado(pdf, 1, 1).find("P1024 "), std::string::npos);
  EXPECT_NE(TextoPdfNormalizado(pdf, 3, 3).find("P1082 "), std::string::npos);
  EXPECT_NE(TextoPdfNormalizado(pdf, 3, 3).find("P1099 "), std::string::npos);
  // Page 2: header, titles where page 1's addressee band starts, 58 rows, the table closed under the last.
  const QImage pagina2 = PaginaImagem(pdf, 2, 96);
  EXPECT_GT(EscurosNaLinha(pagina2, 917, 40, 760) + EscurosNaLinha(pagina2, 916, 40, 760), 650);
  EXPECT_TRUE(PalavraEm(pdf, 2, "DADOS", kMargemEsquerda + 5, kRetrato.itensDemais.top() + 2));
  std::string imagens;
  Executa("pdfimages -list '" + pdf + "'", &imagens);
  EXPECT_NE(imagens.find("\n   3 "), std::string::npos) << imagens;  // the watermark on page 3 too
}

TEST_F(DanfePdf, Layout310EscolhidoPelaVersao) {
  const std::string xml = Fixture("nfeProc310_venda.xml");
  auto danfe = NovoDanfe(xml);
  ASSERT_NE(dynamic_cast<TfrmKelvoDanfe*>(danfe.get()), nullptr);
  ASSERT_NE(dynamic_cast<TfrmKelvoDanfe400*>(NovoDanfe(Fixture("nfeProc400_venda.xml")).get()), nullptr);
  EXPECT_EQ(danfe->ChaveNfe(), kChave);
  const std::string pdf = Pdf(*danfe);
  const std::string texto = TextoPdfNormalizado(pdf, 1, 1);
  for (const char* t : {"3526.1211.2223.3300.0181.5500.1000.0004.2110.0000.4212", "JOSÉ DA CONCEIÇÃO ÁVILA",
                        "135260001234567", "1.396,00", "TROCO: 5,00", "002 12/02/2027 465,33"}) {
    EXPECT_NE(texto.find(t), std::string::npos) << t;
  }
  EXPECT_EQ(CodigosDeBarras(pdf, 1), std::vector<std::string>{kChave});
}

// The ICMS passed on by the substitute (ICMSST) prints its origin and CST in
// both layouts, with no ICMS of its own.
TEST_F(DanfePdf, IcmsSTNosDoisLayouts) {
  const auto comST = [](std::string xml) {
    return Troca(xml, "<ICMS40><orig>1</orig><CST>41</CST></ICMS40>",
                 "<ICMSST><orig>1</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet>"
                 "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST>");
  };
  TfrmKelvoDanfe400 danfe400;
  danfe400.SetXML(comST(Fixture("nfeProc400_venda.xml")));
  TfrmKelvoDanfe danfe310;
  danfe310.SetXML(comST(Fixture("nfeProc310_venda.xml")));
  // Item 2 is the third row (item 1 takes two description lines and two information rows).
  EXPECT_EQ(danfe400.Linhas()[4].CODIGO, "CINTO-COURO-PRETO-XL-9");
  EXPECT_EQ(danfe400.Linhas()[4].CST, "141");
  EXPECT_EQ(danfe400.Linhas()[4].BC_ICMS, 0.0);
  EXPECT_EQ(danfe310.Linhas()[4].CODIGO, "CINTO-COURO-PRETO-XL-9");
  EXPECT_EQ(danfe310.Linhas()[4].CST, "141");
  EXPECT_EQ(danfe310.Linhas()[4].BC_ICMS, 0.0);
}

TEST_F(DanfePdf, ImpressoraEArquivoSaoIguaisComAsLinhasPreenchidasUmaVez) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(VendaComItens(40));
  danfe.SetImpMarcaAguaCancel(true);
  std::vector<std::string> textos;
  for (int copia = 0; copia < 3; ++copia) {
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    const std::string arquivo = pasta_ / ("copia" + std::to_string(copia) + ".pdf");
    impressora.setOutputFileName(QString::fromStdString(arquivo));
    danfe.Print(impressora);
    textos.push_back(TextoPdfNormalizado(arquivo));
    EXPECT_EQ(PaginasPdf(arquivo), 2);
  }
  const size_t linhas = danfe.Linhas().size();
  textos.push_back(TextoPdfNormalizado(Pdf(danfe)));
  EXPECT_EQ(danfe.Linhas().size(), linhas);
  EXPECT_EQ(linhas, static_cast<size_t>(kRetrato.linhasPrimeira + kRetrato.linhasDemais));
  for (size_t i = 1; i < textos.size(); ++i) EXPECT_EQ(textos[i], textos[0]) << i;
  EXPECT_NE(textos[0].find("FL 2 / 2"), std::string::npos);
}

TEST_F(DanfePdf, ImpressoraDesconhecida) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  EXPECT_THROW(danfe.Print("fila-que-nao-existe"), std::runtime_error);
}

// The file puts every word where the printer's job (Qt's own PDF writer, as
// CUPS gets it) does, and its pages look the same. (The file keeps
// the blank that ends a wrapped line with the line's last word. Pictures
// are left out: Qt smooths them when it scales them, the file does not.)
TEST_F(DanfePdf, OArquivoTemCadaPalavraOndeAImpressoraAPoe) {
  // In portrait and in landscape (tpImp 2, the stub's words turned).
  for (const std::string tpImp : {"1", "2"}) {
    SCOPED_TRACE("tpImp " + tpImp);
    TfrmKelvoDanfe400 danfe;
    danfe.SetXML(Troca(VendaComItens(40), "<tpImp>1</tpImp>", "<tpImp>" + tpImp + "</tpImp>"));
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    const std::string impresso = pasta_ / ("impresso" + tpImp + ".pdf");
    impressora.setOutputFileName(QString::fromStdString(impresso));
    danfe.Print(impressora);
    const std::string arquivo = Pdf(danfe, "danfe" + tpImp + ".pdf");

    const std::vector<TPalavraPdf> impressas = PalavrasPdf(impresso), gravadas = PalavrasPdf(arquivo);
    ASSERT_EQ(gravadas.size(), impressas.size());
    ASSERT_GT(gravadas.size(), 1000u);
    for (size_t i = 0; i < gravadas.size(); ++i) {
      ASSERT_EQ(std::regex_replace(gravadas[i].texto, std::regex(" $"), ""), impressas[i].texto) << i;
      EXPECT_NEAR(gravadas[i].caixa.x, impressas[i].caixa.x, 0.05) << gravadas[i].texto;
      EXPECT_NEAR(gravadas[i].caixa.xFim, impressas[i].caixa.xFim, 0.05) << gravadas[i].texto;
      EXPECT_NEAR(gravadas[i].caixa.y, impressas[i].caixa.y, 0.05) << gravadas[i].texto;
    }
    // Rendered without anti-aliasing, a glyph edge lying on a pixel's border
    // may fall either way: a few lone pixels, no glyph moved.
    for (int p = 1; p <= 2; ++p) {
      const QImage a = PaginaImagem(arquivo, p, 96), b = PaginaImagem(impresso, p, 96);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(a.width() > a.height(), tpImp == "2");
      int diferentes = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) diferentes += a.pixel(x, y) != b.pixel(x, y);
      // (The landscape sheet's 40% wider rows put more glyph edges on pixel borders.)
      EXPECT_LT(diferentes, a.width() * a.height() / (tpImp == "2" ? 1000 : 2000)) << p;
    }
  }
}

// Chars the report's fonts have no glyph for (a snowman, an emoji beyond
// the 16-bit range) are drawn as the font's missing glyph and still copied
// as themselves, the chars around them too.
TEST_F(DanfePdf, CaracteresSemGlifoAindaSaoCopiados) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Troca(Fixture("nfeProc400_venda.xml"), "SAPATO SOCIAL MASCULINO", "SAPATO ☃ 😀 ☃ MASCULINO"));
  const std::string texto = TextoPdfNormalizado(Pdf(danfe), 1, 1);
  EXPECT_NE(texto.find("SAPATO ☃ 😀 ☃ MASCULINO EM COURO"), std::string::npos) << texto;
}

// A complementary information of the schema's 5000 characters in one
// paragraph and a fisco's text of 2000: both whole, in order, from the
// footer of page 1 on to a sheet after the items, which "FL x/y" counts.
TEST_F(DanfePdf, InformacaoComplementarLongaContinuaNasFolhasSeguintes) {
  std::string longa;
  for (int i = 1; longa.size() + 6 <= 5000; ++i) {
    const std::string numero = std::to_string(10000 + i).substr(1);
    longa += "P" + numero + " ";
  }
  std::string fisco;
  for (int i = 1; fisco.size() + 6 <= 2000; ++i) fisco += "F" + std::to_string(10000 + i).substr(1) + " ";
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Troca(Troca(Fixture("nfeProc400_venda.xml"),
                           "PEDIDO 9988 - VENDEDOR MÁRCIO#ENTREGA AGENDADA: LIGAR ANTES#OBRIGADO PELA PREFERÊNCIA", longa),
                     "REGIME ESPECIAL 123/2026", fisco));
  const std::string pdf = Pdf(danfe);
  ASSERT_EQ(PaginasPdf(pdf), 2);
  EXPECT_TRUE(EmOrdem(PalavrasPdf(pdf), longa + fisco));
  const std::string pagina1 = TextoPdfNormalizado(pdf, 1, 1), pagina2 = TextoPdfNormalizado(pdf, 2, 2);
  EXPECT_NE(pagina1.find("P0001 P0002"), std::string::npos);
  EXPECT_EQ(pagina1.find("P0833"), std::string::npos);
  EXPECT_NE(pagina2.find("P0833"), std::string::npos);
  EXPECT_NE(pagina2.find("INFORMAÇÕES COMPLEMENTARES (CONTINUAÇÃO)"), std::string::npos);
  EXPECT_NE(pagina1.find("FL 1 / 2"), std::string::npos);
  EXPECT_NE(pagina2.find("FL 2 / 2"), std::string::npos);
  // The sheet after the items has no item table.
  EXPECT_EQ(pagina2.find("DADOS DO PRODUTO"), std::string::npos);
  EXPECT_EQ(TextoPdf(pdf).find("…"), std::string::npos);
}

// The sheets after the items have a bound whatever the texts: the largest
// texts of an authorised NF-e, a line break after every other character,
// with 120 instalments too long for the bill block, are all printed; texts
// past those lengths stop at kMaximoLinhasAdicionais lines; line breaks alone
// take no sheet. No sheet after the first is left without lines.
TEST_F(DanfePdf, DadosAdicionaisTemFolhasLimitadas) {
  const auto repete = [](const std::string& texto, int vezes) {
    std::string t;
    for (int i = 0; i < vezes; ++i) t += texto;
    return t;
  };
  struct TCaso {
    const char* nome;
    std::string infCpl, infAdFisco;
    size_t duplicatas;
    bool cortado;
  };
  const TCaso casos[] = {
      {"os maiores textos aceitos", repete("X#", 2500), repete("Y#", 1000), 120, false},
      {"textos além do esquema", repete("X#", 50000), repete("Y#", 20000), 120, true},
      {"só quebras de linha", std::string(5000, '#'), std::string(2000, '#'), 0, false},
  };
  for (const TCaso& c : casos) {
    TEntradaDanfe e;
    e.dados.infCpl = c.infCpl;
    e.dados.infAdFisco = c.infAdFisco;
    for (size_t k = 0; k < c.duplicatas; ++k) e.dados.duplicatas.push_back({std::string(60, '7'), "2026-12-25", "1234.56"});
    const TPaginasDanfe paginas(e, {});
    int impressas = 0;
    for (int i = 0; i < paginas.Quantidade(); ++i) {
      const int daPagina = paginas.LinhasAdicionaisDaPagina(i).second;
      if (i > 0) {
        EXPECT_GT(daPagina, 0) << c.nome << ", page " << i + 1;
      }
      impressas += daPagina;
    }
    if (c.cortado) {
      EXPECT_EQ(impressas, kMaximoLinhasAdicionais) << c.nome;
    } else {
      EXPECT_LT(impressas, kMaximoLinhasAdicionais) << c.nome;
    }
    if (c.duplicatas == 0) {
      EXPECT_EQ(paginas.Quantidade(), 1) << c.nome;
    }
  }
}

// The origin and CSOSN of an issuer in the Simples Nacional, and the origin
// and CST of a shared ICMS (ICMSPart) with its values, in both layouts.
TEST_F(DanfePdf, CstOuCsosnDeCadaGrupoDoIcms) {
  struct TCaso {
    const char* grupo;
    const char* cst;
    double bc, icms, aliquota;
  };
  const TCaso casos[] = {
      {"<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.00</pCredSN><vCredICMSSN>0.30</vCredICMSSN>"
       "</ICMSSN101>",
       "0101", 0, 0, 0},
      {"<ICMSSN102><orig>2</orig><CSOSN>103</CSOSN></ICMSSN102>", "2103", 0, 0, 0},
      {"<ICMSSN201><orig>0</orig><CSOSN>201</CSOSN><modBCST>4</modBCST><vBCST>20.00</vBCST>"
       "<pICMSST>18.00</pICMSST><vICMSST>0.90</vICMSST><pCredSN>2.00</pCredSN><vCredICMSSN>0.30</vCredICMSSN>"
       "</ICMSSN201>",
       "0201", 0, 0, 0},
      {"<ICMSSN202><orig>1</orig><CSOSN>203</CSOSN><modBCST>4</modBCST><vBCST>20.00</vBCST>"
       "<pICMSST>18.00</pICMSST><vICMSST>0.90</vICMSST></ICMSSN202>",
       "1203", 0, 0, 0},
      {"<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>", "0500", 0, 0, 0},
      {"<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>15.00</vBC><pICMS>12.00</pICMS>"
       "<vICMS>1.80</vICMS></ICMSSN900>",
       "0900", 15, 1.8, 12},
      {"<ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>15.00</vBC><pICMS>18.00</pICMS>"
       "<vICMS>2.70</vICMS><modBCST>4</modBCST><vBCST>20.00</vBCST><pICMSST>18.00</pICMSST>"
       "<vICMSST>0.90</vICMSST><pBCOp>50.00</pBCOp><UFST>RJ</UFST></ICMSPart>",
       "010", 15, 2.7, 18},
  };
  const std::string grupoDaMeia = "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>";
  for (const TCaso& c : casos) {
    TfrmKelvoDanfe400 danfe400;
    danfe400.SetXML(Troca(Fixture("nfeProc400_venda.xml"), grupoDaMeia, c.grupo));
    TfrmKelvoDanfe danfe310;
    danfe310.SetXML(Troca(Fixture("nfeProc310_venda.xml"), grupoDaMeia, c.grupo));
    for (TfrmKelvoDanfeBase* danfe : {static_cast<TfrmKelvoDanfeBase*>(&danfe400),
                                      static_cast<TfrmKelvoDanfeBase*>(&danfe310)}) {
      const auto& linhas = danfe->Linhas();
      const auto meia = std::find_if(linhas.begin(), linhas.end(), [](const TLinhaDanfe& l) {
        return l.DESCRICAO && l.DESCRICAO->rfind("MEIA ESPORTIVA", 0) == 0;
      });
      ASSERT_NE(meia, linhas.end()) << c.grupo;
      EXPECT_EQ(meia->CST, c.cst) << c.grupo;
      EXPECT_EQ(meia->BC_ICMS, c.bc) << c.grupo;
      EXPECT_EQ(meia->VAL_ICMS, c.icms) << c.grupo;
      EXPECT_EQ(meia->ALI_ICMS, c.aliquota) << c.grupo;
    }
  }
}

// A sale of the Simples Nacional: every item row prints its origin and CSOSN.
TEST_F(DanfePdf, VendaDoSimplesNacionalImprimeOCsosnDeCadaItem) {
  std::string xml = Fixture("nfeProc400_venda.xml");
  xml = Troca(xml, "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>1200.00</vBC><pICMS>18.00</pICMS>"
                   "<vICMS>216.00</vICMS></ICMS00>",
              "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.50</pCredSN><vCredICMSSN>30.00</vCredICMSSN>"
              "</ICMSSN101>");
  xml = Troca(xml, "<ICMS40><orig>1</orig><CST>41</CST></ICMS40>",
              "<ICMSSN900><orig>1</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>90.00</vBC><pICMS>12.00</pICMS>"
              "<vICMS>10.80</vICMS></ICMSSN900>");
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(xml);
  const std::string texto = TextoPdfNormalizado(Pdf(danfe), 1, 1);
  EXPECT_TRUE(std::regex_search(texto, std::regex("SAP-001 SAPATO SOCIAL MASCULINO EM COURO 64035990 0101 5101 ?PAR "
                                                  "10 123,4560 1.234,56 34,56 0,00 0,00 60,00 0,00 5,00")))
      << texto;
  EXPECT_TRUE(std::regex_search(texto, std::regex("CINTO-COURO-PRETO-XL-9 CINTO DE COURO PRETO 42033000 1900 5102 UN "
                                                  "2,5 40,0000 100,00 10,00 90,00 10,80 0,00 12,00")))
      << texto;
  EXPECT_TRUE(std::regex_search(texto, std::regex("3 MEIA ESPORTIVA 61159500 0102 5102 PC 3 5,00 15,00")))
      << texto;
}

// Every value at the widest its field holds stays inside its box, clear of
// the box's lines; each total (the eleven and the seven a document may add,
// each a value of its own) inside its own box; the homologation notice
// leaves the footer's lines whole.
TEST_F(DanfePdf, ValoresMaisLargosFicamDentroDasCaixas) {
  auto proc = procNFe_v400::GetnfeProc(VendaValoresMaximos());
  auto tot = proc.NFe().InfNFe().Total().ICMSTot();
  using T = procNFe_v400::IXMLICMSTot;
  const std::vector<void (T::*)(const std::string&) const> totais = {
      &T::SetVBC,  &T::SetVICMS,       &T::SetVBCST,      &T::SetVST,        &T::SetVProd,    &T::SetVFrete,
      &T::SetVSeg, &T::SetVDesc,       &T::SetVOutro,     &T::SetVIPI,       &T::SetVNF,      &T::SetVII,
      &T::SetVICMSUFRemet, &T::SetVFCPUFDest, &T::SetVFCPST, &T::SetVICMSUFDest, &T::SetVFCP, &T::SetVTotTrib};
  for (size_t i = 0; i < totais.size(); ++i) (tot.*totais[i])("9999999999999." + std::to_string(10 + i));
  const std::string xml = nfedom::DocumentXML(proc.GetOwnerDocument());
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(xml);
  const std::string pdf = Pdf(danfe);

  const QImage pagina = PaginaImagem(pdf, 1, 96);
  // Each value between two lines the page draws across its row, the boxes
  // read off the page itself: every value whole, its thousands marked.
  const auto entreLinhas = [&](const std::string& valor, double topo, double base) {
    const std::vector<double> linhas = LinhasVerticais(pagina, topo, base);
    for (const TCaixaPalavra& p : PosicoesPalavra(pdf, 1, valor)) {
      if (p.y < topo - 0.5 || p.yFim > base + 1.5) continue;
      for (size_t i = 0; i + 1 < linhas.size(); ++i)
        if (p.x >= linhas[i] + 1 && p.xFim <= linhas[i + 1]) return std::make_pair(linhas[i], linhas[i + 1]);
    }
    return std::make_pair(-1.0, -1.0);
  };
  // The item's row: where its code is.
  const auto codigo = PosicoesPalavra(pdf, 1, "ABCDEFGHIJKLMNOPQRSTUV");
  ASSERT_EQ(codigo.size(), 1u);
  const double item = codigo[0].y - 1.5;
  // What each column of the row holds, its lines joined (a number too wide
  // for one line takes two).
  // (The lines run on through the titles above the row, the row's texts do not.)
  const std::vector<double> colunas = LinhasVerticais(pagina, item - 16, item + kAlturaItem);
  ASSERT_EQ(colunas.size(), 16u);
  std::vector<std::string> naColuna(15);
  for (const TPalavraPdf& p : PalavrasPdf(pdf, 1, 1)) {
    if (p.caixa.y < item - 2.5 || p.caixa.yFim > item + kAlturaItem + 3) continue;
    for (size_t c = 0; c < 15; ++c)
      if (p.caixa.x >= colunas[c] + 0.5 && p.caixa.xFim <= colunas[c + 1]) naColuna[c] += p.texto;
  }
  for (const char* valor : {"ABCDEFGHIJKLMNOPQRSTUV", "99999999", "0900", "6949", "UNIDAD", "1.234,5678",
                            "999.999.999.999,99", "100,00"}) {
    EXPECT_NE(std::find(naColuna.begin(), naColuna.end(), valor), naColuna.end()) << valor;
  }
  // The 15-digit values of the row (unit, total, base, ICMS and IPI) each
  // whole in a column of its own, their thousands marked.
  EXPECT_EQ(std::count(naColuna.begin(), naColuna.end(), "9.999.999.999.999,99"), 5);
  // The eighteen totals, each in a box of its own under a caption, in the
  // rows under the block's title.
  std::set<std::pair<double, double>> caixas;
  const double impostos = kRetrato.impostos.top();
  for (size_t i = 0; i < totais.size(); ++i) {
    const std::string valor = "9.999.999.999.999," + std::to_string(10 + i);
    bool achado = false;
    for (double topo = impostos + 14; topo < impostos + 14 + 3 * 23 && !achado; topo += 23) {
      const auto [esquerda, direita] = entreLinhas(valor, topo + 8, topo + 23);
      if (esquerda < 0) continue;
      achado = true;
      EXPECT_TRUE(caixas.insert({topo + esquerda, direita}).second) << valor;
    }
    EXPECT_TRUE(achado) << valor;
  }
  // The notice in the title row of the additional data, above its frame.
  const double adicionais = kRetrato.dadosAdicionais.top();
  const auto sem = PosicoesPalavra(pdf, 1, "SEM");
  ASSERT_EQ(sem.size(), 1u);
  EXPECT_NEAR(sem[0].y, adicionais, 2);
  // The lines under the ISSQN boxes, under the additional data and the
  // page's, whole from end to end.
  for (const double y : {adicionais, adicionais + 129, kRetrato.dadosAdicionais.bottom()}) {
    const int linha = static_cast<int>(y);
    EXPECT_GE(std::max(EscurosNaLinha(pagina, linha, 28, 766), EscurosNaLinha(pagina, linha + 1, 28, 766)), 736)
        << y;
  }
}

// Every text of the issuer's block, the stub, the nature of the operation
// and the addressee's name and address at its schema's maximum (60
// characters) stays inside its box: smaller type, then wrapped, then cut
// with "…" (read back with pdftotext -bbox, each word against its box, from
// the bands' origins).
TEST_F(DanfePdf, TextosNoMaximoDoSchemaFicamDentroDasSuasCaixas) {
  // Sixty characters of words that name their field (Q: no caption's).
  const auto campo = [](const std::string& prefixo) {
    std::string texto;
    for (int i = 1; texto.size() < 60; ++i) texto += (texto.empty() ? "" : " ") + prefixo + "WWWW" + std::to_string(i);
    return texto.substr(0, 60);
  };
  std::string xml = Fixture("nfeProc400_venda.xml");
  const auto troca = [&xml](const std::string& elemento, const std::string& valor, std::size_t depois = 0) {
    const std::size_t inicio = xml.find("<" + elemento + ">", depois);
    ASSERT_NE(inicio, std::string::npos) << elemento;
    const std::size_t fim = xml.find("</" + elemento + ">", inicio);
    xml.replace(inicio + elemento.size() + 2, fim - inicio - elemento.size() - 2, valor);
  };
  troca("natOp", campo("QNAT"));
  const std::size_t emitente = xml.find("<emit>");
  troca("xNome", campo("QEMI"), emitente);
  for (const auto& [elemento, prefixo] : std::vector<std::pair<std::string, std::string>>{
           {"xLgr", "QLGR"}, {"nro", "QNRO"}, {"xCpl", "QCPL"}, {"xBairro", "QBAI"}, {"xMun", "QMUN"}})
    troca(elemento, campo(prefixo), emitente);
  troca("fone", "11987654321234", emitente);
  const std::size_t destinatario = xml.find("<dest>");
  for (const auto& [elemento, prefixo] : std::vector<std::pair<std::string, std::string>>{
           {"xNome", "QDNO"}, {"xLgr", "QDLG"}, {"nro", "QDNR"}, {"xCpl", "QDCP"}, {"xBairro", "QDBA"}})
    troca(elemento, campo(prefixo), destinatario);
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(xml);
  const std::string pdf = Pdf(danfe);

  struct TCaixa {
    double esquerda, topo, direita, base;
  };
  const auto caixa = [](double x, double y, double w, double h) {
    const double topo = kRetrato.canhoto.top();
    return TCaixa{kMargemEsquerda + x, topo + y, kMargemEsquerda + x + w, topo + y + h};
  };
  const auto caixaDestinatario = [](double x, double y, double w, double h) {
    const double topo = kRetrato.destinatario.top();
    return TCaixa{kMargemEsquerda + x, topo + y, kMargemEsquerda + x + w, topo + y + h};
  };
  const TCaixa nomeDestinatario = caixaDestinatario(1, 14, 428, 23),
               enderecoDestinatario = caixaDestinatario(1, 37, 359, 23),
               bairroDestinatario = caixaDestinatario(360, 37, 181, 23);
  const TCaixa canhoto = caixa(0, 1, 632, 16), nome = caixa(112, 60, 212, 51), endereco = caixa(112, 111, 212, 55),
               natureza = caixa(0, 166, 441, 20);
  const auto dentro = [](const TCaixaPalavra& p, const TCaixa& c) {
    return p.x >= c.esquerda - 0.5 && p.xFim <= c.direita + 0.5 && p.y >= c.topo - 0.5 && p.y <= c.base - 3;
  };
  const struct {
    const char* prefixo;
    std::vector<TCaixa> caixas;
  } campos[] = {{"QNAT", {natureza}}, {"QEMI", {canhoto, nome}}, {"QLGR", {endereco}}, {"QNRO", {endereco}},
                {"QCPL", {endereco}}, {"QBAI", {endereco}},    {"QMUN", {endereco}},
                {"QDNO", {nomeDestinatario}}, {"QDLG", {enderecoDestinatario}},
                {"QDNR", {enderecoDestinatario}}, {"QDCP", {enderecoDestinatario}},
                {"QDBA", {bairroDestinatario}}};
  std::map<std::string, int> vistas;
  for (const TPalavraPdf& palavra : PalavrasPdf(pdf, 1, 1)) {
    for (const auto& c : campos) {
      if (palavra.texto.rfind(c.prefixo, 0) != 0) continue;
      ++vistas[c.prefixo];
      bool emAlguma = false;
      for (const TCaixa& cx : c.caixas) emAlguma |= dentro(palavra.caixa, cx);
      EXPECT_TRUE(emAlguma) << palavra.texto << " at " << palavra.caixa.x << "," << palavra.caixa.y << " to "
                            << palavra.caixa.xFim;
    }
  }
  // Each field is there, at least its first words, in 5 pt at least: only
  // the last fields of an address line of four 60-character texts (the
  // issuer's town, the addressee's complement and district) may be cut.
  for (const auto& c : campos) {
    const std::string prefixo = c.prefixo;
    if (prefixo == "QMUN" || prefixo == "QDCP" || prefixo == "QDBA") continue;
    EXPECT_GE(vistas[c.prefixo], 1) << c.prefixo;
  }
  // What did not fit ends in "…".
  EXPECT_NE(TextoPdf(pdf).find("…"), std::string::npos);
}

namespace {

// `tamanho` characters of words that name their field (Q: no caption's).
std::string Palavras(const std::string& prefixo, std::size_t tamanho) {
  std::string texto;
  for (int i = 1; texto.size() < tamanho; ++i) texto += (texto.empty() ? "" : " ") + prefixo + std::to_string(i);
  return texto.substr(0, tamanho);
}

// The sale (of either layout's fixture) with every text of the addressee's, invoices', totals', carrier's,
// items' and footer's boxes at its schema's maximum.
std::string VendaTextosMaximos(const std::string& fixture) {
  std::string xml = Fixture(fixture);
  const auto troca = [&xml](const std::string& elemento, const std::string& valor, std::size_t depois = 0) {
    const std::size_t inicio = xml.find("<" + elemento + ">", depois);
    if (inicio == std::string::npos) throw std::runtime_error("sem " + elemento);
    const std::size_t fim = xml.find("</" + elemento + ">", inicio);
    xml.replace(inicio + elemento.size() + 2, fim - inicio - elemento.size() - 2, valor);
  };
  const std::string treze = "9999999999999.99";
  troca("IM", "999999999999999", xml.find("<emit>"));
  const std::size_t dest = xml.find("<dest>");
  troca("xMun", Palavras("QDMU", 60), dest);
  troca("fone", "12345678901234", dest);
  xml = Troca(xml, "<indIEDest>9</indIEDest>", "<indIEDest>1</indIEDest><IE>99999999999999</IE>");
  // The first item: each field at its widest.
  const std::size_t item = xml.find("<det nItem=\"1\">");
  troca("cProd", "QCOD" + std::string(56, 'W'), item);
  troca("xProd", Palavras("QPRO", 120), item);
  troca("NCM", "99999999", item);
  troca("CFOP", "6949", item);
  troca("uCom", "QUNIDA", item);
  troca("qCom", "99999999999.9999", item);
  troca("vUnCom", "99999999999.9999999999", item);
  troca("vProd", treze, item);
  troca("vDesc", "999999999999.99", item);
  for (const char* e : {"vBC", "vICMS", "vIPI"}) troca(e, treze, item);
  troca("pICMS", "100.00", item);
  troca("pIPI", "100.00", item);
  // "#" breaks the information: pieces of the whole field's width.
  troca("infAdProd", Palavras("QINA", 179) + "#" + Palavras("QINB", 179) + "#" + Palavras("QINC", 140), item);
  const std::size_t total = xml.find("<ICMSTot>");
  for (const char* e : {"vBC", "vICMS", "vBCST", "vST", "vProd", "vFrete", "vSeg", "vDesc", "vIPI", "vOutro", "vNF"})
    troca(e, treze, total);
  xml = Troca(xml, "</ICMSTot>",
              "</ICMSTot><ISSQNtot><vServ>" + treze + "</vServ><vBC>" + treze + "</vBC><vISS>" + treze +
                  "</vISS></ISSQNtot>");
  const std::size_t transp = xml.find("<transp>");
  troca("xNome", Palavras("QTNO", 60), transp);
  troca("IE", "99999999999999", transp);
  troca("xEnder", Palavras("QTEN", 60), transp);
  troca("xMun", Palavras("QTMU", 60), transp);
  troca("qVol", "999999999999999", transp);
  troca("esp", Palavras("QESP", 60), transp);
  troca("marca", Palavras("QMAR", 60), transp);
  troca("nVol", Palavras("QNVO", 60), transp);
  troca("pesoL", "999999999999.999", transp);
  troca("pesoB", "999999999999.999", transp);
  // Twelve instalments, the most the invoice's boxes show.
  std::string cobr = "<cobr><fat><nFat>421</nFat><vOrig>" + treze + "</vOrig><vLiq>" + treze + "</vLiq></fat>";
  for (int i = 1; i <= 12; ++i)
    cobr += "<dup><nDup>" + Palavras("QDUP", 60) + "</nDup><dVenc>2027-01-13</dVenc><vDup>" + treze + "</vDup></dup>";
  const std::size_t inicioCobr = xml.find("<cobr>");
  xml.replace(inicioCobr, xml.find("</cobr>") + 7 - inicioCobr, cobr + "</cobr>");
  troca("infAdFisco", Palavras("QFIS", 2000));
  // A word wider than its box among them.
  troca("infCpl", "QCPX" + std::string(146, 'W') + " " + Palavras("QCPL", 2349) + "#" + Palavras("QCPM", 2499));
  return xml;
}

// Each word of page 1 of `pdf` inside the box it starts in (see above); the
// complementary information and the fisco's text of `xml` whole, over the
// sheets they need, inside the boxes of the additional data.
void ConfereTextosNasCaixas(const std::string& pdf, const std::string& xml) {
  const int paginas = PaginasPdf(pdf);
  ASSERT_GE(paginas, 2);
  const std::vector<TPalavraPdf> todas = PalavrasPdf(pdf);
  for (const char* elemento : {"infCpl", "infAdFisco", "nDup"}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex(std::string("<") + elemento + ">([^<]*)<")));
    EXPECT_TRUE(EmOrdem(todas, m[1])) << elemento;
  }
  for (int pagina = 2; pagina <= paginas; ++pagina) {
    const QRectF caixa = CaixaAdicionaisContinuacao(kRetrato).translated(kRetrato.continuacao.topLeft());
    for (const TPalavraPdf& palavra : PalavrasPdf(pdf, pagina, pagina)) {
      if (palavra.texto.rfind("QFIS", 0) != 0 && palavra.texto.rfind("QCP", 0) != 0) continue;
      const TCaixaPalavra& p = palavra.caixa;
      EXPECT_TRUE(p.x >= caixa.left() - 0.5 && p.xFim <= caixa.right() + 0.5 && p.y >= caixa.top() - 0.5 &&
                  p.yFim <= caixa.bottom() + 2)
          << palavra.texto << " on page " << pagina << " at " << p.x << "," << p.y;
    }
  }

  struct TCaixa {
    double esquerda, topo, direita, base;
    bool legenda;  // a caption at its top, the value below it
  };
  std::vector<TCaixa> caixas;
  const double x0 = kMargemEsquerda;
  const auto linhaDeCaixas = [&](double origem, double y, double altura, std::vector<double> xs, bool legenda) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
      caixas.push_back({x0 + xs[i], origem + y, x0 + xs[i + 1], origem + y + altura, legenda});
  };
  // The header's nature of the operation and registration numbers.
  const double cabecalho = kRetrato.cabecalho.top();
  linhaDeCaixas(cabecalho, 106, 20, {1, 441}, true);
  linhaDeCaixas(cabecalho, 127, 21, {1, 187, 468, 741}, true);
  // The addressee's block, the invoices', the totals' and the carrier's.
  const double destinatario = kRetrato.destinatario.top();
  linhaDeCaixas(destinatario, 14, 23, {1, 429, 627, 741}, true);
  linhaDeCaixas(destinatario, 37, 23, {1, 360, 541, 627, 741}, true);
  linhaDeCaixas(destinatario, 60, 23, {1, 202, 360, 415, 627, 741}, true);
  const double fatura = kRetrato.fatura.top();
  const double colunaFatura[4] = {1, 186, 371, 556};
  for (double c : colunaFatura) {
    // Number, due date and value of its three lines.
    caixas.push_back({x0 + c + 4, fatura + 13, x0 + c + 43, fatura + 43, false});
    caixas.push_back({x0 + c + 46, fatura + 13, x0 + c + 104, fatura + 43, false});
    caixas.push_back({x0 + c + 104, fatura + 13, x0 + c + 184, fatura + 43, false});
  }
  // The tax calculation's boxes, where the layout puts them for this document.
  const TDadosDanfe dados = xml.find("versao=\"3.10\"") != std::string::npos
                                ? LeDadosDanfe(procNFe_v310::GetnfeProc(xml))
                                : LeDadosDanfe(procNFe_v400::GetnfeProc(xml));
  const double impostos = kRetrato.impostos.top();
  for (const TCaixaTotal& t : CaixasTotais(dados))
    caixas.push_back({x0 + t.x, impostos + t.y, x0 + t.x + t.largura, impostos + t.y + t.altura, true});
  const double transportador = kRetrato.transportador.top();
  linhaDeCaixas(transportador, 14, 23, {1, 290, 412, 476, 570, 606, 741}, true);
  linhaDeCaixas(transportador, 37, 27, {1, 313, 513, 561, 741}, true);
  linhaDeCaixas(transportador, 64, kAlturaTransportador - 64, {1, 76, 215, 354, 493, 617, 741}, true);
  // The footer: the ISSQN's boxes, the complementary information (with the
  // tax authority's line under it) and the reserved area.
  linhaDeCaixas(kRetrato.issqn.top(), 12, 20, {0, 127, 324, 546, 742}, true);
  const double adicionais = kRetrato.dadosAdicionais.top();
  caixas.push_back({x0 + 1, adicionais + 8, x0 + 452, adicionais + 129, true});
  caixas.push_back({x0 + 452, adicionais + 8, x0 + 741, adicionais + 129, true});
  // The item rows: each column of each row; a row of information holds its
  // text from the description on to the table's edge.
  const double itens = kRetrato.itensPrimeira.top() + kAlturaTituloItens;
  // The columns as the first row's lines draw them (they share the width
  // by what the document's values need).
  const std::vector<double> linhasDaTabela =
      LinhasVerticais(PaginaImagem(pdf, 1, 96), itens - 16, itens + kAlturaItem);
  ASSERT_EQ(linhasDaTabela.size(), 16u);
  double colunas[16];
  for (int c = 0; c < 16; ++c) colunas[c] = linhasDaTabela[static_cast<size_t>(c)] - x0;

  const std::vector<TPalavraPdf> palavras = PalavrasPdf(pdf, 1, 1);
  // Its font box's last quarter is the descent: its capitals and digits
  // stand on the baseline above it.
  const auto dentro = [](const TCaixaPalavra& p, const TCaixa& c) {
    return p.x >= c.esquerda - 0.5 && p.xFim <= c.direita + 0.5 && p.y >= c.topo - 0.5 &&
           p.y + 0.75 * (p.yFim - p.y) <= c.base + 0.5;
  };
  const auto comeca = [](const TCaixaPalavra& p, const TCaixa& c) {
    return p.x + 0.5 >= c.esquerda && p.x + 0.5 < c.direita && p.y + 1 >= c.topo && p.y + 1 < c.base;
  };
  std::map<std::string, int> vistas;
  for (const TPalavraPdf& palavra : palavras) {
    const TCaixaPalavra& p = palavra.caixa;
    for (std::size_t n : {3, 4})
      if (palavra.texto.rfind("Q", 0) == 0) ++vistas[palavra.texto.substr(0, n)];
    if (p.y + 1 >= itens && p.y + 1 < itens + kRetrato.linhasPrimeira * kAlturaItem) {
      const double topo = itens + std::floor((p.y + 1 - itens) / kAlturaItem) * kAlturaItem;
      // The information's rows (its words QIN…) hold no values.
      const bool soTexto = std::any_of(palavras.begin(), palavras.end(), [&](const TPalavraPdf& outra) {
        return outra.texto.rfind("QIN", 0) == 0 && outra.caixa.y + 1 >= topo && outra.caixa.y + 1 < topo + kAlturaItem;
      });
      for (int c = 0; c < (soTexto ? 2 : 15); ++c) {
        const TCaixa caixa{x0 + colunas[c], topo, x0 + colunas[c == 1 && soTexto ? 15 : c + 1], topo + kAlturaItem, false};
        if (!comeca(p, caixa)) continue;
        EXPECT_TRUE(dentro(p, caixa)) << palavra.texto << " in column " << c << " [" << caixa.esquerda << "," << caixa.direita << "] at " << p.x << "," << p.y << " to "
                                      << p.xFim << "," << p.yFim;
      }
      continue;
    }
    for (const TCaixa& caixa : caixas) {
      if (!comeca(p, caixa)) continue;
      EXPECT_TRUE(dentro(p, caixa)) << palavra.texto << " at " << p.x << "," << p.y << " to " << p.xFim << ","
                                    << p.yFim << " in " << caixa.esquerda << "," << caixa.topo;
      // A value starts below its caption's baseline.
      if (caixa.legenda && p.y > caixa.topo + 3) {
        EXPECT_GE(p.y, caixa.topo + 7.9) << palavra.texto << " over its caption at " << p.x << "," << p.y;
      }
      break;
    }
  }
  for (const char* prefixo : {"QDMU", "QCOD", "QPRO", "QUN", "QINA", "QINB", "QINC", "QTNO", "QTEN", "QTMU",
                              "QESP", "QMAR", "QNVO", "QCPX", "QCPL"})
    EXPECT_GE(vistas[prefixo], 1) << prefixo;
}

}  // namespace

// Every text of the addressee's, invoices', totals' and carrier's boxes, of
// the item rows and of the footer, at its schema's maximum, stays inside its
// box and clear of the box's caption (read back with pdftotext -bbox, each
// word against the box it starts in), in both layouts.
TEST_F(DanfePdf, TextosDeTodasAsCaixasNoMaximoDoSchemaFicamDentroDelas) {
  TfrmKelvoDanfe400 danfe400;
  danfe400.SetXML(VendaTextosMaximos("nfeProc400_venda.xml"));
  TfrmKelvoDanfe danfe310;
  danfe310.SetXML(VendaTextosMaximos("nfeProc310_venda.xml"));
  for (const auto& [danfe, nome] : {std::pair<TfrmKelvoDanfeBase*, std::string>{&danfe400, "danfe400.pdf"},
                                    std::pair<TfrmKelvoDanfeBase*, std::string>{&danfe310, "danfe310.pdf"}}) {
    SCOPED_TRACE(nome);
    ConfereTextosNasCaixas(Pdf(*danfe, nome), nome == "danfe400.pdf" ? VendaTextosMaximos("nfeProc400_venda.xml")
                                                                     : VendaTextosMaximos("nfeProc310_venda.xml"));
  }
}

// The blocks of every kind of sheet, in both orientations, with the tax
// calculation's two rows and with three: none overlaps another, and
// together they cover the page inside its margins, no gap left; the boxes
// of the tax rows and the columns of the item table cover their rows.
TEST(DanfeBlocos, CobremAFolhaSemSobreporNemDeixarVao) {
  const auto area = [](const QRectF& r) { return r.width() * r.height(); };
  for (const auto orientacao : {TOrientacaoDanfe::Retrato, TOrientacaoDanfe::Paisagem}) {
    for (const double impostos : {kAlturaImpostos, kAlturaImpostos + 23}) {
      const TBlocosDanfe blocos = BlocosDanfe(orientacao, impostos);
      const bool paisagem = orientacao == TOrientacaoDanfe::Paisagem;
      EXPECT_EQ(blocos.pagina, paisagem ? QSizeF(relatorio::kAlturaA4, relatorio::kLarguraA4) : QSizeF(relatorio::kLarguraA4, relatorio::kAlturaA4));
      const QRectF util(kMargemEsquerda, kMargemTopo, blocos.pagina.width() - kMargemEsquerda - kMargemDireita,
                        blocos.pagina.height() - 2 * kMargemTopo);
      for (const auto folha : {TBlocosDanfe::TFolha::Primeira, TBlocosDanfe::TFolha::DeItens,
                               TBlocosDanfe::TFolha::Continuacao}) {
        SCOPED_TRACE(std::to_string(paisagem) + " " + std::to_string(impostos) + " " +
                     std::to_string(static_cast<int>(folha)));
        const std::vector<QRectF> lista = blocos.Blocos(folha);
        double total = 0;
        for (size_t i = 0; i < lista.size(); ++i) {
          EXPECT_TRUE(util.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(lista[i])) << i;
          EXPECT_GT(area(lista[i]), 0) << i;
          total += area(lista[i]);
          for (size_t j = i + 1; j < lista.size(); ++j) EXPECT_LT(area(lista[i].intersected(lista[j])), 1e-6) << i << " " << j;
        }
        EXPECT_NEAR(total, area(util), 1e-3);
      }
      // The stub at the top, or down the left side; the table's rows fit its block.
      EXPECT_EQ(blocos.canhoto.height() > blocos.canhoto.width(), paisagem);
      EXPECT_LE(kAlturaTituloItens + blocos.linhasPrimeira * kAlturaItem, blocos.itensPrimeira.height());
      EXPECT_GT(kAlturaTituloItens + (blocos.linhasPrimeira + 1) * kAlturaItem, blocos.itensPrimeira.height());
      EXPECT_GT(kAlturaTituloItens + (blocos.linhasDemais + 1) * kAlturaItem, blocos.itensDemais.height());
    }
  }
  EXPECT_EQ(BlocosDanfe(TOrientacaoDanfe::Retrato).linhasPrimeira, 32);
  EXPECT_EQ(BlocosDanfe(TOrientacaoDanfe::Retrato).linhasDemais, 58);

  // The tax boxes of each row side by side from the frame's left line to its right.
  TDadosDanfe d;
  for (std::string* extras : {&d.vII, &d.vICMSUFRemet, &d.vFCPUFDest, &d.vFCPST, &d.vICMSUFDest, &d.vFCP, &d.vTotTrib,
                              static_cast<std::string*>(nullptr)}) {
    const std::vector<TCaixaTotal> caixas = CaixasTotais(d);
    std::map<double, std::vector<TCaixaTotal>> linhas;
    for (const TCaixaTotal& c : caixas) linhas[c.y].push_back(c);
    EXPECT_NEAR(AlturaImpostos(d), 14 + 23.0 * static_cast<double>(linhas.size()), 1e-9);
    for (const auto& [y, linha] : linhas) {
      double x = 1;
      for (const TCaixaTotal& c : linha) {
        EXPECT_NEAR(c.x, x, 1e-9) << c.legenda;
        x = c.x + c.largura;
      }
      EXPECT_NEAR(x, kLarguraBanda - 1, 1e-9) << y;
    }
    if (extras) *extras = "1.00";
  }
  // The item columns side by side across the table, however wide the values.
  TLinhaDanfe larga;
  larga.CODIGO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12";
  larga.UNIDADE = "UNIDAD";
  larga.QUANTIDADE = 99999999999.9999;
  larga.UNITARIO_NFE = "9999999999.9999999999";
  for (auto* v : {&larga.VAL_TOTAL, &larga.VAL_DESC, &larga.BC_ICMS, &larga.VAL_ICMS, &larga.VAL_IPI})
    *v = 9999999999999.99;
  for (const std::vector<TLinhaDanfe>& linhas : {std::vector<TLinhaDanfe>{}, std::vector<TLinhaDanfe>{larga}})
    for (const double escala : {1.0, BlocosDanfe(TOrientacaoDanfe::Paisagem).escala}) {
      const TColunasItens colunas = ColunasItens(linhas, escala);
      double x = 1;
      for (const TColunaItem& c : colunas) {
        EXPECT_NEAR(c.x, x, 1e-9);
        EXPECT_GT(c.largura, 0);
        x = c.x + c.largura;
      }
      EXPECT_NEAR(x, kLarguraBanda - 1, 1e-9);
    }
}

// Page 1 of the sale in portrait and in landscape (tpImp 2) looks as its
// reference picture in tests/fixtures/danfe (rendered at 96 dpi without
// anti-aliasing): a glyph edge on a pixel's border may fall either way, no
// more. DANFE_REGRAVA_IMAGENS=1 writes the pictures anew after a change of
// the layout, to be looked at and committed (scripts/docs-screenshots
// copies them into the manual).
TEST_F(DanfePdf, PaginasComoAsImagensDeReferencia) {
  for (const auto& [tpImp, nome] : {std::pair<std::string, std::string>{"1", "danfe-retrato.png"},
                                    std::pair<std::string, std::string>{"2", "danfe-paisagem.png"}}) {
    SCOPED_TRACE(nome);
    TfrmKelvoDanfe400 danfe;
    danfe.SetXML(Troca(Fixture("nfeProc400_venda.xml"), "<tpImp>1</tpImp>", "<tpImp>" + tpImp + "</tpImp>"));
    danfe.SetLogotipo(LogoBmp());
    const QImage pagina = PaginaImagem(Pdf(danfe, nome + ".pdf"), 1, 96);
    const QString referencia = QString::fromStdString(tezmo::test::PastaFontes() + "/tests/fixtures/danfe/" + nome);
    if (std::getenv("DANFE_REGRAVA_IMAGENS")) {
      ASSERT_TRUE(pagina.save(referencia));
    }
    const QImage esperada(referencia);
    ASSERT_EQ(pagina.size(), esperada.size());
    EXPECT_EQ(pagina.width() > pagina.height(), tpImp == "2");
    int diferentes = 0;
    for (int y = 0; y < pagina.height(); ++y)
      for (int x = 0; x < pagina.width(); ++x) diferentes += Escuro(pagina.pixel(x, y)) != Escuro(esperada.pixel(x, y));
    EXPECT_LT(diferentes, pagina.width() * pagina.height() / 2000);
  }
}
