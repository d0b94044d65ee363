// The configuration program.
//   TezmoNFeConfig [--screenshot SCREEN FILE.png] [--help] [--version]
// With --screenshot it opens that screen on the database of its connection
// file, saves the first paint and exits (screens: parametros, empresas,
// webservices, estados).

#include <QStyleFactory>
#include <cstring>
#include <iostream>

#include "config/uCapturaTelaConfig.h"
#include "config/uSovekMenu.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uClock.h"
#include "desktop/uPrompter.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/texto/uOpcoesPrograma.h"

int main(int argc, char* argv[]) {
  const TAjudaPrograma ajuda{"TezmoNFeConfig", kVersaoSistema, "configuração do servidor de NF-e: parâmetros, empresas, certificados e webservices",
                             {{"--screenshot", "TELA ARQUIVO.png",
                               std::string("grava a tela num PNG e termina (telas: ") + kTelasCapturaConfig + ")"}},
                             ""};
  if (const auto status = TrataOpcoesPadrao(ArgumentosDoPrograma(argc, argv), ajuda, std::cout)) return *status;
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  AplicacaoDesktop aplicacao(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName(QStringLiteral("TezmoNFeConfig"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("Vorquel NFe Tezmo - Configuração"));
  PrompterQt prompter;
  ClockSistema relogio;

  if (argc > 1 && std::strcmp(argv[1], "--screenshot") == 0) {
    if (argc != 4) {
      std::cerr << "uso: TezmoNFeConfig --screenshot TELA ARQUIVO.png (telas: " << kTelasCapturaConfig << ")\n";
      return 2;
    }
    return CapturaTelaConfig(argv[2], argv[3], prompter, relogio);
  }

  TfrmSovekMenu janela(prompter, relogio);
  prompter.SetPai(&janela);
  janela.showMaximized();
  if (!janela.FormShow()) {
    janela.close();
    return 0;
  }
  return QApplication::exec();
}
