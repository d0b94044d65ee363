#include "monitor/uCapturaTela.h"

#include <QLabel>
#include <iostream>

#include "desktop/uCapturaJanela.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "monitor/uRimuEmitidas.h"
#include "monitor/uRimuMenu.h"
#include "monitor/uRimuMovientacao.h"
#include "monitor/uVisualizaXml.h"

namespace {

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
    return SalvaPrimeiraPintura(dialogo, png, QSize());
  }
  if (tela != "menu" && tela != "movimentacao" && tela != "xml" && tela != "emitidas") {
    std::cerr << "tela desconhecida: " << tela << " (telas: " << kTelasCaptura << ")\n";
    return 2;
  }
  TfrmRimuMenu janela(prompter, lancador, programa);
  janela.Versao().setText(QString::fromUtf8(kTextoVersao));
  if (!janela.AbreConexao()) return 1;
  if (tela == "menu") return SalvaPrimeiraPintura(janela, png);
  if (tela == "movimentacao") {
    janela.MostraTela(TfrmRimuMenu::btnMovimentacao);
    janela.frmRimuMovientacao()->tmrMovimento().stop();
    janela.frmRimuMovientacao()->AtualizaRegistros();
    return SalvaPrimeiraPintura(janela, png);
  }
  if (tela == "emitidas") {
    janela.MostraTela(TfrmRimuMenu::btnAutorizacao);
    static_cast<TfrmRimuEmitidas*>(janela.Tela(TfrmRimuMenu::btnAutorizacao))->btnConsultaNFeClick();
    return SalvaPrimeiraPintura(janela, png);
  }
  TVisualizadorXml visualizador;
  visualizador.setWindowTitle(QString::fromUtf8("XML"));
  visualizador.SetXml(PrimeiroXmlEnviado());
  return SalvaPrimeiraPintura(visualizador, png);
}
