/*
 * Makes the input documents of the DANFE tests and reads the resulting PDFs back without the code
 * under test. Documents start from a fixture, are changed as text or through the NF-e object
 * model, and are returned as XML. PDFs are given by path to command-line tools whose output is
 * parsed into text, words, images or barcodes, while the font sizes come from the PDF's own
 * content streams. Words and text runs share one unit, 1/96 inch, so a word's box can be matched
 * to the run that drew it.
 */
#include "DanfeTeste.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <cmath>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "docmodel/nfedom.h"
#include "docmodel/v400/procNFe_v400.h"

using namespace tezmo::test;

namespace danfe_teste {

std::string Fixture(const std::string& nome) { return LeArquivo(PastaFontes() + "/tests/fixtures/danfe/" + nome); }

// Only the first match changes. When `de` is missing the test is marked as failed but goes on,
// with the text returned unchanged.
std::string Troca(std::string texto, const std::string& de, const std::string& para) {
  const size_t p = texto.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) texto.replace(p, de.size(), para);
  return texto;
}

std::string VendaComItens(int n) {
  auto proc = procNFe_v400::GetnfeProc(Fixture("nfeProc400_venda.xml"));
  auto det = proc.NFe().InfNFe().Det();
  for (int i = 0; i < n; ++i) {
    auto item = det.Add();
    // The count is read after Add(), so it includes the new item: after a single existing item,
    // the first one added is number 2.
    item.SetNItem(std::to_string(det.GetCount()));
    auto prod = item.Prod();
    prod.SetCProd("P" + std::to_string(1000 + i));
    prod.SetXProd("PRODUTO DE TESTE NÚMERO " + std::to_string(i + 1));
    prod.SetNCM("64035990");
    prod.SetCFOP("5101");
    prod.SetUCom("UN");
    prod.SetQCom("1");
    prod.SetVUnCom("1.00");
    prod.SetVProd("1.00");
    auto icms = item.Imposto().ICMS().ICMS00();
    icms.SetOrig("0");
    icms.SetCST("00");
    icms.SetVBC("1.00");
    icms.SetPICMS("18.00");
    icms.SetVICMS("0.18");
  }
  return nfedom::DocumentXML(proc.GetOwnerDocument());
}

std::string VendaValoresMaximos() {
  // The tax group changes its element, not just its values, so it is swapped in the text before
  // parsing. The searched piece must match the fixture character for character, line breaks and
  // spaces included.
  const std::string xml =
      Troca(Fixture("nfeProc400_venda.xml"),
            "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>1200.00</vBC><pICMS>18.00</pICMS>"
            "<vICMS>216.00</vICMS></ICMS00>",
            "<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>9999999999999.99</vBC>"
            "<pICMS>100.00</pICMS><vICMS>9999999999999.99</vICMS></ICMSSN900>");
  auto proc = procNFe_v400::GetnfeProc(xml);
  // `inf` and the objects taken from it work on the document that `proc` owns, which is why
  // writing out that document at the end includes every change.
  auto inf = proc.NFe().InfNFe();
  inf.Ide().SetTpAmb("2");
  auto prod = inf.Det().Get_Item(0).Prod();
  prod.SetCProd("ABCDEFGHIJKLMNOPQRSTUV");
  prod.SetNCM("99999999");
  prod.SetCFOP("6949");
  prod.SetUCom("UNIDAD");
  prod.SetQCom("1234.5678");
  prod.SetVUnCom("9999999999999.99");
  prod.SetVProd("9999999999999.99");
  prod.SetVDesc("999999999999.99");
  auto ipi = inf.Det().Get_Item(0).Imposto().IPI().IPITrib();
  ipi.SetPIPI("100.00");
  ipi.SetVIPI("9999999999999.99");
  auto tot = inf.Total().ICMSTot();
  // Pointers to the setters let one loop write the same amount into all eleven totals. They are
  // not meant to add up with the item; only their width matters.
  for (auto set : {&procNFe_v400::IXMLICMSTot::SetVBC, &procNFe_v400::IXMLICMSTot::SetVICMS,
                   &procNFe_v400::IXMLICMSTot::SetVBCST, &procNFe_v400::IXMLICMSTot::SetVST,
                   &procNFe_v400::IXMLICMSTot::SetVProd, &procNFe_v400::IXMLICMSTot::SetVFrete,
                   &procNFe_v400::IXMLICMSTot::SetVSeg, &procNFe_v400::IXMLICMSTot::SetVDesc,
                   &procNFe_v400::IXMLICMSTot::SetVOutro, &procNFe_v400::IXMLICMSTot::SetVIPI,
                   &procNFe_v400::IXMLICMSTot::SetVNF}) {
    (tot.*set)("9999999999999.99");
  }
  return nfedom::DocumentXML(proc.GetOwnerDocument());
}

