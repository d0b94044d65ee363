// The file the ERP imports: its name from the key, Windows-1252, CR LF.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "NfeTeste.h"
#include "TestSupport.h"
#include "xml2txt/uArquivoEntrada.h"

namespace {

using namespace tezmo::test;
using xml2txt::GravaArquivoEntrada;
using xml2txt::NomeArquivoEntrada;

const TDateTime kQuando = EncodeDate(2024, 1, 15) + EncodeTime(9, 5, 7);

TEST(ArquivoEntrada, NomeDaChaveDataEHora) {
  EXPECT_EQ(NomeArquivoEntrada(kChaveTeste, kQuando), std::string(kChaveTeste) + "_20240115_090507_env.txt");
  EXPECT_EQ(NomeArquivoEntrada(kChaveTeste, kQuando, "_env.xml"), std::string(kChaveTeste) + "_20240115_090507_env.xml");
  for (const char* chave : {"3524011234567800019555001000001234100001234X", "../3524011234567800019555001000001234100",
                            "", "352401123456780001955500100000123410000123456"})
    EXPECT_THROW(NomeArquivoEntrada(chave, kQuando), std::invalid_argument) << chave;
}

TEST(ArquivoEntrada, TextoEmWindows1252ComAproximacoes) {
  struct Caso {
    std::string utf8;
    std::string ansi;
  } casos[] = {
      {"Concei\xC3\xA7\xC3\xA3o", "Concei\xE7\xE3o"},            // held by the code page
      {"\xE2\x82\xAC 10", "\x80 10"},                            // euro sign
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "L\xF3" "dz"},            // Polish letters: Ł and ź to plain letters
      {"S\xC5\x9F" "e", "Sse"},                                  // s with cedilla
      {"Jose\xCC\x81", "Jose"},                                  // combining acute dropped
      {"a\xE2\x80\x90" "b", "a-b"},                              // hyphen
      {"\xE4\xB8\xAD!", "?!"},                                   // no plain letter
      {"\xF0\x9F\x98\x80 ok", "? ok"},                           // outside the BMP
      {"bad\xC3", "bad?"},                                       // cut sequence
      {"x\xFFy", "x?y"},                                         // not UTF-8
  };
  for (const Caso& caso : casos) EXPECT_EQ(xml2txt::TextoAnsiAproximado(caso.utf8), caso.ansi) << caso.utf8;
}

TEST(ArquivoEntrada, GravaLinhasComCrLfNaPasta) {
  PastaTemporaria pasta;
  const std::string arquivo =
      GravaArquivoEntrada(pasta.Caminho(), kChaveTeste, {"0000;4.00;ENVIO", "2300;;Jo\xC3\xA3o"}, kQuando);
  EXPECT_EQ(arquivo, pasta / (std::string(kChaveTeste) + "_20240115_090507_env.txt"));
  EXPECT_EQ(LeArquivo(arquivo), "0000;4.00;ENVIO\r\n2300;;Jo\xE3o\r\n");
  const auto entradas = std::filesystem::directory_iterator(pasta.Caminho());
  EXPECT_EQ(std::distance(std::filesystem::begin(entradas), std::filesystem::end(entradas)), 1);
}

TEST(ArquivoEntrada, ChaveRuimOuPastaInexistenteNaoGravaNada) {
  PastaTemporaria pasta;
  EXPECT_THROW(GravaArquivoEntrada(pasta.Caminho(), "../fora", {"0000;4.00;ENVIO"}, kQuando), std::invalid_argument);
  EXPECT_THROW(GravaArquivoEntrada(pasta / "nao-existe", kChaveTeste, {"0000;4.00;ENVIO"}, kQuando),
               std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(pasta.Caminho()));
}

}  // namespace
