// The server window's event log on the offscreen platform: lines go in
// gathered, never while the window is hidden or minimised, and the log
// keeps the newest 5,000.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <string>

#include "server/app/uPexoPrincipalJanela.h"

namespace {

QPlainTextEdit& Log(TfrmPexoPrincipal& janela) { return *janela.findChild<QPlainTextEdit*>(); }

void Grava(TfrmPexoPrincipal& janela, int de, int ate) {
  for (int i = de; i < ate; ++i) janela.GravaEvento("evento " + std::to_string(i), false);
}

// The events in the log, by their numbers: the first, the last, how many.
struct TConteudo {
  std::string Primeira, Ultima;
  int Linhas;
};

TConteudo Conteudo(TfrmPexoPrincipal& janela) {
  QTextDocument& documento = *Log(janela).document();
  if (documento.isEmpty()) return {"", "", 0};
  const auto evento = [](const QTextBlock& bloco) {
    const std::string texto = bloco.text().toStdString();
    return texto.substr(texto.find("evento "));
  };
  return {evento(documento.firstBlock()), evento(documento.lastBlock()), documento.blockCount()};
}

}  // namespace

TEST(LogEventosJanela, LinesGoInTogetherAfterAMoment) {
  TfrmPexoPrincipal janela;
  janela.show();
  int mudancas = 0;
  QObject::connect(Log(janela).document(), &QTextDocument::contentsChange, [&] { ++mudancas; });
  Grava(janela, 0, 100);
  EXPECT_EQ(mudancas, 0);  // nothing drawn line by line
  QTRY_COMPARE(Conteudo(janela).Linhas, 100);
  EXPECT_EQ(mudancas, 1);
  EXPECT_EQ(Conteudo(janela).Primeira, "evento 0");
  EXPECT_EQ(Conteudo(janela).Ultima, "evento 99");
}

TEST(LogEventosJanela, KeepsTheNewestFiveThousandLines) {
  TfrmPexoPrincipal janela;
  janela.show();
  Grava(janela, 0, 3000);
  QTRY_COMPARE(Conteudo(janela).Linhas, 3000);
  Grava(janela, 3000, 7000);
  QTRY_COMPARE(Conteudo(janela).Ultima, std::string("evento 6999"));
  EXPECT_EQ(Conteudo(janela).Linhas, 5000);
  EXPECT_EQ(Conteudo(janela).Primeira, "evento 2000");
}

TEST(LogEventosJanela, NothingGoesInWhileTheWindowIsOffTheScreen) {
  struct TCaso {
    const char* Nome;
    void (*Esconde)(TfrmPexoPrincipal&);
    void (*Mostra)(TfrmPexoPrincipal&);
  };
  const TCaso casos[] = {
      {"hidden", [](TfrmPexoPrincipal& j) { j.hide(); }, [](TfrmPexoPrincipal& j) { j.show(); }},
      {"minimised", [](TfrmPexoPrincipal& j) { j.showMinimized(); }, [](TfrmPexoPrincipal& j) { j.showNormal(); }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TfrmPexoPrincipal janela;
    janela.show();
    Grava(janela, 0, 10);
    QTRY_COMPARE(Conteudo(janela).Linhas, 10);
    caso.Esconde(janela);
    // More than the log keeps: only the newest wait.
    Grava(janela, 10, 6010);
    QTest::qWait(300);
    EXPECT_EQ(Conteudo(janela).Ultima, "evento 9");
    caso.Mostra(janela);
    QTRY_COMPARE(Conteudo(janela).Ultima, std::string("evento 6009"));
    EXPECT_EQ(Conteudo(janela).Linhas, 5000);
    EXPECT_EQ(Conteudo(janela).Primeira, "evento 1010");
  }
}
