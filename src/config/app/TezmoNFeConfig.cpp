// The configuration program.
//   TezmoNFeConfig [--screenshot SCREEN FILE.png]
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
#include "desktop/uTraducaoQt.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uHeapProcesso.h"

int main(int argc, char* argv[]) {
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  AplicacaoDesktop aplicacao(argc, argv);
  CarregaTraducaoQt(aplicacao);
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
