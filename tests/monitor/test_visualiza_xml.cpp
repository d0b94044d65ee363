// The monitor's XML view driven as the operator drives it: shown on the
// offscreen platform, its fold marks clicked, its rows read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <regex>
#include <set>

#include "NfeComItens.h"
#include "TestSupport.h"
#include "monitor/uVisualizaXml.h"

using namespace tezmo::test;

namespace {

// The rows the view shows, top to bottom, as text.
std::vector<std::string> Linhas(const TVisualizadorXml& vista) {
  std::vector<std::string> linhas;
  for (QModelIndex i = vista.model()->index(0, 0); i.isValid(); i = vista.indexBelow(i))
    linhas.push_back(i.data().toString().toStdString());
  return linhas;
}

// The first row whose text is `texto`, under the expanded rows.
QModelIndex Linha(const TVisualizadorXml& vista, const std::string& texto) {
  for (QModelIndex i = vista.model()->index(0, 0); i.isValid(); i = vista.indexBelow(i))
    if (i.data().toString().toStdString() == texto) return i;
  return {};
}

void ClicaNaMarca(TVisualizadorXml& vista, const QModelIndex& indice) {
  const QRect area = vista.visualRect(indice);
  QTest::mouseClick(vista.viewport(), Qt::LeftButton, {},
                    QPoint(area.left() - vista.indentation() / 2, area.center().y()));
}

class VisualizaXml : public ::testing::Test {
 protected:
  void SetUp() override {
    vista.resize(900, 600);
    vista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));
  }
  TVisualizadorXml vista;
};

TEST_F(VisualizaXml, AClickOnAnElementsMarkHidesAndShowsItsChildren) {
  vista.SetXml(
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
      "<ide><cUF>35</cUF><nNF>1234</nNF></ide><emit><xNome>Ana</xNome></emit></infNFe></NFe>");
  const std::vector<std::string> inteiro = {
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">",
      "<infNFe versao=\"4.00\" Id=\"NFe1\">",
      "<ide>",
      "<cUF>35</cUF>",
      "<nNF>1234</nNF>",
      "</ide>",
      "<emit>",
      "<xNome>Ana</xNome>",
      "</emit>",
      "</infNFe>",
      "</NFe>"};
  EXPECT_EQ(Linhas(vista), inteiro);

  const QModelIndex ide = Linha(vista, "<ide>");
  ASSERT_TRUE(ide.isValid());
  ClicaNaMarca(vista, ide);
  EXPECT_FALSE(vista.isExpanded(ide));
  EXPECT_EQ(Linhas(vista), (std::vector<std::string>{inteiro[0], inteiro[1], "<ide>", "<emit>", "<xNome>Ana</xNome>",
                                                     "</emit>", "</infNFe>", "</NFe>"}));
  EXPECT_TRUE(vista.visualRect(vista.model()->index(0, 0, ide)).isEmpty());

  // Folding the root hides everything under it; unfolded, the root shows
  // its elements as they were left.
  ClicaNaMarca(vista, Linha(vista, "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"));
  EXPECT_EQ(Linhas(vista).size(), 1u);
  ClicaNaMarca(vista, vista.model()->index(0, 0));
  ClicaNaMarca(vista, ide);
  EXPECT_TRUE(vista.isExpanded(ide));
  EXPECT_EQ(Linhas(vista), inteiro);

  // A row without children has no mark: a click beside it changes nothing.
  ClicaNaMarca(vista, Linha(vista, "<cUF>35</cUF>"));
  EXPECT_EQ(Linhas(vista), inteiro);
}

// Every element of a 990-item NF-e is a row, unfolded, down to the last
// closing tag.
TEST_F(VisualizaXml, TheWholeDocumentIsShown) {
  const std::string xml = NfeProcComItens(990);
  vista.SetXml(xml);
  const std::vector<std::string> linhas = Linhas(vista);
  const auto abertas = [&](const std::regex& padrao) {
    return std::count_if(linhas.begin(), linhas.end(), [&](const std::string& l) { return std::regex_search(l, padrao); });
  };
  EXPECT_EQ(abertas(std::regex("^<det nItem=")), 990);
  EXPECT_EQ(linhas.back(), "</nfeProc>");
  // One row per element of the text (its opening tags: every "<" before a
  // name, the declaration apart).
  const std::regex abertura("<[A-Za-z]");
  const std::ptrdiff_t elementos =
      std::distance(std::sregex_iterator(xml.begin(), xml.end(), abertura), std::sregex_iterator());
  EXPECT_EQ(abertas(std::regex("^<[A-Za-z]")), elementos);
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "<det nItem=\"990\">"), linhas.end());
  // The widest row fits in the view's width: the horizontal scroll reaches it.
  EXPECT_GT(vista.header()->sectionSize(0), vista.fontMetrics().horizontalAdvance(
                                                QString::fromStdString(*std::max_element(
                                                    linhas.begin(), linhas.end(),
                                                    [](const std::string& a, const std::string& b) { return a.size() < b.size(); }))));
}

