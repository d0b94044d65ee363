// Peak resident memory of the server program reading the costliest requests
// within the intake's bounds (4 MiB, 990 items, each repeatable group within
// its schema's maximum and all of them within what SEFAZ's 500 KB message
// holds), and the two 4 MiB requests of one repeatable record each that the
// bounds refuse.
//
// The real program runs offscreen with "/auto", as bench_servidor_pico runs
// it; before each request its peak (VmHWM) is reset, and once the request's
// work row has ended the peak is read:
//   itens      990 items, each with every record of an item that is not a
//              repeatable group, every field filled (refused for SEFAZ's
//              message once built)
//   exportacao as many export details with their indirect exports as the
//              message holds, 500 per item
//   lacres     as many seals as the message holds, 5,000 per volume
//   pagamentos the sale and 838,000 bare 6510 lines (4 MiB, refused)
//   adicoes    the sale, one DI and 838,000 bare 3002 lines (4 MiB, refused)
//
//   bench_servidor_limites   prints ocioso_kb=… <caso>_kb=… pior_kb=… pior=…
// Exit status 0 when every request was answered.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "MemoriaProcesso.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "VendaTxt.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

using namespace tezmo::test;

constexpr const char* kCnpj = "11222333000181";  // the issuer of bench/VendaTxt

void ZeraPico(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// A line of `registro` with each field of the 4.00 layout filled with "1".
std::string Registro(const std::string& registro) {
  for (const std::string& entrada : QzevTxtEnvio400())
    if (entrada.rfind("Reg=" + registro + ";", 0) == 0) {
      std::string linha = registro;
      for (char c : entrada.substr(4 + registro.size()))
        if (c == ';') linha += ";1";
      return linha + ";1\r\n";
    }
  throw std::logic_error("registro fora do leiaute: " + registro);
}

// The sale's lines up to its items, `corpo`, and its totals.
std::string Venda(const std::string& corpo) {
  const std::string venda = tezmo::bench::TextoTxt(tezmo::bench::VendaTxt(1, true));
  const std::size_t item = venda.find("3000;"), fim = venda.find("4000;");
  return venda.substr(0, item) + corpo + venda.substr(fim);
}

std::string Itens() {
  std::vector<std::string> doItem;
  for (const std::string& entrada : QzevTxtEnvio400()) {
    const std::string id = entrada.substr(4, entrada.find(';') - 4);
    if (id.size() != 4 || id < "3000" || id > "3999") continue;
    bool deGrupo = false;
    for (const TGrupoRepetido& grupo : GruposRepetidosEnvio400())
      for (std::string_view registro : grupo.registros) deGrupo |= registro == id && id != "3000";
    if (!deGrupo) doItem.push_back(Registro(id));
  }
  std::string corpo;
  for (int i = 0; i < 990; ++i)
    for (const std::string& linha : doItem) corpo += linha;
  return Venda(corpo);
}

// `ocorrencias` of the group's record, `porGrupoPai` under each record that
// opens their holder.
std::string Grupo(const std::string& pai, const std::string& registro, const std::string& junto, int ocorrencias,
                  int porGrupoPai) {
  std::string corpo;
  for (int i = 0; i < ocorrencias; ++i) {
    if (i % porGrupoPai == 0) corpo += Registro(pai);
    corpo += Registro(registro) + junto;
  }
  return corpo;
}

constexpr const char* kFimDaVerificacao = "Processando envio da NFe ao ERP - FIM";

std::size_t Ocorrencias(const std::string& texto, const std::string& procurado) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(procurado); p != std::string::npos; p = texto.find(procurado, p + 1)) ++n;
  return n;
}

std::size_t MenorTamanho(std::string_view nome) {
  for (const TGrupoRepetido& grupo : GruposRepetidosEnvio400())
    if (grupo.grupo == nome) return grupo.menorTamanho;
  throw std::logic_error("grupo fora da tabela");
}

}  // namespace

int main() {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpj, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  // What the message holds besides the sale: its items' and the groups'
  // occurrences weighed as the intake weighs them.
  const std::size_t cabe = (kMaximoBytesMensagemSefaz - 8 * 1024);
  const int exportacoes =
      static_cast<int>((cabe - 50 * MenorTamanho("det")) / MenorTamanho("detExport"));
  const int lacres = static_cast<int>((cabe - 3 * MenorTamanho("vol")) / MenorTamanho("lacres"));
  std::string pagamentos = Venda(Registro("3000")), adicoes = Venda(Registro("3000") + "3001\r\n");
  for (int i = 0; i < 838000; ++i) {
    pagamentos += "6510\n";
    adicoes += "3002\n";
  }
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"itens", Itens()},
      {"exportacao", Venda(Grupo("3000", "3005", Registro("3007"), exportacoes, 500))},
      {"lacres", Venda(Grupo("5700", "5710", "", lacres, 5000))},
      {"pagamentos", pagamentos},
      {"adicoes", adicoes},
  };

  // Each request in a program of its own: memory a process freed is not
  // always given back, so one request's peak would hide the next one's.
  bool respondidas = true;
  long ocioso = 0, pior = 0;
  std::string qual, relato;
  for (const auto& [nome, texto] : casos) {
    if (texto.size() > 4 * 1024 * 1024) throw std::logic_error(nome + " além dos 4 MiB");
    const pid_t pid = IniciaPrograma(instalacao);
    // Active once it has run a tick of its own.
    const std::size_t antes = Ocorrencias(instalacao.LogDoDia(), kFimDaVerificacao);
    respondidas = AguardaEstado([&] { return Ocorrencias(instalacao.LogDoDia(), kFimDaVerificacao) > antes; });
    if (respondidas) {
      ocioso = std::max(ocioso, CampoKb(pid, "VmRSS"));
      ZeraPico(pid);
      const std::int64_t id = instalacao.InsereEntrada(texto.c_str(), std::string(kCnpj) + "@1@1");
      const std::string situacao = "select SITUACAO || '/' || CODIGO_STATUS || '/' || substr(DESCR_STATUS, 1, 40) "
                                   "from QZEV_REQANDAMENTO where ID_ENVIO = " +
                                   std::to_string(id);
      respondidas = AguardaEstado([&] { return instalacao.ValorSeLegivel(situacao).rfind("9/", 0) == 0; },
                                  std::chrono::seconds(600));
      const long pico = CampoKb(pid, "VmHWM");
      std::cerr << nome << ": " << instalacao.ValorSeLegivel(situacao) << "\n";
      relato += " " + nome + "_kb=" + std::to_string(pico) + " " + nome + "_bytes=" + std::to_string(texto.size());
      if (pico > pior) {
        pior = pico;
        qual = nome;
      }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!respondidas) break;
  }
  std::cout << "ocioso_kb=" << ocioso << relato << " pior_kb=" << pior << " pior=" << qual << "\n";
  if (!respondidas) {
    const std::string saida = LeArquivo(instalacao.Pasta() + "/saida.txt");
    std::cerr << "o servidor não respondeu a todas as requisições; o fim da sua saída:\n"
              << saida.substr(saida.size() > 4000 ? saida.size() - 4000 : 0);
    return 1;
  }
  return 0;
}
