// Time to build an NF-e from a TXT emission request: layout 4.00 (reader,
// builder and the four log lines of each conversion) on its largest fixture,
// and both layouts on generated sales with the same growing number of items.
// The process is set up as the programs set theirs up (MantemHeapDoProcesso)
// and, like the long-lived server, has built smaller documents before any
// measured one (BENCH_HEAP_PADRAO=1 leaves glibc's heap as it comes).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "VendaTxt.h"
#include "foundation/texto/uHeapProcesso.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

// One build, its builder made and ended with it; "" or why it failed. The
// instruction count of scripts/bench-report is taken inside this function,
// so the builds made before the measurement are not counted.
template <class Processo, class Monta>
[[gnu::noinline]] std::string ConstroiMedido(const std::vector<std::string>& linhas, Monta monta) {
  Processo processo;
  processo.SetMensagem(linhas);
  if (const TResultadoOperacao montado = (processo.*monta)(); !montado.sucesso) return montado.xMotivo;
  benchmark::DoNotOptimize(processo.Xml().data());
  return {};
}

template <class Processo = TProcessaTXT400, class Monta = decltype(&TProcessaTXT400::MontaXml400)>
void Converte(benchmark::State& state, const std::vector<std::string>& linhas,
              Monta monta = &TProcessaTXT400::MontaXml400) {
  tezmo::bench::PreparaPastaPrograma();
  for (auto _ : state) {
    const std::string erro = ConstroiMedido<Processo>(linhas, monta);
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      break;
    }
  }
}

// What the server has done before a large document comes: many small sales
// and a few larger ones, in both layouts.
void ConstroiMenoresAntes() {
  tezmo::bench::PreparaPastaPrograma();
  for (int itens : {2, 2, 2, 2, 10, 50, 100, 300, 600, 2, 2, 2, 2}) {
    for (bool layout400 : {true, false}) {
      const auto linhas = tezmo::bench::VendaTxt(itens, layout400);
      TProcessaTXT400 v400;
      TProcessaTXT310 v310;
      const TResultadoOperacao montado = layout400 ? (v400.SetMensagem(linhas), v400.MontaXml400())
                                                   : (v310.SetMensagem(linhas), v310.MontaXml310());
      if (!montado.sucesso) throw std::runtime_error("venda de " + std::to_string(itens) + " itens não montada");
    }
  }
}

void BM_MontaXml400_Completa(benchmark::State& state) {
  std::ifstream arquivo(TEZMO_SOURCE_DIR "/tests/fixtures/txt400/completa.txt");
  std::stringstream texto;
  texto << arquivo.rdbuf();
  const auto linhas = Linhas(texto.str());
  Converte(state, linhas);
  state.counters["linhas"] = static_cast<double>(linhas.size());
}
BENCHMARK(BM_MontaXml400_Completa)->Unit(benchmark::kMicrosecond);

// The same item counts for both layouts, so that their times per item
// stand side by side.
void Tamanhos(benchmark::internal::Benchmark* benchmark) {
  for (int itens : {1, 10, 100, 300, 600, 990}) benchmark->Arg(itens);
  benchmark->Unit(benchmark::kMillisecond)->Complexity();
}

template <class Processo, class Monta>
void Itens(benchmark::State& state, bool layout400, Monta monta) {
  const int itens = static_cast<int>(state.range(0));
  Converte<Processo>(state, tezmo::bench::VendaTxt(itens, layout400), monta);
  state.SetComplexityN(itens);
  state.SetItemsProcessed(state.iterations() * itens);
}

void BM_MontaXml400_Itens(benchmark::State& state) {
  Itens<TProcessaTXT400>(state, true, &TProcessaTXT400::MontaXml400);
}
BENCHMARK(BM_MontaXml400_Itens)->Apply(Tamanhos);

void BM_MontaXml310_Itens(benchmark::State& state) {
  Itens<TProcessaTXT310>(state, false, &TProcessaTXT310::MontaXml310);
}
BENCHMARK(BM_MontaXml310_Itens)->Apply(Tamanhos);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("BENCH_HEAP_PADRAO")) MantemHeapDoProcesso();
  benchmark::Initialize(&argc, argv);
  ConstroiMenoresAntes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
