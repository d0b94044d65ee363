/*
 * Takes a desktop program from no connection file to an open BancoSrv in three steps, each
 * returning false when start-up cannot go on. LeArquivoConexao needs the file TemArquivoConexao
 * looks for, and AbreBancoConfiguracao works on the ConfiguracaoNFe that LeArquivoConexao filled,
 * so they run in that order.
 */
#include "desktop/uAbreBancoConfiguracao.h"

#include <QApplication>
#include <exception>
#include <filesystem>
#include <string>

#include "desktop/uPrompter.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/texto/uPastaPrograma.h"

namespace {

const std::string kFalhaAbertura = "Erro ao abrir conexão com banco de configuração: ";

}  // namespace

bool TemArquivoConexao(Prompter& prompter, QWidget& janela) {
  if (std::filesystem::exists(PastaConfiguracao() + kArquivoConexao)) return true;
  // Accepted alone counts as configured; the file is not looked for again after the dialog.
  TfrmTezmoNFeConfigConexao dialogo(prompter, &janela);
  if (dialogo.exec() == QDialog::Accepted) return true;
  prompter.Informa("Configuração de conexão não foi realizada.");
  return false;
}

bool LeArquivoConexao(Prompter& prompter) {
  try {
    ConfiguracaoNFe->LeConexao();
  } catch (const std::exception& erro) {
    prompter.Avisa(kFalhaAbertura + erro.what());
    return false;
  }
  return true;
}

bool AbreBancoConfiguracao(Prompter& prompter) {
  TBanco& banco = ConfiguracaoNFe->BancoSrv();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TResultadoOperacao abertura = banco.Abrir();
  // Restored before the result is examined, so the warning box does not open under the wait
  // cursor.
  QApplication::restoreOverrideCursor();
  if (!abertura.sucesso) {
    prompter.Avisa(kFalhaAbertura + abertura.xMotivo + OrigemConexao(banco, "BANCO_SVR"));
    return false;
  }
  dmTezmoNFeConfiguracao->ConfiguraConexao(banco.Conexao());
  return true;
}
