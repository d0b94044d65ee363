// Time to build an NF-e from a TXT emission request: layout 4.00 (reader,
// builder and the four log lines of each conversion) on its largest fixture,
// and both layouts on generated sales with the same growing number of items.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "VendaTxt.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

template <class Processo = TProcessaTXT400, class Monta = decltype(&TProcessaTXT400::MontaXml400)>
void Converte(benchmark::State& state, const std::vector<std::string>& linhas,
              Monta monta = &TProcessaTXT400::MontaXml400) {
  tezmo::bench::PreparaPastaPrograma();
  for (auto _ : state) {
    Processo processo;
    processo.SetMensagem(linhas);
    if (!(processo.*monta)()) {
      state.SkipWithError(processo.XMotivo().c_str());
      break;
    }
    benchmark::DoNotOptimize(processo.Xml().data());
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
