// The operator's monitor.
//   TezmoNFeMonitorDFe [--screenshot SCREEN FILE.png] [--help] [--version]
// With --screenshot it opens that screen on the database of its connection
// file, saves the first paint and exits (screens: menu, conexao,
// movimentacao, xml, emitidas). Without a screen and without a connection
// file it says how to write one and ends with status 3.

#include <QFont>
#include <QStyleFactory>
#include <filesystem>
#include <iostream>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCapturaJanela.h"
#include "desktop/uConexaoSemTela.h"
#include "desktop/uJanelaPrincipal.h"
#include "desktop/uPrompter.h"
#include "desktop/uProcessLauncher.h"
#include "desktop/uTraducaoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/texto/uOpcoesPrograma.h"
#include "foundation/texto/uPastaPrograma.h"
#include "monitor/uCapturaTela.h"
#include "monitor/uRimuMenu.h"

int main(int argc, char* argv[]) {
  const TAjudaPrograma ajuda{"TezmoNFeMonitorDFe", kVersaoSistema, "monitor do servidor de NF-e e dos documentos destinados",
                             {{"--screenshot", "TELA ARQUIVO.png",
                               std::string("grava a tela num PNG e termina (telas: ") + kTelasCaptura + ")"}},
                             ""};
  if (const auto status = TrataOpcoesPadrao(ArgumentosDoPrograma(argc, argv), ajuda, std::cout)) return *status;
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  AplicacaoDesktop aplicacao(argc, argv);
  if (const auto status = RecusaOpcoesDesconhecidas(ArgumentosSemOpcoesQt(), ajuda, std::cerr)) return *status;
  CarregaTraducaoQt(aplicacao);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // A narrow sans-serif (Arial's metrics, from fonts-liberation), so the
  // movement grid's columns fit a 1280-pixel screen.
  QApplication::setFont(QFont("Liberation Sans", 9));
  QApplication::setApplicationName(QStringLiteral("TezmoNFeMonitorDFe"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("Vorquel Tezmo NFe - Monitor DFe"));

  std::error_code erro;
  const std::string programa = std::filesystem::read_symlink("/proc/self/exe", erro).string();
  PrompterQt prompter;
  ProcessLauncherQt lancador;

  if (const auto status = TrataOpcaoCaptura(argc, argv, "TezmoNFeMonitorDFe", kTelasCaptura, std::cerr,
                                            [&](const std::string& tela, const std::string& png) {
                                              return CapturaTela(tela, png, prompter, lancador, programa);
                                            }))
    return *status;

  // Without a screen the connection dialog would wait for ever.
  if (const auto semTela = ConexaoSemTela(PastaConfiguracao() + kArquivoConexao)) {
    std::cerr << *semTela;
    return kStatusSemTela;
  }

  TfrmRimuMenu janela(prompter, lancador, programa);
  return ExecutaJanelaPrincipal(janela, prompter);
}