// What a document holds is shown as its characters: no value acts as
// markup, no file is read, and a DOCTYPE is refused before anything of it
// is read.
TEST_F(VisualizaXml, ValuesAreShownAsTextAndNothingOutsideIsRead) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "segredo.txt", "SEGREDO-DO-SERVIDOR");
  const std::string segredo = "file://" + pasta.Caminho() + "/segredo.txt";
  struct Caso {
    std::string nome, xml;
    std::vector<std::string> linhas;
  };
  const Caso casos[] = {
      {"markup in a text and in an attribute",
       "<xNome obs=\"&quot;a&quot; &lt;i&gt;\">&lt;b&gt;Peças&lt;/b&gt; &amp; Cia</xNome>",
       {"<xNome obs=\"\"a\" <i>\"><b>Peças</b> & Cia</xNome>"}},
      {"a line break in a text", "<infCpl>linha 1\r\nlinha 2\tfim</infCpl>", {"<infCpl>linha 1 linha 2 fim</infCpl>"}},
      {"comments, instructions, empty elements and mixed text",
       "<a><!-- nota --><?proc dados?><vazio/>texto<b/></a>",
       {"<a>", "<!-- nota -->", "<?proc dados?>", "<vazio/>", "texto", "<b/>", "</a>"}},
      {"prefixes and their declarations",
       "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:DigestValue>x=</ds:DigestValue>"
       "</ds:Signature>",
       {"<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">", "<ds:DigestValue>x=</ds:DigestValue>",
        "</ds:Signature>"}},
      {"an inclusion is not followed",
       "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + segredo + "\" parse=\"text\"/></a>",
       {"<a xmlns:xi=\"http://www.w3.org/2001/XInclude\">",
        "<xi:include href=\"" + segredo + "\" parse=\"text\"/>", "</a>"}},
      {"a DOCTYPE",
       "<!DOCTYPE a [<!ENTITY s SYSTEM \"" + segredo + "\">]><a>&s;</a>",
       {"XML inválido: XML com declaração DOCTYPE não é aceito"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    vista.SetXml(caso.xml);
    EXPECT_EQ(Linhas(vista), caso.linhas);
  }
  vista.SetXml("<NFe><aberto></NFe>");
  const std::vector<std::string> malFormado = Linhas(vista);
  ASSERT_EQ(malFormado.size(), 1u);
  EXPECT_EQ(malFormado[0].rfind("XML inválido: ", 0), 0u) << malFormado[0];
  EXPECT_GT(malFormado[0].size(), std::string("XML inválido: ").size());
}

// Names in dark red, markup and attribute values in blue, text in black,
// comments in grey, as painted.
TEST_F(VisualizaXml, ThePiecesOfARowArePaintedInTheirColours) {
  const auto cores = [this](const std::string& xml) {
    vista.SetXml(xml);
    const QImage imagem = vista.viewport()->grab().toImage();
    std::set<QRgb> vistas;
    for (int y = 0; y < imagem.height(); ++y)
      for (int x = 0; x < imagem.width(); ++x) vistas.insert(imagem.pixel(x, y) & 0xffffff);
    return vistas;
  };
  const std::set<QRgb> elemento = cores("<xNome a=\"b\">Ana</xNome>");
  EXPECT_TRUE(elemento.count(0x990000));
  EXPECT_TRUE(elemento.count(0x0000ff));
  EXPECT_TRUE(elemento.count(0x000000));
  EXPECT_FALSE(elemento.count(0x888888));
  const std::set<QRgb> comentario = cores("<!-- nota --><a/>");
  EXPECT_TRUE(comentario.count(0x888888));
}

TEST_F(VisualizaXml, CtrlCCopiesTheSelectedRowsIndented) {
  vista.SetXml("<NFe><ide><cUF>35</cUF></ide><emit/></NFe>");
  const QModelIndex ide = Linha(vista, "<ide>");
  vista.selectionModel()->select(ide, QItemSelectionModel::Select);
  vista.selectionModel()->select(vista.model()->index(0, 0, ide), QItemSelectionModel::Select);
  vista.selectionModel()->select(vista.model()->index(1, 0, ide), QItemSelectionModel::Select);
  QTest::keyClick(&vista, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "  <ide>\n    <cUF>35</cUF>\n  </ide>\n");
}

}  // namespace
