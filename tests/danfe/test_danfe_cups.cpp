// Printing through a real CUPS queue (cups-pdf) started by the test.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <filesystem>

#include "CupsTeste.h"
#include "DanfeTeste.h"
#include "danfe/RelKelvoDanfe400.h"

using namespace danfe_teste;
using namespace tezmo::test;

namespace {
const std::string kChave = "35261211222333000181550010000004211000004212";
}

TEST(DanfeCups, ImprimeNumaFilaDeVerdade) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoPDF")) << cups.Motivo();
  const QPrinterInfo fila = QPrinterInfo::printerInfo("TezmoPDF");
  ASSERT_FALSE(fila.isNull());
  EXPECT_EQ(fila.state(), QPrinter::Idle);

  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  QPrinter impressora(QPrinter::HighResolution);
  impressora.setPrinterName("TezmoPDF");
  const std::string titulo = "tezmo_danfe_" + std::to_string(getpid());
  impressora.setDocName(QString::fromStdString(titulo));
  danfe.Print(impressora);

  const std::string impresso = cups.EsperaPdf(titulo);
  ASSERT_FALSE(impresso.empty()) << "no output from cups-pdf";
  EXPECT_EQ(PaginasPdf(impresso), 1);
  // The printed page is the DANFE: its barcode reads back to the key.
  EXPECT_EQ(CodigosDeBarras(impresso, 1), std::vector<std::string>{kChave});
  std::filesystem::remove(impresso);
}

TEST(DanfeCups, FilaParadaNaoEstaOciosa) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoParada")) << cups.Motivo();
  cups.Pausa("TezmoParada");
  const QPrinterInfo fila = QPrinterInfo::printerInfo("TezmoParada");
  ASSERT_FALSE(fila.isNull());
  EXPECT_NE(fila.state(), QPrinter::Idle);
}

// By the queue's name the job is the document's own PDF: each
// copy is a job titled by the key with the document's pages. (cups-pdf
// passes it through PostScript, which keeps the drawing, not the text.)
TEST(DanfeCups, ImprimePeloNomeDaFilaOProprioPdf) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoNome")) << cups.Motivo();
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(VendaComItens(40));
  for (int copia = 0; copia < 2; ++copia) {
    danfe.Print("TezmoNome");
    const std::string impresso = cups.EsperaPdf("DANFE_" + kChave);
    ASSERT_FALSE(impresso.empty()) << "no output from cups-pdf";
    EXPECT_EQ(PaginasPdf(impresso), 2);
    const std::vector<std::string> codigos = CodigosDeBarras(impresso, 1);
    EXPECT_NE(std::find(codigos.begin(), codigos.end(), kChave), codigos.end());
    std::filesystem::remove(impresso);
  }
}

// No queue named: the job goes to the system's default queue.
TEST(DanfeCups, SemNomeImprimeNaFilaPadrao) {
  TCupsTeste& cups = CupsDoProcesso();
  if (!cups.Disponivel()) GTEST_SKIP() << cups.Motivo();
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(Fixture("nfeProc400_venda.xml"));
  ASSERT_TRUE(cups.AdicionaFila("TezmoPadrao")) << cups.Motivo();
  ASSERT_TRUE(cups.DefinePadrao("TezmoPadrao"));
  danfe.Print("");
  const std::string impresso = cups.EsperaPdf("DANFE_" + kChave);
  ASSERT_FALSE(impresso.empty()) << "no output from cups-pdf";
  EXPECT_EQ(CodigosDeBarras(impresso, 1), std::vector<std::string>{kChave});
  std::filesystem::remove(impresso);
}
