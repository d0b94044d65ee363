// The operator's monitor.
//   TezmoNFeMonitorDFe [--screenshot SCREEN FILE.png] [--help] [--version]
// With --screenshot it opens that screen on the database of its connection
// file, saves the first paint and exits (screens: menu, conexao,
// movimentacao, xml, emitidas). Without a screen and without a connection
// file it says how to write one and ends with status 3.

#include <QFont>
#include <QStyleFactory>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uConexaoSemTela.h"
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

  if (argc > 1 && std::strcmp(argv[1], "--screenshot") == 0) {
    if (argc != 4) {
      std::cerr << "uso: TezmoNFeMonitorDFe --screenshot TELA ARQUIVO.png (telas: " << kTelasCaptura << ")\n";
      return 2;
    }
    return CapturaTela(argv[2], argv[3], prompter, lancador, programa);
  }

  // Without a screen the connection dialog would wait for ever.
  if (const auto semTela = ConexaoSemTela(PastaPrograma() + kArquivoConexao)) {
    std::cerr << *semTela;
    return kStatusSemTela;
  }

  TfrmRimuMenu janela(prompter, lancador, programa);
  prompter.SetPai(&janela);
  janela.showMaximized();
  if (!janela.FormShow()) {
    janela.close();
    return 0;
  }
  return QApplication::exec();
}
