// The monitor's XML view opening a document: parsed, its rows made, every
// element unfolded and the first screen painted, for NF-e of 1 to 990
// items (a 990-item NF-e is some 60,000 rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "NfeComItens.h"
#include "monitor/uVisualizaXml.h"

namespace {

void BM_AbreXml(benchmark::State& state) {
  const std::string xml = tezmo::test::NfeProcComItens(static_cast<int>(state.range(0)));
  TVisualizadorXml vista;
  vista.resize(1280, 800);
  vista.show();
  for (auto _ : state) {
    vista.SetXml(xml);
    benchmark::DoNotOptimize(vista.viewport()->grab());
  }
}
BENCHMARK(BM_AbreXml)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
