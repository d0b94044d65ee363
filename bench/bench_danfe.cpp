// DANFE rendering to PDF: the one-page sale, and documents of hundreds of
// items (one PDF page per 58 rows after the first 32). Reported per page and
// per item; 600 items make 22 pages. And the largest document SEFAZ takes,
// with its pages and its peak memory.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

std::string Repete(const std::string& texto, size_t tamanho) {
  std::string r;
  while (r.size() < tamanho) r += texto;
  return r.substr(0, tamanho);
}

// The largest document SEFAZ takes: 990 items, every text the DANFE prints
// at its schema maximum, and those texts as many rows as they can take (a
// description of 120 characters that wraps into 5 lines, an information of
// 500 that is 250 lines).
std::string MaiorDocumento() {
  auto proc = procNFe_v400::GetnfeProc(Venda());
  auto inf = proc.NFe().InfNFe();
  const std::string texto60 = Repete("TEXTO DO MAIOR TAMANHO ", 60);
  inf.Ide().SetNatOp(texto60);
  inf.Emit().SetXNome(texto60);
  inf.Emit().SetXFant(texto60);
  inf.Dest().SetXNome(texto60);
  const auto endereco = [&texto60](auto ender) {
    ender.SetXLgr(texto60);
    ender.SetNro(texto60);
    ender.SetXCpl(texto60);
    ender.SetXBairro(texto60);
    ender.SetXMun(texto60);
  };
  endereco(inf.Emit().EnderEmit());
  endereco(inf.Dest().EnderDest());
  auto transporta = inf.Transp().Transporta();
  transporta.SetXNome(texto60);
  transporta.SetXEnder(texto60);
  transporta.SetXMun(texto60);
  auto vol = inf.Transp().Vol().Get_Item(0);
  vol.SetEsp(texto60);
  vol.SetMarca(texto60);
  vol.SetNVol(texto60);
  inf.InfAdic().SetInfCpl(Repete("INFORMACAO COMPLEMENTAR DO CONTRIBUINTE#", 5000));
  inf.InfAdic().SetInfAdFisco(Repete("INFORMACAO ADICIONAL DE INTERESSE DO FISCO ", 2000));
  auto det = inf.Det();
  det.Clear();
  const std::string descricao = Repete("a " + std::string(40, 'b') + " ", 120);
  const std::string informacao = Repete("X#", 500);
  for (int i = 0; i < 990; ++i) {
    auto item = det.Add();
    item.SetNItem(std::to_string(i + 1));
    auto prod = item.Prod();
    prod.SetCProd(Repete("P" + std::to_string(i) + "-", 60));
    prod.SetXProd(descricao);
    prod.SetNCM("64035990");
    prod.SetCFOP("5102");
    prod.SetUCom("UNIDAD");
    prod.SetQCom("99999999999.9999");
    prod.SetVUnCom("9999999999.9999999999");
    prod.SetVProd("9999999999999.99");
    item.SetInfAdProd(informacao);
  }
  return nfedom::DocumentXML(proc.GetOwnerDocument());
}

long CampoKb(const char* campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  const std::string prefixo = std::string(campo) + ":";
  while (std::getline(status, linha))
    if (linha.rfind(prefixo, 0) == 0) return std::stol(linha.substr(prefixo.size()));
  return 0;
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

// The largest document's DANFE: its pages, and the process's peak resident
// memory above what it held before the job. The process has drawn a DANFE
// before (the fonts are loaded once per process, as in the server), and each
// job starts with the freed heap given back and the peak reset to the
// present.
void BM_DanfeMaiorDocumento(benchmark::State& state) {
  const std::string xml = MaiorDocumento();
  {
    TfrmKelvoDanfe400 primeiro;
    primeiro.SetXML(Venda());
    primeiro.Pdf();
  }
  int paginas = 0;
  long picoKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const long antes = CampoKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    state.ResumeTiming();
    TfrmKelvoDanfe400 danfe;
    danfe.SetXML(xml);
    danfe.SaveToFile(kArquivo);
    paginas = danfe.NumeroPaginas();
    picoKb = std::max(picoKb, CampoKb("VmHWM") - antes);
  }
  state.counters["paginas"] = paginas;
  state.counters["pico_mb"] = static_cast<double>(picoKb) / 1024.0;
  state.counters["pdf_mb"] = static_cast<double>(std::filesystem::file_size(kArquivo)) / 1048576.0;
  std::remove(kArquivo.c_str());
}
BENCHMARK(BM_DanfeMaiorDocumento)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
