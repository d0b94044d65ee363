// The server program itself serving the largest emission SEFAZ takes (as
// many items, up to 990, as its 500 KB message holds signed) whose items'
// texts are all line breaks or all short lines, with
// its data memory bounded far below the service's 2 GB: the NF-e is
// authorised, its DANFE drawn and stored with a bounded number of pages, and
// the ERP gets its one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "danfe/uDanfeItens.h"
#include "foundation/txt/uGruposRepetidos.h"

using namespace tezmo::test;

namespace {

// AddressSanitizer reserves terabytes of shadow memory, which a bound on
// data memory refuses at the start: there the program runs unbounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long long kLimiteDados = 0;
#else
constexpr unsigned long long kLimiteDados = 512ull << 20;
#endif
constexpr int kItens = 990;

// The fixtures' NF-e with its one item repeated `itens` times, each with
// `infAdProd` as its additional information.
std::string NfeComItens(int itens, const std::string& infAdProd) {
  const std::string nfe = Nfe400();
  const size_t inicio = nfe.find("<det nItem=\"1\">");
  const size_t fim = nfe.find("</det>", inicio) + 6;
  std::string det = nfe.substr(inicio, fim - inicio);
  det.insert(det.size() - 6, "<infAdProd>" + infAdProd + "</infAdProd>");
  std::string dets;
  for (int i = 1; i <= itens; ++i)
    dets += std::regex_replace(det, std::regex("nItem=\"1\""), "nItem=\"" + std::to_string(i) + "\"");
  return nfe.substr(0, inicio) + dets + nfe.substr(fim);
}

std::string Repete(const std::string& texto, int vezes) {
  std::string r;
  for (int i = 0; i < vezes; ++i) r += texto;
  return r;
}

// The most items, up to 990, whose NF-e leaves room in SEFAZ's message for
// its signature and lot.
int ItensQueCabem(const std::string& infAdProd) {
  int itens = kItens;
  while (NfeComItens(itens, infAdProd).size() + 8 * 1024 > kMaximoBytesMensagemSefaz) itens -= 10;
  return itens;
}

// Pages of the DANFE of `itens` items when each takes `linhasPorItem` rows.
int PaginasEsperadas(int itens, int linhasPorItem) {
  return static_cast<int>(PaginaItensDanfe(itens * linhasPorItem).size());
}

TEST(ProgramaDanfe, TheLargestEmissionWithItsTextsAllLineBreaksIsAnsweredWithItsDanfeBounded) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  const std::string quebras(500, '#'), linhasCurtas = Repete("LOTE#", 100);
  const int itensQuebras = ItensQueCabem(quebras), itensLinhas = ItensQueCabem(linhasCurtas);
  const struct {
    const char* nome;
    std::string infAdProd;
    int itens;
    int paginas;
    const char* ultimaLinhaDoItem;  // in the text of the DANFE
  } casos[] = {
      // No blank row is printed: each item takes its one row.
      {"500 quebras", quebras, itensQuebras, PaginasEsperadas(itensQuebras, 1), nullptr},
      // 250 lines: the item's row and the bound's rows, the last one cut.
      {"250 linhas", linhasCurtas, itensLinhas, PaginasEsperadas(itensLinhas, 1 + kMaximoLinhasInformacao),
       "LOTE…"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TOperacoesSefaz ops;
    const std::int64_t sequencia = ops.Estrada().InsereEnvio(NfeComItens(c.itens, c.infAdProd), 0);
    TInicioPrograma inicio;
    inicio.limiteDados = kLimiteDados;
    const pid_t pid = IniciaPrograma(ops.Instalacao(), inicio);
    const auto saida = [&] { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); };
    const bool respondida = AguardaEstado(
        [&] {
          return ops.Estrada().Linhas().size() == 1 && ops.Estrada().Coluna(sequencia, "SITUACAO") == "9";
        },
        std::chrono::seconds(300));
    const long pico = PicoMemoriaProcessoMiB(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(respondida) << "peak " << pico << " MiB\n" << saida();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto linhas = ops.Estrada().Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    const auto campos = Campos(linhas[0]);
    ASSERT_GT(campos.size(), 7u) << linhas[0];
    EXPECT_EQ(campos[3], kChave400) << linhas[0];
    EXPECT_EQ(campos[7], "100") << linhas[0];

    const std::string pdf = ops.Instalacao().Pasta() + "/danfe.pdf";
    GravaArquivo(pdf, ops.Nota("DANFE_NFE"));
    std::string info, texto;
    Executa("pdfinfo '" + pdf + "'", &info);
    std::smatch paginas;
    ASSERT_TRUE(std::regex_search(info, paginas, std::regex("Pages: +([0-9]+)"))) << info;
    EXPECT_EQ(std::stoi(paginas[1]), c.paginas);
    Executa("pdftotext -layout -f 2 -l 2 '" + pdf + "' -", &texto);
    EXPECT_EQ(texto.find('#'), std::string::npos);
    EXPECT_NE(texto.find("PEC-001"), std::string::npos) << texto;
    if (c.ultimaLinhaDoItem) {
      EXPECT_NE(texto.find(c.ultimaLinhaDoItem), std::string::npos) << texto;
    }
  }
}

}  // namespace
