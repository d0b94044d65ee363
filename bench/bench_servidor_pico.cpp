// Peak resident memory of the server program serving the largest emission
// SEFAZ takes: as many items of bench/VendaTxt (up to 990) as its 500 KB
// message holds once signed.
//
// The real program (build/src/server/TezmoNFeServer, copied into a program
// folder with the server tests' installation) runs offscreen and activated
// with "/auto"; this process plays the ERP and the SEFAZ stand-in. Once the
// program has run a tick with nothing to do, its resident set (VmRSS) is
// read and its peak (VmHWM) reset; that sale of bench/VendaTxt is put in the
// inbox, and once its work row has ended (built, signed,
// authorised, stored, its DANFE drawn, the ERP answered) the peak is read.
//
//   bench_servidor_pico   prints ocioso_kb=… pico_kb=… bytes=… itens=…
// Exit status 0 when the emission was served.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "EstradaEnvioTeste.h"
#include "MemoriaProcesso.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "VendaTxt.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "server/mensagens/uMensagem.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

using namespace tezmo::test;

constexpr const char* kCnpj = "11222333000181";  // the issuer of bench/VendaTxt
constexpr int kItens = 990;
// Room the signature and the lot take beside the unsigned NF-e.
constexpr std::size_t kAssinaturaELote = 8 * 1024;

std::string Texto(int itens) {
  std::string texto;
  for (const std::string& linha : tezmo::bench::VendaTxt(itens, true)) texto += linha + "\r\n";
  return texto;
}

// The most items whose unsigned NF-e leaves room for its signature and lot
// in SEFAZ's message.
int ItensQueCabem() {
  const auto cabe = [](int itens) {
    TProcessaTXT400 leitor;
    leitor.SetMensagem(SeparaLinhas(Texto(itens)));
    static_cast<void>(leitor.MontaXml400());
    return leitor.Xml().size() + kAssinaturaELote <= kMaximoBytesMensagemSefaz;
  };
  int cabem = 1, naoCabem = kItens + 1;
  while (naoCabem - cabem > 1) {
    const int meio = (cabem + naoCabem) / 2;
    (cabe(meio) ? cabem : naoCabem) = meio;
  }
  return cabem;
}

// Sets the process's peak resident set back to its present one.
void ZeraPico(pid_t pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// The database is shared with the running program: a read that finds it
// busy reads as "".
}  // namespace

int main() {
  // Measured before the installation takes the program folder for its own.
  tezmo::bench::PreparaPastaPrograma();  // the builder logs
  const int itens = ItensQueCabem();
  const std::string texto = Texto(itens);
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpj, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();

  const pid_t pid = IniciaPrograma(instalacao);
  const bool ativo = AguardaEstado(
      [&] { return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos; });
  long ocioso = 0, pico = 0;
  bool servida = false;
  if (ativo) {
    ocioso = CampoKb(pid, "VmRSS");
    ZeraPico(pid);
    instalacao.InsereEntrada(texto.c_str(), std::string(kCnpj) + "@1@1");
    servida = AguardaEstado([&] {
      return instalacao.ValorSeLegivel("select SITUACAO from QZEV_REQANDAMENTO where TIPO_KIND = 'ENVIO'") == "9";
    });
    pico = CampoKb(pid, "VmHWM");
  }
  const std::string codigo = instalacao.ValorSeLegivel("select CODIGO_STATUS from QZEV_REQANDAMENTO");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::cout << "ocioso_kb=" << ocioso << " pico_kb=" << pico << " bytes=" << texto.size() << " itens=" << itens
            << " codigo=" << codigo << "\n";
  if (!servida || codigo != "100") {
    const std::string saida = LeArquivo(instalacao.Pasta() + "/saida.txt");
    std::cerr << "o servidor não autorizou a emissão; o fim da sua saída:\n"
              << saida.substr(saida.size() > 4000 ? saida.size() - 4000 : 0);
    return 1;
  }
  return 0;
}
