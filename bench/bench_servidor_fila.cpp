// Many companies at the peak: 30 companies of 11 states, 300 emissions in an
// hour of the program's clock (or as many as the first argument says), each taken from the inbox and served by the
// whole server in process (intake, sending, printing, finalisation) against
// the SEFAZ stand-in over TLS; this process plays the ERP (it inserts each
// sale at its time and reads the return lines) and SEFAZ's pace.
//
// The program's clock is an event clock, moved by this process: SEFAZ holds
// each call for its state's time of it (0.2 s to 3 s, by state) on the
// program's clock; while calls are in flight and every one of them is held,
// the clock goes to the first answer due (or to the end of the server's
// own wait, if that comes first), so calls of different NF-e in flight
// together overlap on it as they would at SEFAZ. Each sleep of the server
// (the server sleeps only when no row is ready: the rows in their designed
// waits are parked) and each interval between ticks moves it by its
// length. The server's own work is not counted on it (it is some tens of
// milliseconds per emission). A line is stamped with the clock as the ERP
// first sees it, which it looks for at every step of the clock.
//
//   bench_servidor_fila [emissions an hour]
//     prints emissoes=… p50_s=… p95_s=… max_s=… segundos_por_emissao=…
//            limite_por_hora=… cancelamento_s=… chamadas_simultaneas_max=…
// p50/p95/max: from the sale's insert to its line. segundos_por_emissao: the
// clock's time the ticks spent with calls in flight or rows ready, per
// emission (what the server slept with nothing in flight and no row ready
// is left out); limite_por_hora: 3600 over it, a floor of the emissions an
// hour one server answers (a run at a rate shows whether the delays stay
// bounded). cancelamento_s: from the insert of a cancellation at the peak's
// middle to its line. chamadas_simultaneas_max: the most calls SEFAZ held
// at once. Exit status 0 when every sale was answered once.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <limits>
#include <random>
#include <set>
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
// server asks for, by the answers of the calls in flight, and by the ticks'
// interval.
class TAgendadorDoPico : public TAgendadorTeste {
 public:
  TDateTime Agora() override { return relogio.load(); }
  void Aguarda(int milissegundos) override {
    dormido += milissegundos / 1000.0;
    Avanca(milissegundos / 1000.0);
  }
  // Calls in flight: the clock goes to the first answer due once SEFAZ holds
  // every one of them (a call not yet arrived, or answered and not yet
  // read, is waited for in real time, off the clock).
  void AguardaChamadas(int milissegundos, TChamadasSimultaneas& chamadas) override {
    const TDateTime limite = milissegundos < 0 ? std::numeric_limits<double>::infinity()
                                                : relogio.load() + milissegundos / 1000.0 * kSegundo;
    while (chamadas.EmCurso() > 0 && relogio.load() < limite) {
      if (chamadas.Aguarda(0)) return;
      std::optional<TDateTime> ate;
      {
        std::lock_guard<std::mutex> trava(mutex_);
        if (!retidas_.empty() && retidas_.size() >= chamadas.EmCurso()) ate = std::min(*retidas_.begin(), limite);
      }
      if (ate && *ate > relogio.load()) {
        Avanca((*ate - relogio.load()) / kSegundo);
        if (*ate >= limite) return;  // the server's own wait ended first
      }
      if (chamadas.Aguarda(5)) return;
    }
  }
  // On the stand-in's answering thread, as a call arrives: held until the
  // clock reaches its answer's time, `segundos` later.
  void Retem(double segundos) {
    std::unique_lock<std::mutex> trava(mutex_);
    const TDateTime resposta = relogio.load() + segundos * kSegundo;
    const auto retida = retidas_.insert(resposta);
    maisRetidas = std::max(maisRetidas, retidas_.size());
    avancou_.wait(trava, [&] { return relogio.load() >= resposta || parando_; });
    retidas_.erase(retida);
  }
  void Avanca(double segundos) {
    {
      std::lock_guard<std::mutex> trava(mutex_);
      relogio = relogio.load() + segundos * kSegundo;
    }
    avancou_.notify_all();
    if (aoAvancar) aoAvancar();
  }
  // Lets every held call go (the run ends).
  void Solta() {
    {
      std::lock_guard<std::mutex> trava(mutex_);
      parando_ = true;
    }
    avancou_.notify_all();
  }
  std::atomic<TDateTime> relogio{EncodeDate(2026, 12, 15) + EncodeTime(9, 0, 0)};
  std::function<void()> aoAvancar;
  double dormido = 0;  // seconds the server slept with nothing in flight
  std::size_t maisRetidas = 0;  // the most calls held at once

 private:
  std::mutex mutex_;
  std::condition_variable avancou_;
  std::multiset<TDateTime> retidas_;  // when each held call is answered
  bool parando_ = false;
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
      agendador.Retem(SegundosDaChamada(r.Conjunto));
    });
    menu.FormShow({"/AUTO"});
    // Each state's authoriser at its own addresses of the stand-in.
    estrada.ConjuntosDaSefaz();
  }
  ~TPico() {
    agendador.Solta();
    estrada.Sefaz().SetAoReceber({});
  }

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
        " cancelamento_s=%.1f chamadas_simultaneas_max=%zu\n",
        atrasos.size(), quantil(0.5), quantil(0.95), atrasos.empty() ? 0.0 : atrasos.back(), porEmissao,
        3600.0 / porEmissao,
        cancelamentoRespondido_ >= 0 ? cancelamentoRespondido_ - cancelamentoInserido_ : -1.0, agendador.maisRetidas);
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
