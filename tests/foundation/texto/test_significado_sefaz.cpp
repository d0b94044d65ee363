// The table of what SEFAZ's answer codes mean: the codes each program
// singles out mean what the server, the monitor and the DANFE take them
// for, what a request waiting a code out says is its row's, every code with
// a name has its row, a code needs no name to have one, and no program
// decides a meaning of its own (a list of codes in SQL, a cStat compared
// with a number, a code's waiting text passed by a caller) instead of
// asking the table.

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
#include "foundation/texto/uPexoCodigos.h"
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
      {217, NaoConsta},        {106, NaoConsta},   {204, JaRecebida}, {205, JaRecebida},
      {137, Aguarde},          {256, Recusada},    {999, Paralisada},
      {563, Recusada},         {573, Recusada},    {776, Recusada},
      {494, NaoConsta},        {113, SvcDesativada}, {114, SvcDesativada},
      // SEFAZ's rejections without a row, and what no answer carries.
      {225, Recusada},         {215, Recusada},    {0, Recusada},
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
    EXPECT_EQ(NfeJaRecebida(codigo), caso.significado == JaRecebida);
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
  // One row a code, in the order of the codes.
  EXPECT_TRUE(std::adjacent_find(TabelaSignificadosSefaz().begin(), TabelaSignificadosSefaz().end(),
                                 [](const TLinhaSignificadoSefaz& a, const TLinhaSignificadoSefaz& b) {
                                   return a.codigo >= b.codigo;
                                 }) == TabelaSignificadosSefaz().end());
}

// A request that waits a code out (the service paused, SEFAZ's own failure)
// says what the code's row says: the row's text, and the operator's notice
// once (none for a pause with its end foreseen). Only a pause with no end
// foreseen on the authorisation advises the contingency; SEFAZ's own
// failure (999) says it is SEFAZ's, and advises none.
TEST(SignificadoSefaz, WhatARequestWaitingACodeOutSaysIsItsRows) {
  for (const TLinhaSignificadoSefaz& linha : TabelaSignificadosSefaz()) {
    SCOPED_TRACE(linha.codigo);
    const bool espera = linha.significado == TSignificadoSefaz::Paralisada;
    EXPECT_EQ(linha.espera != nullptr, espera) << "a waiting code has its text, no other code has one";
    if (!espera) {
      EXPECT_TRUE(!linha.aviso && !linha.avisoAutorizacao);
    }
  }
  struct TCaso {
    int codigo;
    bool autorizacao;
    const char* texto;
    const char* aviso;  // none: the log only
  };
  const TCaso casos[] = {
      {108, false, kTextoServicoParalisado, nullptr},
      {108, true, kTextoServicoParalisado, nullptr},
      {109, false, kTextoServicoParalisado, kTextoServicoParalisadoSemPrevisao},
      {109, true, kTextoServicoParalisado, kTextoServicoSemPrevisao},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.codigo) + (caso.autorizacao ? " authorisation" : " event"));
    const TEsperaSefaz espera = EsperaSefaz(TCodigoStatus(caso.codigo), caso.autorizacao);
    EXPECT_STREQ(espera.texto, caso.texto);
    EXPECT_STREQ(espera.aviso, caso.aviso);
  }
  EXPECT_NE(std::string(kTextoServicoSemPrevisao).find("contingência"), std::string::npos);
  for (const bool autorizacao : {false, true}) {
    const TEsperaSefaz erro = EsperaSefaz(TCodigoStatus(999), autorizacao);
    ASSERT_TRUE(erro.texto && erro.aviso);
    for (const std::string texto : {erro.texto, erro.aviso}) {
      EXPECT_EQ(texto.rfind("Erro não catalogado da SEFAZ", 0), 0u) << texto;
      EXPECT_EQ(texto.find("contingência"), std::string::npos) << texto;
      EXPECT_EQ(texto.find("paralisado"), std::string::npos) << texto;
    }
  }
}

// A new code is one row of uSignificadoSefaz.cpp and nothing else: 999 has
// its row and no name, and means what its row says. The table's header
// reaches no other header and only the few units that read the table, so a
// row added, or a meaning changed, rebuilds the table's unit alone.
TEST(SignificadoSefaz, ACodeIsOneRowThatRebuildsOneUnit) {
  const std::string cabecalho = Le(PastaFontes() + "/src/foundation/texto/uCodigoStatus.h");
  EXPECT_FALSE(std::regex_search(cabecalho, std::regex(R"(cs\w+\s*=\s*999\b)")));
  EXPECT_EQ(SignificadoSefaz(LeCodigoStatus("999")), TSignificadoSefaz::Paralisada);
  EXPECT_TRUE(ServicoParalisado(TCodigoStatus(999)));

  std::vector<std::string> leitores;
  for (const auto& arquivo : std::filesystem::recursive_directory_iterator(PastaFontes() + "/src")) {
    const std::string extensao = arquivo.path().extension().string();
    if (extensao != ".cpp" && extensao != ".h") continue;
    if (Le(arquivo.path()).find("#include \"foundation/texto/uSignificadoSefaz.h\"") == std::string::npos) continue;
    EXPECT_EQ(extensao, ".cpp") << arquivo.path() << ": a header that includes the table's spreads its rebuilds";
    leitores.push_back(arquivo.path().filename().string());
  }
  EXPECT_LE(leitores.size(), 10u) << ::testing::PrintToString(leitores);
}

// What a program would write to decide a meaning without the table: a list
// of SEFAZ's codes in its SQL, a cStat's text or a code's number compared
// with an answer, or a code's waiting text passed by a caller (which would
// pass it for every code it waits out).
TEST(SignificadoSefaz, NoProgramKeepsAListOfCodesOfItsOwn) {
  const std::regex sql(R"(CODIGO_STATUS\s*(=|<>|!=|in|not\s+in)\s*\(?\s*[1-9][0-9]{2}\b)", std::regex::icase);
  const std::regex texto(R"(cStat\w*\s*[!=]=\s*"[0-9]{3}")");
  const std::regex numero(R"(TCodigoStatus\(\s*[1-9][0-9]{2}\s*\))");
  const std::regex avisoDaTabela(R"(\bkTexto(ServicoSemPrevisao|ServicoParalisadoSemPrevisao)\b)");
  int unidades = 0;
  for (const auto& arquivo : std::filesystem::recursive_directory_iterator(PastaFontes() + "/src")) {
    const std::string extensao = arquivo.path().extension().string();
    if (extensao != ".cpp" && extensao != ".h") continue;
    ++unidades;
    const std::string fonte = Le(arquivo.path());
    std::smatch achado;
    EXPECT_FALSE(std::regex_search(fonte, achado, sql)) << arquivo.path() << ": " << achado.str();
    EXPECT_FALSE(std::regex_search(fonte, achado, texto)) << arquivo.path() << ": " << achado.str();
    EXPECT_FALSE(std::regex_search(fonte, achado, numero)) << arquivo.path() << ": " << achado.str();
    const std::string nome = arquivo.path().filename().string();
    if (nome != "uSignificadoSefaz.cpp" && nome != "uPexoCodigos.h") {
      EXPECT_FALSE(std::regex_search(fonte, achado, avisoDaTabela)) << arquivo.path() << ": " << achado.str();
    }
    // The monitor names the issuer's cancellation from the event types'
    // table (foundation/requisicao/uTiposEvento.h).
    if (arquivo.path().parent_path().filename() == "monitor") {
      EXPECT_EQ(fonte.find("\"110111\""), std::string::npos) << arquivo.path();
    }
  }
  EXPECT_GT(unidades, 100);
}

}  // namespace