std::string LogoBmp() {
  QImage logo(107, 84, QImage::Format_RGB32);
  logo.fill(QColor(20, 60, 160));
  QPainter p(&logo);
  // The rectangle leaves a margin of 20 pixels on every side: 20 + 67 + 20 = 107 across and 20 +
  // 44 + 20 = 84 down.
  p.fillRect(20, 20, 67, 44, QColor(250, 200, 0));
  // The painter has to finish before the image is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  logo.save(&buffer, "BMP");
  // The size is passed because a BMP contains zero bytes, which would end a C string early.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {
// Without -l the poppler tools read to the last page: (2, 0) gives " -f 2" and (3, 3) gives " -f 3
// -l 3".
std::string Intervalo(int primeira, int ultima) {
  return " -f " + std::to_string(primeira) + (ultima > 0 ? " -l " + std::to_string(ultima) : std::string());
}
}  // namespace

std::string TextoPdf(const std::string& pdf, int primeira, int ultima, bool layout) {
  std::string saida;
  const int rc = Executa("pdftotext -enc UTF-8" + std::string(layout ? " -layout" : "") + Intervalo(primeira, ultima) +
                             " '" + pdf + "' -",
                         &saida);
  EXPECT_EQ(rc, 0) << saida;
  return saida;
}

std::string TextoPdfNormalizado(const std::string& pdf, int primeira, int ultima) {
  // Only blanks and tabs are joined; line breaks stay, so the text can still be checked line by
  // line.
  return std::regex_replace(TextoPdf(pdf, primeira, ultima, true), std::regex("[ \t]+"), " ");
}

