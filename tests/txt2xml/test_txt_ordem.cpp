// The NF-e does not depend on the order of the records that are free to
// move: records are shuffled (with a fixed seed each round) and the XML
// stays byte for byte the same. What is not free stays in place: a record
// that opens an entry keeps its children after it (an item its item
// records, a declaration its additions, a volume its seals, a payment its
// card), and records that add to one list keep their relative order (one
// id, or the reference records 2110 to 2150, which share the NFref list).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "TestSupport.h"
#include "TxtTeste.h"

using namespace tezmo::test;

namespace {

// A record with the records that belong to it.
struct TBloco {
  std::string id;
  std::vector<std::string> linhas;
  std::vector<TBloco> filhos;  // shuffled among themselves too
};

std::string Id(const std::string& linha) { return linha.substr(0, linha.find(';')); }

// Blocks of one list keep their order among themselves.
std::string Lista(const std::string& id) { return id >= "2110" && id <= "2150" ? "NFref" : id; }

// Which ids open an entry, and which ids belong to such an entry.
bool Pertence(const std::string& pai, const std::string& id) {
  if (pai == "3000") return id > "3000" && id <= "3600";
  if (pai == "3001") return id == "3002";
  if (pai == "3005") return id == "3007";
  if (pai == "5700") return id == "5710";
  if (pai == "6510") return id == "6550";
  return false;
}

std::vector<TBloco> Blocos(const std::vector<std::string>& linhas, size_t& i,
                           const std::string& pai) {
  std::vector<TBloco> blocos;
  while (i < linhas.size() && (pai.empty() || Pertence(pai, Id(linhas[i])))) {
    TBloco bloco{Id(linhas[i]), {linhas[i]}, {}};
    ++i;
    // The children of an item: its declarations and export details with
    // their own children, and its other records.
    bloco.filhos = Blocos(linhas, i, bloco.id);
    blocos.push_back(std::move(bloco));
  }
  return blocos;
}

// Shuffles the blocks, then gives the places that blocks of one list took
// back to them in their first order.
void Embaralha(std::vector<TBloco>& blocos, std::mt19937& gerador) {
  for (auto& bloco : blocos) Embaralha(bloco.filhos, gerador);
  std::vector<TBloco> embaralhados = blocos;
  std::shuffle(embaralhados.begin(), embaralhados.end(), gerador);
  std::map<std::string, std::vector<TBloco*>> porId;
  for (auto& bloco : blocos) porId[Lista(bloco.id)].push_back(&bloco);
  std::map<std::string, size_t> proximo;
  std::vector<TBloco> resultado;
  for (const auto& bloco : embaralhados) {
    const std::string lista = Lista(bloco.id);
    resultado.push_back(*porId[lista][proximo[lista]++]);
  }
  blocos = std::move(resultado);
}

void Junta(const std::vector<TBloco>& blocos, std::string& texto) {
  for (const auto& bloco : blocos) {
    for (const auto& linha : bloco.linhas) texto += linha + "\n";
    Junta(bloco.filhos, texto);
  }
}

std::string Permuta(const std::string& requisicao, unsigned semente) {
  const auto linhas = Linhas(requisicao);
  size_t i = 1;  // the header stays first
  auto blocos = Blocos(linhas, i, "");
  std::mt19937 gerador(semente);
  Embaralha(blocos, gerador);
  std::string texto = linhas[0] + "\n";
  Junta(blocos, texto);
  return texto;
}

class Ordem400 : public ::testing::TestWithParam<const char*> {
 protected:
  PastaProgramaTemporaria programa;
};

TEST_P(Ordem400, ShuffledRequestGivesTheSameXml) {
  const std::string requisicao = FixtureTxt400(GetParam());
  const std::string esperado = NFe400(requisicao);
  int diferentes = 0;
  for (unsigned semente = 1; semente <= 12; ++semente) {
    const std::string permutada = Permuta(requisicao, semente);
    diferentes += permutada != requisicao;
    ASSERT_EQ(Linhas(permutada).size(), Linhas(requisicao).size());
    EXPECT_EQ(NFe400(permutada), esperado) << "seed " << semente << ":\n" << permutada;
  }
  EXPECT_EQ(diferentes, 12);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Ordem400,
                         ::testing::Values("venda-normal.txt", "devolucao.txt", "simples.txt",
                                           "completa.txt"));

class Ordem310 : public ::testing::TestWithParam<const char*> {};

TEST_P(Ordem310, ShuffledRequestGivesTheSameXml) {
  const std::string requisicao = FixtureTxt310(GetParam());
  const std::string esperado = NFe310(requisicao);
  for (unsigned semente = 1; semente <= 12; ++semente) {
    const std::string permutada = Permuta(requisicao, semente);
    ASSERT_NE(permutada, requisicao);
    EXPECT_EQ(NFe310(permutada), esperado) << "seed " << semente << ":\n" << permutada;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Ordem310,
                         ::testing::Values("venda-st.txt", "devolucao.txt", "exportacao.txt",
                                           "combustivel.txt"));

}  // namespace
