// Many companies at the peak: 30 companies of 11 states, 300 emissions in an
// hour of the program's clock (or as many as the first argument says), each taken from the inbox and served by the
// whole server in process (intake, sending, printing, finalisation) against
// the SEFAZ stand-in over TLS; this process plays the ERP (it inserts each
// sale at its time and reads the return lines) and SEFAZ's pace.
//
// The program's clock runs faster than real time: each call to SEFAZ takes
// its state's time of it (0.2 s to 3 s, by state), each sleep of the server
// its length (the server sleeps only when no row is ready: the rows in
// their designed waits are parked), each interval between ticks its length;
// the server's own work is not counted on it (it is some tens of
// milliseconds per emission). A line
// is stamped with the clock as the ERP first sees it, which it looks for at
// every step of the clock.
//
//   bench_servidor_fila   prints emissoes=… p50_s=… p95_s=… max_s=…
//                         segundos_por_emissao=… limite_por_hora=…
// p50/p95/max: from the sale's insert to its line. segundos_por_emissao: the
// clock's time the ticks spent per emission, less what the server slept with
// no row ready (its calls, then); limite_por_hora: 3600 over it, the
// emissions an hour one server answers before its answers fall behind (a
// run at that rate shows it: the delays stay bounded). cancelamento_s: from
// the insert of a cancellation at the peak's middle to its line. Exit status
// 0 when every sale was answered once.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "ServidorNaEstradaTeste.h"
#include "VendaTxt.h"

namespace {

using namespace tezmo::test;

constexpr double kSegundo = 1.0 / 86400;
constexpr int kEmpresas = 30;
constexpr int kEmissoesPorHoraPadrao = 300;
constexpr int kIntervaloTiqueSegundos = 5;  // the request timer's least interval
const int kEstados[] = {35, 41, 29, 31, 33, 43, 42, 52, 50, 26, 23};

// A CNPJ with its check digits, from a 12-digit base.
std::string Cnpj(const std::string& base) {
  std::string cnpj = base;
  for (int digito = 0; digito < 2; ++digito) {
    int soma = 0;
    int peso = static_cast<int>(cnpj.size()) - 7;
    for (char c : cnpj) {
      soma += (c - '0') * peso;
      peso = peso == 2 ? 9 : peso - 1;
    }
    const int resto = soma % 11;
    cnpj += static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
  }
  return cnpj;
}

// The program's clock, moved by this process: by each designed wait the
// server asks for, and by the stand-in's pace and the ticks' interval.
class TAgendadorDoPico : public TAgendadorTeste {
 public:
  TDateTime Agora() override { return relogio.load(); }
  void Aguarda(int milissegundos) override {
    dormido += milissegundos / 1000.0;
    Avanca(milissegundos / 1000.0);
  }
  void Avanca(double segundos) {
    relogio = relogio.load() + segundos * kSegundo;
    if (aoAvancar) aoAvancar();
  }
  std::atomic<TDateTime> relogio{EncodeDate(2026, 12, 15) + EncodeTime(9, 0, 0)};
  std::function<void()> aoAvancar;
  double dormido = 0;  // seconds the server slept
};

struct TVenda {
  double chegada = 0;  // seconds after the start
  int empresa = 0;
  int numero = 0;
  std::string chave = {};
  double linha = -1;  // when its line was first seen
};

class TPico : public TServidorNaEstrada<TAgendadorDoPico> {
 public:
  explicit TPico(int emissoesPorHora) {
    for (int i = 0; i < kEmpresas; ++i) {
      char base[13];
      std::snprintf(base, sizeof base, "%08d0001", 10000000 + i * 7919);
      cnpjs_.push_back(Cnpj(base));
      estrada.InsereEmpresa(cnpjs_.back(), false, kEstados[i % std::size(kEstados)]);
    }
    // Poisson arrivals over the hour, the companies drawn at random.
    std::mt19937 aleatorio(75);
    std::exponential_distribution<double> intervalo(emissoesPorHora / 3600.0);
    std::uniform_int_distribution<int> empresa(0, kEmpresas - 1);
    std::map<int, int> numeros;
    for (double t = intervalo(aleatorio); vendas_.size() < static_cast<std::size_t>(emissoesPorHora); t += intervalo(aleatorio)) {
      TVenda venda{.chegada = t, .empresa = empresa(aleatorio)};
      venda.numero = ++numeros[venda.empresa];
      venda.chave = ChaveDaVenda(cnpjs_[venda.empresa], Uf(venda.empresa), venda.numero);
      porChave_[venda.chave] = vendas_.size();
      vendas_.push_back(venda);
    }
    inicio_ = agendador.relogio.load();
    agendador.aoAvancar = [this] { Acompanha(); };
    estrada.Sefaz().SetAoReceber([this](const tezmo::fakes::TRequisicaoSefaz& r) {
      agendador.Avanca(SegundosDaChamada(r.Conjunto));
    });
    menu.FormShow({"/AUTO"});
    // Each state's authoriser at its own addresses of the stand-in.
    estrada.ConjuntosDaSefaz();
  }
  ~TPico() { estrada.Sefaz().SetAoReceber({}); }