int PaginasPdf(const std::string& pdf) {
  std::string saida;
  Executa("pdfinfo '" + pdf + "'", &saida);
  std::smatch m;
  // -1 when pdfinfo printed no page count, as when it could not read the file.
  return std::regex_search(saida, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

std::vector<TPalavraPdf> PalavrasPdf(const std::string& pdf, int primeira, int ultima) {
  std::string saida;
  Executa("pdftotext -bbox" + Intervalo(primeira, ultima) + " '" + pdf + "' - 2>/dev/null", &saida);
  // The word is taken as written in the XHTML output, so an ampersand arrives as its entity.
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  std::vector<TPalavraPdf> palavras;
  for (std::sregex_iterator it(saida.begin(), saida.end(), word), fim; it != fim; ++it) {
    // pdftotext gives points, 1/72 inch. A design unit is 1/96 inch, or 0.75 point, so 75 points
    // become 100 units.
    palavras.push_back({(*it)[5],
                        {std::stod((*it)[1]) / 0.75, std::stod((*it)[2]) / 0.75, std::stod((*it)[3]) / 0.75,
                         std::stod((*it)[4]) / 0.75}});
  }
  return palavras;
}

std::vector<TCaixaPalavra> PosicoesPalavra(const std::string& pdf, int pagina, const std::string& palavra) {
  std::vector<TCaixaPalavra> caixas;
  for (const TPalavraPdf& p : PalavrasPdf(pdf, pagina, pagina)) {
    if (p.texto == palavra) caixas.push_back(p.caixa);
  }
  return caixas;
}

// Compares the top left corner of each occurrence, with exactly 2 units still accepted. A miss
// records the failure here, so callers need not test the result.
bool PalavraEm(const std::string& pdf, int pagina, const std::string& palavra, double x, double y) {
  for (const TCaixaPalavra& c : PosicoesPalavra(pdf, pagina, palavra)) {
    if (std::abs(c.x - x) <= 2 && std::abs(c.y - y) <= 2) return true;
  }
  ADD_FAILURE() << palavra << " not at " << x << "," << y;
  return false;
}

QImage PaginaImagem(const std::string& pdf, int pagina, int dpi) {
  PastaTemporaria pasta;
  // -singlefile leaves the page number out of the name, so the file is exactly `base` plus ".png".
  const std::string base = pasta / "pagina";
  std::string saida;
  const int rc = Executa("pdftoppm -png -singlefile -aa no -aaVector no -r " + std::to_string(dpi) + Intervalo(pagina, pagina) + " '" +
                             pdf + "' '" + base + "'",
                         &saida);
  EXPECT_EQ(rc, 0) << saida;
  return QImage(QString::fromStdString(base + ".png"));
}

std::vector<TCorridaPdf> CorridasPdf(const std::string& pdf, int pagina) {
  const std::string bytes = LeArquivo(pdf);
  // The pages' content streams, in page order: each starts by turning the y axis down.
  std::vector<std::string> conteudos;
  for (size_t p = bytes.find("stream\n"); p != std::string::npos; p = bytes.find("stream\n", p + 1)) {
    // "endstream" followed by a line break matches the search too; the three letters before it
    // tell it apart.
    if (p >= 3 && bytes.compare(p - 3, 3, "end") == 0) continue;
    const size_t inicio = p + 7, fim = bytes.find("endstream", inicio);
    QByteArray comprimido = QByteArray::fromStdString(bytes.substr(inicio, fim - inicio));
    // qUncompress wants the expected size first; it grows past a low guess.
    const quint32 esperado = static_cast<quint32>(comprimido.size()) * 8;
    // Prepending from the lowest byte up leaves the size in the big-endian order qUncompress
    // reads: 100 compressed bytes give 800, stored as 00 00 03 20.
    comprimido.prepend(static_cast<char>(esperado & 0xff)).prepend(static_cast<char>((esperado >> 8) & 0xff));
    comprimido.prepend(static_cast<char>((esperado >> 16) & 0xff)).prepend(static_cast<char>(esperado >> 24));
    const QByteArray dados = qUncompress(comprimido);
    // Fonts, images and data that do not inflate lack this opening and drop out, so the index in
    // `conteudos` follows the pages.
    if (dados.startsWith("1 0 0 -1 0 ")) conteudos.push_back(dados.toStdString());
  }
  std::vector<TCorridaPdf> corridas;
  if (pagina < 1 || pagina > static_cast<int>(conteudos.size())) return corridas;
  const std::string& c = conteudos[static_cast<size_t>(pagina - 1)];
  // Group 1 is a saved or restored state, 2 a font size, 3 and 4 a text position. The quarter turn
  // has no group, so it is what reaches the last branch below. The lookahead leaves the separator
  // unread for the next operator.
  const std::regex operador("(?:^|[\\n ])(q|Q)(?=[\\n ])|0 -1 1 0 [-0-9.]+ [-0-9.]+ cm|([0-9.]+) Tf|1 0 0 -1 ([-0-9.]+) ([-0-9.]+) Tm");
  // One flag per graphics state: q copies the current one, a turn sets it, and Q returns to the
  // one before. In "q, turn, text, Q, text" only the first text counts as turned. The bottom entry
  // is never removed, so back() is valid.
  std::vector<bool> pilha{false};
  double tamanho = 0;
  for (std::sregex_iterator it(c.begin(), c.end(), operador), fim; it != fim; ++it) {
    const std::smatch& m = *it;
    if (m[1] == "q") {
      pilha.push_back(pilha.back());
    } else if (m[1] == "Q") {
      if (pilha.size() > 1) pilha.pop_back();
    } else if (m[2].matched) {
      tamanho = std::stod(m[2]);
    } else if (m[3].matched) {
      corridas.push_back({tamanho, std::stod(m[3]) / 0.75, std::stod(m[4]) / 0.75, pilha.back()});
    } else {
      pilha.back() = true;
    }
  }
  return corridas;
}

// Among the upright runs whose baseline lies within the word's height, takes the one starting
// furthest right without passing the word's start by more than half a unit. With runs at 10 and
// 60, a word at 80 belongs to the one at 60.
double TamanhoDaPalavra(const std::vector<TCorridaPdf>& corridas, const TCaixaPalavra& palavra) {
  const TCorridaPdf* achada = nullptr;
  for (const TCorridaPdf& c : corridas) {
    if (c.girado || c.y < palavra.y || c.y > palavra.yFim || c.x > palavra.x + 0.5) continue;
    if (!achada || c.x > achada->x) achada = &c;
  }
  return achada ? achada->tamanho : 0;
}

std::vector<std::string> CodigosDeBarras(const std::string& pdf, int pagina) {
  PastaTemporaria pasta;
  const std::string base = pasta / "codigos";
  Executa("pdftoppm -png -singlefile -r 300" + Intervalo(pagina, pagina) + " '" + pdf + "' '" + base + "'");
  std::string saida;
  // The DANFE's barcodes are Code 128: the other decoders only add noise
  // (zbar's own warnings among the codes).
  Executa("zbarimg --nodbus --raw -q -Sdisable -Scode128.enable '" + base + ".png' 2>/dev/null", &saida);
  std::vector<std::string> codigos;
  // With --raw zbarimg prints one code per line, without its type. A page that could not be
  // rendered gives no lines, hence an empty list.
  std::istringstream linhas(saida);
  for (std::string linha; std::getline(linhas, linha);) {
    if (!linha.empty()) codigos.push_back(linha);
  }
  return codigos;
}

}  // namespace danfe_teste
