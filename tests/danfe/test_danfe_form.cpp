// The forms' properties: binding the XML, the key, pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPrintPreviewWidget>
#include <algorithm>
#include <filesystem>
#include <QPrinter>

#include "DanfeTeste.h"
#include "TestSupport.h"
#include "danfe/RelKelvoDanfe.h"
#include "danfe/RelKelvoDanfe400.h"
#include "docmodel/nfedom.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uDataHora.h"

using namespace danfe_teste;

namespace {
// Drives the DANFE forms through their setters, then checks the result in two ways: by reading the
// form's own key and rows back, and by saving a PDF and inspecting its text, barcodes, pictures or
// pixels. Each test builds its own forms and writes into temporary folders, so no state passes
// between tests. Order matters inside a test: the XML is bound first, and a key, logo or watermark
// set afterwards shows in what is drawn. The key below is the one the sale fixtures carry.
const std::string kChave = "35261211222333000181550010000004211000004212";
}

TEST(DanfeForm, NfeProcComTextoEmVoltaEAcentosEmUtf8) {
  std::string xml = Fixture("nfeProc400_venda.xml");
  xml = "lixo antes " + xml.substr(xml.find("<nfeProc")) + " e depois";
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(xml);
  EXPECT_EQ(danfe.XML(), xml);
  EXPECT_EQ(danfe.ChaveNfe(), kChave);
  // Rows hold the description padded to the column, hence the cut. The count is in bytes: these 32
  // letters are plain ASCII, while the next row's 27 characters take 30 bytes, since Í, É and Ú
  // use two each.
  EXPECT_EQ(danfe.Linhas()[0].DESCRICAO->substr(0, 32), "SAPATO SOCIAL MASCULINO EM COURO");
  // Stored text is UTF-8: the accented letters come through whole.
  EXPECT_EQ(danfe.Linhas()[1].DESCRICAO->substr(0, 30), "LEGÍTIMO COR CAFÉ NÚMERO 42");
}

TEST(DanfeForm, XmlVazioOuSemNotaDeixaODocumentoVazio) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML("");
  EXPECT_EQ(danfe.ChaveNfe(), "");
  // A document without items still fills its first sheet with blank rows, 32 in portrait, so the
  // table is drawn at full height.
  EXPECT_EQ(danfe.Linhas().size(), static_cast<size_t>(BlocosDanfe(TOrientacaoDanfe::Retrato).linhasPrimeira));
  tezmo::test::PastaTemporaria pasta;
  danfe.SaveToFile(pasta / "vazio.pdf");
  EXPECT_NE(TextoPdfNormalizado(pasta / "vazio.pdf").find("DADOS DA NF-E"), std::string::npos);

  TfrmKelvoDanfe outro;
  // Well-formed XML with no note in it is accepted and leaves the key empty; only broken XML
  // throws, as the next test shows.
  outro.SetXML("<qualquer>coisa</qualquer>");
  EXPECT_EQ(outro.ChaveNfe(), "");
}

TEST(DanfeForm, XmlMalFormadoNaoMudaNada) {
  TfrmKelvoDanfe danfe;
  danfe.SetXML(Fixture("nfeProc310_venda.xml"));
  // infNFe is still open when NFe closes, so parsing fails. The form must not replace its state
  // before parsing succeeds: the key and rows of the first document have to survive.
  EXPECT_THROW(danfe.SetXML("<nfeProc><NFe><infNFe Id=\"NFe1\"></NFe></nfeProc>"), nfedom::Error);
  EXPECT_EQ(danfe.ChaveNfe(), kChave);
  EXPECT_EQ(danfe.Linhas()[0].CODIGO, "SAP-001");
}

TEST(DanfeForm, PdfNumaPastaQueNaoExisteFalhaComOCaminho) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  try {
    danfe.SaveToFile("/pasta/que/nao/existe/danfe.pdf");
    // Reached only when nothing was thrown. A plain EXPECT_THROW would not give access to the
    // message, which must name the path.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/pasta/que/nao/existe/danfe.pdf"), std::string::npos) << e.what();
  }
}

// Work/ may be writable by others: a symlink planted as Danfe_<n>.pdf or
// its temporary name is never written through.
TEST(DanfeForm, UmLinkPlantadoNaPastaNuncaEGravadoAtraves) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  tezmo::test::PastaTemporaria pasta;
  tezmo::test::AlvoDeLink alvo;
  for (const std::string nome : {"Danfe_1.pdf", "Danfe_1.pdf.tmp"}) {
    alvo.Planta(pasta / nome);
    // The target is the same in both passes; in the second one the link sits on the temporary name
    // that the save goes through.
    EXPECT_THROW(danfe.SaveToFile(pasta / "Danfe_1.pdf"), std::runtime_error) << nome;
    EXPECT_TRUE(alvo.Intacto()) << nome;
    // Removes the link itself, not the file it points to, so the next pass and the final save
    // start from a free name.
    std::filesystem::remove(pasta / nome);
  }
  danfe.SaveToFile(pasta / "Danfe_1.pdf");
  EXPECT_EQ(tezmo::test::LeArquivo(pasta / "Danfe_1.pdf").rfind("%PDF", 0), 0u);
}

TEST(DanfeForm, AChaveDefinidaPorUltimoVale) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  // Must come after SetXML, which takes the key from the document. Both the printed groups and the
  // barcode have to follow the later value.
  danfe.SetChaveNfe("35000000000000000000550000000000001000000019");
  tezmo::test::PastaTemporaria pasta;
  danfe.SaveToFile(pasta / "chave.pdf");
  EXPECT_NE(TextoPdfNormalizado(pasta / "chave.pdf").find("3500.0000.0000.0000.0000.5500.0000.0000.0010.0000.0019"),
            std::string::npos);
  EXPECT_EQ(CodigosDeBarras(pasta / "chave.pdf", 1),
            std::vector<std::string>{"35000000000000000000550000000000001000000019"});
}

