/*
 * Tells whether the program runs without a screen and, if so, gives the message for a missing
 * connection file.
 */
#include "desktop/uConexaoSemTela.h"

#include <QGuiApplication>
#include <filesystem>

bool ProgramaSemTela() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma == "offscreen" || plataforma == "minimal";
}

std::optional<std::string> ConexaoSemTela(const std::string& arquivo) {
  if (!ProgramaSemTela()) return std::nullopt;
  std::error_code erro;
  // With an error_code, exists reports a failed check instead of throwing; such a failure gives no
  // message, since the file may be there.
  if (std::filesystem::exists(arquivo, erro) || erro) return std::nullopt;
  return "Arquivo de conexão não encontrado: [" + arquivo +
         "]. Sem tela para pedi-lo, grave-o com: TezmoNFeConfig --conexao --tipo SQLITE --banco "
         "/caminho/TezmoNFeConfiguracao.db (para outro tipo, também --host, --usuario e a senha na variável "
         "TEZMO_NFE_SENHA_BANCO; todas as opções: TezmoNFeConfig --conexao --help).\n";
}
