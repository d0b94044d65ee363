#include "monitor/uCapturaTela.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <iostream>

#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "monitor/uRimuMenu.h"
#include "monitor/uRimuMovientacao.h"
#include "monitor/uVisualizaXml.h"

namespace {

// Shows `janela`, saves its first paint to `png` and leaves the event loop.
int Salva(QWidget& janela, const std::string& png) {
  janela.resize(1280, 800);
  janela.show();
  bool salvou = false;
  QTimer::singleShot(0, &janela, [&] {
    salvou = janela.window()->grab().save(QString::fromStdString(png), "PNG");
    QApplication::quit();
  });
  QApplication::exec();
  if (!salvou) std::cerr << "não foi possível gravar " << png << "\n";
  return salvou ? 0 : 1;
}

std::string PrimeiroXmlEnviado() {
  TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
  consulta.SQL().Add("select XML_ENVIADO from QZEV_REQANDAMENTO");
  consulta.SQL().Add(" where XML_ENVIADO is not null order by SEQUENCIA");
  consulta.Open();
  return consulta.Eof() ? std::string() : consulta.FieldByName("XML_ENVIADO").AsString();
}

}  // namespace

int CapturaTela(const std::string& tela, const std::string& png, Prompter& prompter,
                ProcessLauncher& lancador, const std::string& programa) {
  if (tela == "conexao") {
    TfrmTezmoNFeConfigConexao dialogo(prompter);
    dialogo.show();
    bool salvou = false;
    QTimer::singleShot(0, &dialogo, [&] {
      salvou = dialogo.grab().save(QString::fromStdString(png), "PNG");
      QApplication::quit();
    });
    QApplication::exec();
    return salvou ? 0 : 1;
  }
  if (tela != "menu" && tela != "movimentacao" && tela != "xml") {
    std::cerr << "tela desconhecida: " << tela << " (telas: " << kTelasCaptura << ")\n";
    return 2;
  }
  TfrmRimuMenu janela(prompter, lancador, programa);
  janela.Versao().setText(QString::fromUtf8(kTextoVersao));
  if (!janela.AbreConexao()) return 1;
  if (tela == "menu") return Salva(janela, png);
  if (tela == "movimentacao") {
    janela.MostraTela(TfrmRimuMenu::btnMovimentacao);
    janela.frmRimuMovientacao()->tmrMovimento().stop();
    janela.frmRimuMovientacao()->AtualizaRegistros();
    return Salva(janela, png);
  }
  TVisualizadorXml visualizador;
  visualizador.setWindowTitle(QString::fromUtf8("XML"));
  visualizador.SetXml(PrimeiroXmlEnviado());
  return Salva(visualizador, png);
}
