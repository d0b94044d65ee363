// The configuration program.
//   TezmoNFeConfig [--screenshot SCREEN FILE.png] [--help] [--version]
//   TezmoNFeConfig --conexao [OPTIONS]
// With --screenshot it opens that screen on the database of its connection
// file, saves the first paint and exits (screens: parametros, empresas,
// webservices, estados). --conexao with options writes the connection file
// without a window (config/uConexaoLinhaComando.h), before any Qt start-up,
// so it runs where there is no display; alone it opens the connection
// dialog over the file. Without a screen and without a connection file the
// program says how to write one and ends with status 3.

#include <QStyleFactory>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "config/uCapturaTelaConfig.h"
#include "config/uConexaoLinhaComando.h"
#include "config/uSovekMenu.h"
#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCapturaJanela.h"
#include "desktop/uClock.h"
#include "desktop/uConexaoSemTela.h"
#include "desktop/uJanelaPrincipal.h"
#include "desktop/uPrompter.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "desktop/uTraducaoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/texto/uOpcoesPrograma.h"
#include "foundation/texto/uPastaPrograma.h"

int main(int argc, char* argv[]) {
  const TAjudaPrograma ajuda{"TezmoNFeConfig", kVersaoSistema, "configuração do servidor de NF-e: parâmetros, empresas, certificados e webservices",
                             {{"--screenshot", "TELA ARQUIVO.png",
                               std::string("grava a tela num PNG e termina (telas: ") + kTelasCapturaConfig + ")"},
                              {"--conexao", "[OPÇÕES]",
                               "grava o arquivo de conexão sem janela (as opções: --conexao --help); sozinho, abre o "
                               "diálogo de conexão"}},
                             ""};
  // --conexao answers its own --help.
  const bool conexao = argc > 1 && std::strcmp(argv[1], "--conexao") == 0;
  if (!conexao)
    if (const auto status = TrataOpcoesPadrao(ArgumentosDoPrograma(argc, argv), ajuda, std::cout)) return *status;
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  const std::string arquivoConexao = PastaConfiguracao() + kArquivoConexao;
  if (conexao && argc > 2)
    return GravaConexaoPorOpcoes(std::vector<std::string>(argv + 2, argv + argc), arquivoConexao, std::cout,
                                 std::cerr);
  AplicacaoDesktop aplicacao(argc, argv);
  if (const auto status = RecusaOpcoesDesconhecidas(ArgumentosSemOpcoesQt(), ajuda, std::cerr)) return *status;
  CarregaTraducaoQt(aplicacao);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName(QStringLiteral("TezmoNFeConfig"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("Vorquel NFe Tezmo - Configuração"));
  PrompterQt prompter;
  ClockSistema relogio;

  if (const auto status = TrataOpcaoCaptura(argc, argv, "TezmoNFeConfig", kTelasCapturaConfig, std::cerr,
                                            [&](const std::string& tela, const std::string& png) {
                                              return CapturaTelaConfig(tela, png, prompter, relogio);
                                            }))
    return *status;

  if (conexao) {
    if (ProgramaSemTela()) {
      std::cerr << UsoConexao();
      return kStatusSemTela;
    }
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivoConexao);
    return dialogo.exec() == QDialog::Accepted ? 0 : 1;
  }
  if (const auto semTela = ConexaoSemTela(arquivoConexao)) {
    std::cerr << *semTela;
    return kStatusSemTela;
  }

  TfrmSovekMenu janela(prompter, relogio);
  return ExecutaJanelaPrincipal(janela, prompter);
}
