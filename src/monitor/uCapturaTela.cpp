/*
 * Puts one screen into a state worth showing, by calling the same handlers its buttons use, and
 * passes the window to SalvaPrimeiraPintura, whose result becomes the exit status. The screens
 * that show data first need AbreConexao on a main window, which also gives the XML view its
 * database. Status 1 means that the connection did not open, and 2 that the screen name is
 * unknown.
 */
#include "monitor/uCapturaTela.h"

#include <QLabel>
#include <QTableView>
#include <filesystem>
#include <iostream>

#include "desktop/uCapturaJanela.h"
#include "desktop/uSeletorPasta.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/texto/uPastaPrograma.h"
#include "monitor/uConsultaAndamento.h"
#include "monitor/uRimuAndamento.h"
#include "monitor/uRimuEmitidas.h"
#include "monitor/uRimuEntrada.h"
#include "monitor/uRimuMenu.h"
#include "monitor/uRimuMovientacao.h"
#include "monitor/uTezmoConverteXML.h"
#include "monitor/uVisualizaXml.h"

namespace {

// The received documents screen after a query, and the folder conversion
// screen after a run.
int CapturaTelaEntrada(const std::string& tela, const std::string& png, Prompter& prompter,
                       ProcessLauncher& lancador, const std::string& programa) {
  TfrmRimuMenu janela(prompter, lancador, programa);
  janela.Versao().setText(QString::fromUtf8(kTextoVersao));
  if (!janela.AbreConexao()) return 1;
  if (tela == "entrada") {
    janela.MostraTela(TfrmRimuMenu::btnDestinados);
    // The cast is unchecked: the class must be the one the menu shows for this button.
    static_cast<TfrmRimuEntrada*>(janela.Tela(TfrmRimuMenu::btnDestinados))->BitBtn1Click();
  } else {
    janela.MostraTela(TfrmRimuMenu::btnConverte);
    // This `tela` hides the parameter of the same name for the rest of the block.
    auto& tela = *static_cast<TfrmTezmoConverteXML*>(janela.Tela(TfrmRimuMenu::btnConverte));
    const std::string pasta = PastaPrograma() + "xml-recebidos";
    tela.edtPastaEntrada().SetPasta(pasta);
    // Without the folder nothing is converted, and the screen is saved with only the path filled
    // in.
    if (std::filesystem::is_directory(pasta)) tela.btnSalvaNFeClick();
  }
  // The smallest screen the operators use.
  return SalvaPrimeiraPintura(janela, png, QSize(1366, 768));
}

// Folds the elements two levels under the document's elements (of an NF-e:
// ide, emit, dest, each det, ...).
void DobraNetos(TVisualizadorXml& visualizador) {
  const QAbstractItemModel& modelo = *visualizador.model();
  // In a document whose root is NFe, i walks NFe, j walks infNFe and k walks ide, emit and the
  // others; only the rows of k are folded.
  for (int i = 0; i < modelo.rowCount(); ++i) {
    const QModelIndex elemento = modelo.index(i, 0);
    for (int j = 0; j < modelo.rowCount(elemento); ++j) {
      const QModelIndex filho = modelo.index(j, 0, elemento);
      for (int k = 0; k < modelo.rowCount(filho); ++k) visualizador.collapse(modelo.index(k, 0, filho));
    }
  }
}

}  // namespace

int CapturaTela(const std::string& tela, const std::string& png, Prompter& prompter,
                ProcessLauncher& lancador, const std::string& programa) {
  // Handled before the database is opened, so the connection dialog can be captured without a
  // working connection.
  if (tela == "conexao") {
    TfrmTezmoNFeConfigConexao dialogo(prompter);
    return SalvaPrimeiraPintura(dialogo, png, QSize());
  }
  if (tela == "entrada" || tela == "converte") return CapturaTelaEntrada(tela, png, prompter, lancador, programa);
  // Names are checked before any window or connection is made. A new screen needs its name here
  // and in kTelasCaptura, as well as its own branch below.
  if (tela != "menu" && tela != "movimentacao" && tela != "xml" && tela != "xml-dobrado" && tela != "andamento" &&
      tela != "emitidas") {
    std::cerr << "tela desconhecida: " << tela << " (telas: " << kTelasCaptura << ")\n";
    return 2;
  }
  TfrmRimuMenu janela(prompter, lancador, programa);
  janela.Versao().setText(QString::fromUtf8(kTextoVersao));
  if (!janela.AbreConexao()) return 1;
  if (tela == "menu") return SalvaPrimeiraPintura(janela, png);
  if (tela == "movimentacao") {
    janela.MostraTela(TfrmRimuMenu::btnMovimentacao);
    // The timer is stopped so that no further refresh changes the grid between this one and the
    // paint.
    janela.frmRimuMovientacao()->tmrMovimento().stop();
    janela.frmRimuMovientacao()->AtualizaRegistros();
    return SalvaPrimeiraPintura(janela, png);
  }
  if (tela == "andamento") {
    janela.MostraTela(TfrmRimuMenu::btnErros);
    auto* erros = static_cast<TfrmRimuAndamento*>(janela.Tela(TfrmRimuMenu::btnErros));
    erros->Consultar();
    // The row can only be selected once Consultar has filled the grid.
    erros->grdCadastro().selectRow(0);
    return SalvaPrimeiraPintura(janela, png);
  }
  if (tela == "emitidas") {
    janela.MostraTela(TfrmRimuMenu::btnAutorizacao);
    static_cast<TfrmRimuEmitidas*>(janela.Tela(TfrmRimuMenu::btnAutorizacao))->btnConsultaNFeClick();
    return SalvaPrimeiraPintura(janela, png);
  }
  // Only the XML screens get this far. The viewer is a window of its own, and the main window,
  // never shown, stays alive behind it.
  TVisualizadorXml visualizador;
  visualizador.setWindowTitle(QString::fromUtf8("XML"));
  visualizador.SetXml(PrimeiroXmlEnviado(ConfiguracaoNFe->BancoSrv().Conexao()));
  if (tela == "xml-dobrado") DobraNetos(visualizador);
  return SalvaPrimeiraPintura(visualizador, png);
}
