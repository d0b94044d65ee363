// Time to build an NF-e 4.00 from a TXT emission request (reader, builder
// and the four log lines of each conversion), on the largest fixture and on
// generated requests with a growing number of items.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "VendaTxt.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

void Converte(benchmark::State& state, const std::vector<std::string>& linhas) {
  tezmo::bench::PreparaPastaPrograma();
  for (auto _ : state) {
    TProcessaTXT400 processo;
    processo.SetMensagem(linhas);
    if (!processo.MontaXml400()) {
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

void BM_MontaXml400_Itens(benchmark::State& state) {
  const int itens = static_cast<int>(state.range(0));
  Converte(state, tezmo::bench::VendaTxt400(itens));
  state.SetComplexityN(itens);
  state.SetItemsProcessed(state.iterations() * itens);
}
BENCHMARK(BM_MontaXml400_Itens)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(300)
    ->Arg(600)
    ->Arg(990)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
