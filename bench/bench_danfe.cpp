// DANFE rendering to PDF: the one-page sale, and documents of hundreds of
// items (one PDF page per 58 rows after the first 33). Reported per page and
// per item; 600 items make 22 pages.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "danfe/RelKelvoDanfe400.h"
#include "docmodel/nfedom.h"
#include "docmodel/v400/procNFe_v400.h"

namespace {

std::string Venda() {
  std::ifstream arquivo(TEZMO_SOURCE_DIR "/tests/fixtures/danfe/nfeProc400_venda.xml");
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

std::string VendaComItens(int n) {
  auto proc = procNFe_v400::GetnfeProc(Venda());
  auto det = proc.NFe().InfNFe().Det();
  for (int i = 0; i < n; ++i) {
    auto prod = det.Add().Prod();
    prod.SetCProd("P" + std::to_string(i));
    prod.SetXProd("PRODUTO DE TESTE COM UMA DESCRIÇÃO LONGA O BASTANTE PARA DUAS LINHAS " + std::to_string(i));
    prod.SetQCom("1");
    prod.SetVUnCom("1.00");
    prod.SetVProd("1.00");
  }
  return nfedom::DocumentXML(proc.GetOwnerDocument());
}

const std::string kArquivo = "/tmp/bench_danfe_" + std::to_string(getpid()) + ".pdf";

void BM_DanfePdf(benchmark::State& state) {
  const std::string xml = state.range(0) == 0 ? Venda() : VendaComItens(static_cast<int>(state.range(0)));
  int paginas = 0;
  for (auto _ : state) {
    TfrmKelvoDanfe400 danfe;  // one form per job, as the callers do
    danfe.SetXML(xml);
    danfe.SaveToFile(kArquivo);
    paginas = danfe.NumeroPaginas();
  }
  state.counters["paginas"] = paginas;
  if (state.range(0) > 0)
    state.counters["por_item"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["por_pagina"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * paginas, benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
  std::remove(kArquivo.c_str());
}
BENCHMARK(BM_DanfePdf)->Arg(0)->Arg(100)->Arg(300)->Arg(600)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
