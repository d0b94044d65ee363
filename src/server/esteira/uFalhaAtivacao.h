#pragma once
// Why an activation did not start the service. Under "/AUTO" the program
// then ends with this value as its exit status, so a service manager sees
// the failure (and may start it again once it is mended). The values are
// those of sysexits.h: systemd names each of them ("status=78/CONFIG"),
// where 1 to 7 would read as the init scripts' meanings ("5/NOTINSTALLED").

#include <sysexits.h>

#include <array>

enum class TFalhaAtivacao : int {
  nenhuma = 0,
  bancoConfiguracao = EX_CONFIG,  // 78: the configuration database is not open
  certificados = EX_DATAERR,      // 65: no company's certificate loaded
  autoridadesTls = EX_NOINPUT,    // 66: PATH_CA cannot be read
  logDiario = EX_CANTCREAT,       // 73: the daily log cannot be written
  // 75: another server holds the configuration database, at the start or
  // taken over while this one ran; a later start may find it free.
  outroServidor = EX_TEMPFAIL,
};

struct TDescricaoFalha {
  TFalhaAtivacao falha;
  const char* texto;  // what --help says of it
};

// Every failure, in the order --help lists them.
inline constexpr std::array<TDescricaoFalha, 5> kFalhasAtivacao{{
    {TFalhaAtivacao::bancoConfiguracao, "banco de configuração não aberto"},
    {TFalhaAtivacao::certificados, "nenhum certificado carregado"},
    {TFalhaAtivacao::autoridadesTls, "PATH_CA ilegível"},
    {TFalhaAtivacao::logDiario, "log diário sem permissão de escrita"},
    {TFalhaAtivacao::outroServidor, "outro servidor atende o banco de configuração (um servidor por banco)"},
}};
