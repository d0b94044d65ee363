// Time to build an NF-e from a TXT emission request: layout 4.00 (reader,
// builder and the four log lines of each conversion) on its largest fixture,
// and both layouts on generated sales with the same growing number of items.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/texto/uPastaPrograma.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

// The log goes to a scratch program folder.
void PreparaPastaPrograma() {
  static const bool pronta = [] {
    const auto pasta = std::filesystem::temp_directory_path() / "tezmo-bench-txt2xml";
    std::filesystem::create_directories(pasta / "Log");
    DefinePastaPrograma(pasta.string());
    return true;
  }();
  (void)pronta;
}

template <class Processo = TProcessaTXT400, class Monta = decltype(&TProcessaTXT400::MontaXml400)>
void Converte(benchmark::State& state, const std::vector<std::string>& linhas,
              Monta monta = &TProcessaTXT400::MontaXml400) {
  PreparaPastaPrograma();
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

// A sale with `itens` items, each with its product, ICMS, PIS and COFINS, in
// the records of layout 4.00 or 3.10.
std::vector<std::string> Venda(int itens, bool layout400) {
  std::vector<std::string> linhas = {
      layout400 ? "0000;4.00;ENVIO" : "0000;3.10;ENVIO",
      "1000;1",
      std::string("2000;") + (layout400 ? "4.00" : "3.10") +
          ";NFe35261211222333000181550010000012341000012349",
      layout400 ? "2100;35;00001234;VENDA;55;1;1234;2026-12-15T10:30:00-03:00;;1;1;3550308;1;1;9;2;"
                  "1;0;1;0;ERP;0"
                : "2100;35;00001234;VENDA;0;55;1;1234;2026-12-15T10:30:00-03:00;;1;1;3550308;1;1;9;"
                  "2;1;0;1;0;ERP",
      "2200;11222333000181;COMERCIAL TEZMO DE TESTE LTDA;;123456789012;;;;3",
      "2210;RUA DAS FLORES;100;;CENTRO;3550308;SAO PAULO;SP;01001000;1058;BRASIL;1133334444",
      "2300;58321647000103;CLIENTE DESTINO S A;1;244012345112",
      "2310;AVENIDA BRASIL;2500;;JARDIM NOVO;3509502;CAMPINAS;SP;13010000"};
  // Layout 4.00 has three more product fields before EXTIPI.
  const std::string semFiscal = layout400 ? ";;;;;;;" : ";;;;";
  for (int i = 1; i <= itens; ++i) {
    linhas.push_back(
        "3000;P" + std::to_string(i) + ";7891234567895;PARAFUSO SEXTAVADO ACO 10MM;73181500" +
        semFiscal +
        "5102;UN;100.0000;1.5000000000;150.00;7891234567895;UN;100.0000;1.5000000000;;;;;"
        "1;PED123;" +
        std::to_string(i) + ";");
    linhas.push_back("3090;28.50");
    linhas.push_back("3100;0;00;3;150.00;18.00;27.00");
    linhas.push_back("3200;01;150.00;1.65;2.48");
    linhas.push_back("3300;01;150.00;7.60;11.40");
  }
  linhas.push_back(
      "4000;0.00;0.00;0.00;;;;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
      "0.00;0.00;0.00;0.00;0.00;");
  linhas.push_back("5000;9");
  if (layout400) linhas.push_back("6510;01;0.00;0;");
  return linhas;
}

// The same item counts for both layouts, so that their times per item
// stand side by side.
void Tamanhos(benchmark::internal::Benchmark* benchmark) {
  for (int itens : {1, 10, 100, 300, 600, 990}) benchmark->Arg(itens);
  benchmark->Unit(benchmark::kMillisecond)->Complexity();
}

template <class Processo, class Monta>
void Itens(benchmark::State& state, bool layout400, Monta monta) {
  const int itens = static_cast<int>(state.range(0));
  Converte<Processo>(state, Venda(itens, layout400), monta);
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
