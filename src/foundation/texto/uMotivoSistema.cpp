/*
 * Turns an errno value into a readable reason, adding advice on the unit's settings only when the
 * environment shows systemd and the error is EROFS or EACCES.
 */
#include "foundation/texto/uMotivoSistema.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool SobSystemd() {
  for (const char* nome : {"INVOCATION_ID", "JOURNAL_STREAM"}) {
    const char* valor = std::getenv(nome);
    // Either variable is enough; one that is set but empty counts as absent.
    if (valor && *valor) return true;
  }
  return false;
}

}  // namespace

std::string MotivoDoSistema(int erro) {
  std::string motivo = std::strerror(erro);
  if (!SobSystemd()) return motivo;
  if (erro == EROFS)
    motivo += " - o serviço do systemd só grava nas pastas de ReadWritePaths= da sua unidade:"
              " acrescente esta pasta a ReadWritePaths= (systemctl edit, num drop-in) e reinicie o serviço";
  else if (erro == EACCES)
    motivo += " - dê ao usuário do serviço permissão de escrita; sob o systemd a pasta também precisa estar em"
              " ReadWritePaths= da unidade (systemctl edit, num drop-in)";
  return motivo;
}