TEST(DanfeForm, FiguraIlegivelFalhaSoNaMarcaDagua) {
  TfrmKelvoDanfe400 danfe;
  EXPECT_NO_THROW(danfe.SetLogotipo("GIF89a nada disso"));
  // A watermark is decoded when it is set, so bad bytes throw here, whereas a logo is merely
  // stored. The escape ends at P, which is no hex digit, leaving four bytes that begin like a PNG
  // but hold no picture.
  EXPECT_THROW(danfe.SetMarcaDagua("\x89PNG"), std::runtime_error);
  EXPECT_NO_THROW(danfe.SetLogotipo(""));
  EXPECT_NO_THROW(danfe.SetLogotipo(LogoBmp()));
  EXPECT_EQ(danfe.Logotipo(), LogoBmp());
  EXPECT_FALSE(danfe.ImpMarcaAguaCancel());
  EXPECT_FALSE(danfe.ImprimeDesconto());
}

// The companies screen takes any picture Qt reads: the DANFE draws a PNG as
// it draws a bitmap, and bytes no format reads are logged and left out.
TEST(DanfeForm, LogotipoEmPngSaiNoPdfEIlegivelSoNoLog) {
  tezmo::test::PastaProgramaTemporaria pasta;
  QImage png;
  const std::string bmp = LogoBmp();
  ASSERT_TRUE(png.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size())));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file extension to infer the format from, so it is named.
  ASSERT_TRUE(png.save(&buffer, "PNG"));
  // The length is passed because PNG data contains zero bytes, at which a plain C string would
  // end.
  const std::string logos[] = {std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                               "GIF89a nada disso"};
  int imagens[2] = {};
  for (int i = 0; i < 2; ++i) {
    TfrmKelvoDanfe400 danfe;
    danfe.SetXML(Fixture("nfeProc400_venda.xml"));
    danfe.SetLogotipo(logos[i]);
    const std::string pdf = pasta / ("logo" + std::to_string(i) + ".pdf");
    danfe.SaveToFile(pdf);
    std::string lista;
    ASSERT_EQ(tezmo::test::Executa("pdfimages -list '" + pdf + "'", &lista), 0) << lista;
    // The tool prints one line per picture under its headers: three line ends mean one picture.
    imagens[i] = static_cast<int>(std::count(lista.begin(), lista.end(), '\n')) - 2;  // two header lines
  }
  // Comparing the two files cancels out whatever other pictures the page holds.
  EXPECT_GT(imagens[0], imagens[1]) << "the PNG logo is one more picture on the page";
  const std::string log = AnsiToUtf8(tezmo::test::LeArquivo(NomeArquivoLog(Date())));
  EXPECT_NE(log.find("Logotipo da empresa em formato não reconhecido: DANFE sem logotipo"), std::string::npos)
      << log;
}

TEST(DanfeForm, MarcaDaguaPropriaNoSeuTamanho) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  danfe.SetMarcaDagua(LogoBmp());
  danfe.SetImpMarcaAguaCancel(true);
  tezmo::test::PastaTemporaria pasta;
  danfe.SaveToFile(pasta / "marca.pdf");
  const QImage pagina = PaginaImagem(pasta / "marca.pdf", 1, 96);
  // The 107 x 84 bitmap centred on the page, not stretched.
  const auto azul = [&pagina](int x, int y) {
    // White fails on its red and black on its blue, so paper, text and lines do not count as the
    // bitmap.
    const QColor c = pagina.pixelColor(x, y);
    return c.blue() > 140 && c.red() < 40;
  };
  // At 96 dpi the A4 page is 794 x 1123 pixels, its centre near (397, 561). The bitmap then spans
  // about x 343 to 450 and y 519 to 603: x 367 falls inside, x 337 outside, where a stretched
  // picture would still be blue.
  EXPECT_TRUE(azul(397 - 30, 561 + 38));  // inside the bitmap, between the NCM and CST of a row
  EXPECT_FALSE(azul(397 - 60, 561 + 38));  // just left of it
}

TEST(DanfeForm, AVisualizacaoDesenhaAsMesmasPaginas) {
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(VendaComItens(100));
  QPrinter impressora(QPrinter::HighResolution);
  QPrintPreviewWidget previa(&impressora);
  // Starts non-empty so that the test fails if the preview never asks for a drawing; DesenhaPrevia
  // returns an empty text on success.
  std::string erro = "não desenhou";
  QObject::connect(&previa, &QPrintPreviewWidget::paintRequested,
                   [&](QPrinter* p) { erro = danfe.DesenhaPrevia(p); });
  previa.resize(600, 850);
  previa.fitInView();
  // Emits paintRequested, which runs the lambda above; the page count is meaningful only after it.
  previa.updatePreview();
  EXPECT_EQ(erro, "");
  EXPECT_EQ(previa.pageCount(), danfe.NumeroPaginas());
  EXPECT_EQ(previa.pageCount(), 3);
  // The first page as the preview shows it carries the page's black lines.
  const QImage imagem = previa.grab().toImage();
  int escuros = 0;
  for (int y = 0; y < imagem.height(); y += 2) {
    // Samples every second pixel both ways, a quarter of the image, so 500 hits stand for roughly
    // 2000 dark pixels.
    for (int x = 0; x < imagem.width(); x += 2) escuros += qGray(imagem.pixel(x, y)) < 100;
  }
  EXPECT_GT(escuros, 500);
}
