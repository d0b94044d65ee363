// The monitor's list of issued NF-e over 100,000 stored documents of about
// 3 KB each: the newest 5,000 read (and the whole counted), as "Consultar"
// without a filter does, with and without the index of their issue date
// that the programs' start-up creates (inotas_emissao). Counter: the rows
// read.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "monitor/uConsultaEmitidas.h"
#include "test_dados_apoio.h"

namespace {

constexpr int kDocumentos = 100000;

void BM_ListaNotasEmitidas(benchmark::State& state) {
  const bool indice = state.range(0) != 0;
  tezmo::test::PastaTemporaria pasta;
  const std::string banco = pasta / "configuracao.db";
  tezmo::test::CriaBaseConfiguracao(banco);
  tezmo::test::ExecutaScriptSqlite(
      banco, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                 std::to_string(kDocumentos) +
                 ")"
                 " insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, CNPJ, CHAVE_NFE, NRO_DOCUMENTO,"
                 " SERIE_DOCUMENTO) select '1@ERP01@MATRIZ', i, '<nfeProc versao=\"4.00\"><dest><xNome>CLIENTE ' || i"
                 " || '</xNome></dest>' || replace(hex(zeroblob(1500)), '0', 'x') || '<vNF>10.00</vNF></nfeProc>',"
                 " datetime('2024-01-01 08:00:00', '+' || (i * 5) || ' minutes'), '12345678000195',"
                 " printf('3524%040d', i), i, 1 from n;" +
                 (indice ? std::string("create index ") + kIndiceNotasEmissao + " on qzevnotas(data_emissao);" : ""));
  auto conexao = ConexaoSQLite(banco, "", "");
  conexao->Open();
  std::size_t lidas = 0;
  for (auto _ : state) lidas = LeNotasEmitidas(conexao, TFiltroEmitidas()).linhas.size();
  state.counters["linhas"] = static_cast<double>(lidas);
}
BENCHMARK(BM_ListaNotasEmitidas)->ArgName("indice")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
