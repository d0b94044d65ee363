// The table of what SEFAZ's answer codes mean: the codes each program
// singles out mean what the server, the monitor and the DANFE take them
// for, every code with a name has its row, and no program decides a
// meaning of its own (a list of codes in SQL, a cStat compared with a
// number's text) instead of asking the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uSignificadoSefaz.h"

using tezmo::test::PastaFontes;

namespace {

std::string Le(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

TEST(SignificadoSefaz, TheCodesTheProgramsSingleOutMeanWhatTheyActOn) {
  using enum TSignificadoSefaz;
  struct TCaso {
    int codigo;
    TSignificadoSefaz significado;
  };
  const TCaso casos[] = {
      {100, Autorizada},       {150, Autorizada},  {110, Denegada},   {301, Denegada},
      {302, Denegada},         {303, Denegada},    {101, Cancelada},  {151, Cancelada},
      {102, Inutilizada},      {135, EventoRegistrado}, {136, EventoRegistrado}, {155, EventoRegistrado},
      {108, Paralisada},       {109, Paralisada},  {103, Aguarde},    {105, Aguarde},
      {656, Aguarde},          {104, Processada},  {128, Processada}, {138, Processada},
      {217, NaoConsta},        {106, NaoConsta},   {204, Aguarde},    {205, Aguarde},
      {137, Aguarde},          {256, Recusada},
      {563, Recusada},         {573, Recusada},    {776, Recusada},
      {494, NaoConsta},        {113, SvcDesativada}, {114, SvcDesativada},
      // SEFAZ's rejections without a row, and what no answer carries.
      {225, Recusada},         {999, Recusada},    {0, Recusada},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.codigo);
    const TCodigoStatus codigo(caso.codigo);
    EXPECT_EQ(SignificadoSefaz(codigo), caso.significado);
    EXPECT_EQ(UsoAutorizado(codigo), caso.significado == Autorizada);
    EXPECT_EQ(UsoDenegado(codigo), caso.significado == Denegada);
    EXPECT_EQ(NfeCancelada(codigo), caso.significado == Cancelada);
    EXPECT_EQ(ServicoParalisado(codigo), caso.significado == Paralisada);
    EXPECT_EQ(::EventoRegistrado(codigo), caso.significado == EventoRegistrado);
    EXPECT_EQ(NfeNaoConsta(codigo), caso.significado == NaoConsta);
    EXPECT_EQ(::SvcDesativada(codigo), caso.significado == SvcDesativada);
  }
  EXPECT_EQ(SignificadoSefaz(TCodigoStatus()), Recusada);
  EXPECT_FALSE(UsoAutorizado(TCodigoPexo::cpEnvioSemResposta));
  // The lists the monitor's queries bind, in the order of the codes.
  EXPECT_EQ(CodigosSefaz({EventoRegistrado}), (std::vector<int>{135, 136, 155}));
  EXPECT_EQ(CodigosSefaz({Inutilizada}), (std::vector<int>{102}));
  EXPECT_EQ(CodigosSefaz({Autorizada, Cancelada}), (std::vector<int>{100, 101, 150, 151}));
}

// A code given a name (TCodigoSefaz) is one some program singles out: its
// row says what it means. The names are read from the enum's own text, so
// a name added without its row fails here.
TEST(SignificadoSefaz, EveryNamedCodeHasItsRowOnce) {
  const std::string cabecalho = Le(PastaFontes() + "/src/foundation/texto/uCodigoStatus.h");
  const std::size_t inicio = cabecalho.find("enum class TCodigoSefaz");
  ASSERT_NE(inicio, std::string::npos);
  const std::string corpo = cabecalho.substr(inicio, cabecalho.find("};", inicio) - inicio);
  const std::regex valor(R"((cs\w+)\s*=\s*(\d+))");
  std::vector<int> nomeados;
  for (auto it = std::sregex_iterator(corpo.begin(), corpo.end(), valor); it != std::sregex_iterator(); ++it) {
    const int numero = std::stoi((*it)[2]);
    nomeados.push_back(numero);
    const auto& tabela = TabelaSignificadosSefaz();
    EXPECT_EQ(std::count_if(tabela.begin(), tabela.end(),
                            [&](const TLinhaSignificadoSefaz& l) { return static_cast<int>(l.codigo) == numero; }),
              1)
        << (*it)[1] << " = " << numero << " has no row (or more than one) in uSignificadoSefaz.cpp";
  }
  ASSERT_FALSE(nomeados.empty());
  EXPECT_EQ(nomeados.size(), TabelaSignificadosSefaz().size()) << "a row of a code the enum does not name";
  EXPECT_TRUE(std::is_sorted(TabelaSignificadosSefaz().begin(), TabelaSignificadosSefaz().end(),
                             [](const TLinhaSignificadoSefaz& a, const TLinhaSignificadoSefaz& b) {
                               return a.codigo < b.codigo;
                             }));
}

// What a program would write to decide a meaning without the table: a list
// of SEFAZ's codes in its SQL, or a cStat's text compared with a code.
TEST(SignificadoSefaz, NoProgramKeepsAListOfCodesOfItsOwn) {
  const std::regex sql(R"(CODIGO_STATUS\s*(=|<>|!=|in|not\s+in)\s*\(?\s*[1-9][0-9]{2}\b)", std::regex::icase);
  const std::regex texto(R"(cStat\w*\s*[!=]=\s*"[0-9]{3}")");
  int unidades = 0;
  for (const auto& arquivo : std::filesystem::recursive_directory_iterator(PastaFontes() + "/src")) {
    const std::string extensao = arquivo.path().extension().string();
    if (extensao != ".cpp" && extensao != ".h") continue;
    ++unidades;
    const std::string fonte = Le(arquivo.path());
    std::smatch achado;
    EXPECT_FALSE(std::regex_search(fonte, achado, sql)) << arquivo.path() << ": " << achado.str();
    EXPECT_FALSE(std::regex_search(fonte, achado, texto)) << arquivo.path() << ": " << achado.str();
  }
  EXPECT_GT(unidades, 100);
}

}  // namespace
