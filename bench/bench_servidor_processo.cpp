// The server program's whole CPU per 2-item emission, as it runs in
// production: the real program (build/src/server/TezmoNFeServer, in a
// program folder with the server tests' installation and PATH_SCHEMA set)
// runs offscreen and activated with "/auto", sleeps its designed waits (7 s
// before the authorisation's result, 1 s before the mail), renews its hold
// and ticks as configured; this process plays the ERP, the SEFAZ stand-in
// over TLS (keeping idle connections as SEFAZ does) and the SMTP server.
// After one emission served (the trust store, fonts and schemas read once
// per process), the program's CPU clock (user and system time) is read
// before and after kEmissoes more, each put in the inbox once the one
// before it has been answered and mailed.
//
//   bench_servidor_processo   prints cpu_ms_por_emissao=… emissoes=…
// Exit status 0 when every emission was served.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <iostream>
#include <string>

#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "VendaTxt.h"

namespace {

using namespace tezmo::test;

constexpr const char* kCnpj = "11222333000181";  // the issuer of bench/VendaTxt
constexpr int kEmissoes = 6;

// The CPU time the process has used (user and system, every thread), in
// milliseconds, to the nanosecond the kernel counts it.
double CpuMs(pid_t pid) {
  clockid_t relogio;
  timespec agora{};
  if (clock_getcpuclockid(pid, &relogio) != 0 || clock_gettime(relogio, &agora) != 0) return 0;
  return 1000.0 * static_cast<double>(agora.tv_sec) + static_cast<double>(agora.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  tezmo::fakes::FakeSmtp smtp({});
  // The stand-in keeps an idle connection as SEFAZ does (two minutes): the
  // authorisation's result, asked 7 s after the batch, goes on the same one.
  TEstradaEnvio estrada(false, {}, 120);
  estrada.InsereEmpresa(kCnpj, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  instalacao.Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())}});

  const pid_t pid = IniciaPrograma(instalacao);
  // Each emission in turn: answered to the ERP, authorised and mailed.
  int servidas = 0;
  const auto emite = [&](int numero) {
    instalacao.InsereEntrada(tezmo::bench::TextoTxt(tezmo::bench::VendaNumerada(numero, kEmailDestinatario)).c_str(),
                             std::string(kCnpj) + "@1@1");
    const bool servida = AguardaEstado([&] {
      return instalacao.ValorSeLegivel("select count(*) from QZEV_REQANDAMENTO where TIPO_KIND = 'ENVIO' and SITUACAO = 9") ==
                 std::to_string(numero) &&
             smtp.Mensagens().size() == static_cast<std::size_t>(numero);
    });
    servidas += servida;
    return servida;
  };
  double cpu = 0;
  if (emite(1)) {
    const double antes = CpuMs(pid);
    for (int numero = 2; numero <= kEmissoes + 1 && emite(numero);) ++numero;
    cpu = CpuMs(pid) - antes;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  const int medidas = servidas - 1;
  std::cout << "cpu_ms_por_emissao=" << (medidas > 0 ? cpu / medidas : 0) << " emissoes=" << medidas << "\n";
  if (servidas != kEmissoes + 1) {
    const std::string saida = LeArquivo(instalacao.Pasta() + "/saida.txt");
    std::cerr << "o servidor não serviu todas as emissões; o fim da sua saída:\n"
              << saida.substr(saida.size() > 4000 ? saida.size() - 4000 : 0);
    return 1;
  }
  return 0;
}
