/*
 * Maps a screen name to a menu button, connects and loads the parameters through the menu form
 * itself, then shows the screen and returns the status of saving it.
 */
#include "config/uCapturaTelaConfig.h"

#include <iostream>
#include <map>

#include "config/uSovekMenu.h"
#include "desktop/uCapturaJanela.h"

int CapturaTelaConfig(const std::string& tela, const std::string& png, Prompter& prompter, Clock& relogio) {
  static const std::map<std::string, TfrmSovekMenu::TBotao> telas = {
      {"parametros", TfrmSovekMenu::btnParametros},
      {"empresas", TfrmSovekMenu::btnEmpresa},
      {"webservices", TfrmSovekMenu::btnWebServices},
      {"estados", TfrmSovekMenu::btnEstados}};
  const auto achada = telas.find(tela);
  if (achada == telas.end()) {
    std::cerr << "tela desconhecida: " << tela << " (telas: " << kTelasCapturaConfig << ")\n";
    return 2;
  }
  TfrmSovekMenu janela(prompter, relogio);
  // The || stops at the first failure, so the parameters are not read without a connection.
  if (!janela.AbreConexao() || !janela.LeParametros()) return 1;
  janela.MostraTela(achada->second);
  return SalvaPrimeiraPintura(janela, png);
}