  // Ticks as the request timer runs them until every sale is answered (or
  // three hours passed).
  bool Roda() {
    while (Respondidas() < vendas_.size() && Segundos() < 3 * 3600) {
      const double antes = Segundos(), dormidoAntes = agendador.dormido;
      menu.Principal().tmProcessaRequisicaoTimer();
      ocupado_ += Segundos() - antes - (agendador.dormido - dormidoAntes);
      agendador.Avanca(kIntervaloTiqueSegundos);
    }
    return Respondidas() == vendas_.size() && LinhasRepetidas() == 0;
  }
  void Relata() const {
    std::vector<double> atrasos;
    for (const TVenda& venda : vendas_)
      if (venda.linha >= 0) atrasos.push_back(venda.linha - venda.chegada);
    std::sort(atrasos.begin(), atrasos.end());
    const auto quantil = [&](double q) {
      return atrasos.empty() ? 0.0 : atrasos[std::min(atrasos.size() - 1, static_cast<std::size_t>(q * atrasos.size()))];
    };
    const double porEmissao = ocupado_ / std::max<std::size_t>(1, atrasos.size());
    std::printf(
        "emissoes=%zu p50_s=%.1f p95_s=%.1f max_s=%.1f segundos_por_emissao=%.2f limite_por_hora=%.0f"
        " cancelamento_s=%.1f\n",
        atrasos.size(), quantil(0.5), quantil(0.95), atrasos.empty() ? 0.0 : atrasos.back(), porEmissao,
        3600.0 / porEmissao,
        cancelamentoRespondido_ >= 0 ? cancelamentoRespondido_ - cancelamentoInserido_ : -1.0);
  }

 private:
  int Uf(int empresa) const { return kEstados[empresa % std::size(kEstados)]; }
  double Segundos() const { return (agendador.relogio.load() - inicio_) / kSegundo; }
  // Each authoriser its own pace: 0.2 s to 3 s a call.
  double SegundosDaChamada(const std::string& conjunto) {
    std::lock_guard<std::mutex> trava(mutex_);
    const auto [ritmo, novo] = ritmos_.try_emplace(conjunto, 0.2 + 0.28 * (ritmos_.size() % 11));
    return ritmo->second;
  }
  // The ERP's side at each step of the clock: the sales due go into the
  // inbox, and the lines that came are stamped.
  void Acompanha() {
    std::lock_guard<std::mutex> trava(mutex_);
    const double agora = Segundos();
    while (proxima_ < vendas_.size() && vendas_[proxima_].chegada <= agora) {
      const TVenda& venda = vendas_[proxima_++];
      estrada.Instalacao().InsereEntrada(
          VendaDaEmpresa(cnpjs_[venda.empresa], Uf(venda.empresa), venda.numero, "").c_str(),
          cnpjs_[venda.empresa] + "@1@1");
    }
    // At the peak's middle the ERP cancels the first NF-e answered.
    if (cancelamentoInserido_ < 0 && agora >= 1800)
      for (const TVenda& venda : vendas_)
        if (venda.linha >= 0) {
          const std::string cancelamento = "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + venda.chave +
                                           ";135240000000001;Cancelamento por erro de digitacao\n";
          estrada.Instalacao().InsereEntrada(cancelamento.c_str(), cnpjs_[venda.empresa] + "@1@1");
          cancelamentoInserido_ = agora;
          break;
        }
    // The lines come in order: those after the ones read before are new.
    const std::vector<TLinhaSaida> linhas = estrada.Instalacao().LinhasSaida();
    for (; linhasLidas_ < linhas.size(); ++linhasLidas_) {
      const std::string& documento = linhas[linhasLidas_].documento;
      if (linhas[linhasLidas_].kind == 1 && cancelamentoRespondido_ < 0) cancelamentoRespondido_ = agora;
      for (const auto& [chave, indice] : porChave_)
        if (documento.find(chave) != std::string::npos && vendas_[indice].linha < 0) vendas_[indice].linha = agora;
    }
  }
  std::size_t Respondidas() const {
    return static_cast<std::size_t>(std::count_if(vendas_.begin(), vendas_.end(), [](const TVenda& v) { return v.linha >= 0; }));
  }
  int LinhasRepetidas() {
    return std::stoi(estrada.Instalacao().Valor(
        "select count(*) from (select DOCUMENTDATA from qzevsaida group by DOCUMENTDATA having count(*) > 1)"));
  }

  std::vector<std::string> cnpjs_;
  std::vector<TVenda> vendas_;
  std::size_t proxima_ = 0;
  std::size_t linhasLidas_ = 0;
  std::map<std::string, std::size_t> porChave_;  // each sale's key: its index
  std::map<std::string, double> ritmos_;
  std::mutex mutex_;
  TDateTime inicio_ = 0;
  double ocupado_ = 0;
  double cancelamentoInserido_ = -1, cancelamentoRespondido_ = -1;  // seconds after the start
};

}  // namespace

int main(int argc, char** argv) {
  const int emissoesPorHora = argc > 1 ? std::max(1, std::atoi(argv[1])) : kEmissoesPorHoraPadrao;
  tezmo::bench::PreparaPastaPrograma();
  const auto aplicacao = AplicacaoOffscreen();
  TPico pico(emissoesPorHora);
  const bool respondidas = pico.Roda();
  pico.Relata();
  if (!respondidas) std::cerr << "not every sale was answered exactly once\n";
  return respondidas ? 0 : 1;
}
