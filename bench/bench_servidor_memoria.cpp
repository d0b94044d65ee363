// Resident memory of the server program over 10,000 requests.
//
// The real program (build/src/server/TezmoNFeServer, copied into a program
// folder with the server tests' installation) runs offscreen and activated
// with "/auto", its window and event log included; this process plays the
// ERP and the SEFAZ stand-in. Requests are key consultations, which go the
// whole road of a request (inbox, work row, a TLS call with the company's
// certificate, the answer in the work row, finalisation) and have no designed wait, so the
// program runs at its own pace: batches of 500 are put in the inbox, each
// once the one before is answered, and the program's resident set (VmRSS of
// /proc/<pid>/status) is read after 2,000 and after 10,000 answers.
//
//   bench_servidor_memoria   prints rss_2000_kb=… rss_10000_kb=… requisicoes=…
// Exit status 0 when every request was answered.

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
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

namespace {

using namespace tezmo::test;

constexpr const char* kCnpj = "11222333000181";
constexpr const char* kChave = "35261211222333000181550010000012341000012349";
constexpr int kLote = 500;
constexpr int kPrimeiraLeitura = 2000;
constexpr int kSegundaLeitura = 10000;

long ResidenteKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  throw std::runtime_error("o servidor terminou");
}

// The database is shared with the running program: a statement that finds
// it busy is tried again.
template <class TTrabalho>
auto Persistente(TTrabalho trabalho) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      return trabalho();
    } catch (const std::exception&) {
      if (tentativa == 50) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// A consultation answers the ERP in its work row, which ends at 9.
int Respondidas(TInstalacaoTeste& instalacao) {
  return std::stoi(Persistente(
      [&] { return instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 9"); }));
}

// Puts a batch in the inbox and waits (at most two minutes) until the
// program has answered `total` requests.
bool ServeLote(TInstalacaoTeste& instalacao, int total, pid_t pid) {
  Persistente([&] {
    instalacao.Executa(
        "insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA)"
        " with recursive n(i) as (select 1 union all select i + 1 from n where i < :N)"
        " select 0, :ARQUIVO, 0, :EMPRESA from n",
        {{"N", TValor::Inteiro(kLote)},
         {"ARQUIVO", TValor::Memo(std::string("0000;4.00;CONSULTA\n1000;") + kChave + ";1\n1100;2\n10501;ERP\n")},
         {"EMPRESA", TValor::Texto(std::string(kCnpj) + "@1@1")}});
    return true;
  });
  for (int i = 0; i < 1200; ++i) {
    if (Respondidas(instalacao) >= total) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

int main() {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpj, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  const pid_t pid = IniciaPrograma(instalacao);
  long primeira = 0, segunda = 0;
  int servidas = 0;
  bool completo = true;
  while (servidas < kSegundaLeitura) {
    if (!ServeLote(instalacao, servidas + kLote, pid)) {
      completo = false;
      break;
    }
    servidas += kLote;
    // The answers are in; the tick ends by giving freed memory back.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (servidas == kPrimeiraLeitura) primeira = ResidenteKb(pid);
    if (servidas == kSegundaLeitura) segunda = ResidenteKb(pid);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::cout << "rss_" << kPrimeiraLeitura << "_kb=" << primeira << " rss_" << kSegundaLeitura << "_kb=" << segunda
            << " requisicoes=" << Respondidas(instalacao) << "\n";
  if (!completo) {
    const std::string saida = LeArquivo(instalacao.Pasta() + "/saida.txt");
    std::cerr << "o servidor não respondeu a todas as requisições; o fim da sua saída:\n"
              << saida.substr(saida.size() > 4000 ? saida.size() - 4000 : 0);
  }
  return completo ? 0 : 1;
}
