// The server's converter of received documents: the operation frame over
// the mapping (the step's result, its lines, the daily log).

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "docmodel/nfedom.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "server/dfe/uPexoEntrada.h"

namespace {

using tezmo::test::LeArquivo;
using tezmo::test::PastaFontes;

// Runs the converter over whole documents from the shared folder and checks what the caller gets
// back: the result, the lines and the day's log. One converter and one vector of lines serve
// several calls in each test, so anything a conversion leaves behind shows in the next. A document
// that cannot be converted comes back as a result with a code, while text that is not well formed
// leaves as an exception. The temporary program folder is made first in each test, before the
// converter writes its log.
std::string Documento(const std::string& nome) { return LeArquivo(PastaFontes() + "/../shared/" + nome); }

TEST(PexoEntrada, ConverteCadaLayoutEGuardaSoOUltimo) {
  tezmo::test::PastaProgramaTemporaria programa;
  const TPexoEntrada entrada{TContextoOperacao{}};
  std::vector<std::string> texto;
  TResultadoOperacao resultado = entrada.Executa(Documento("realdocs/2017protocoled.xml"), texto);
  ASSERT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_EQ(texto[0], "0000;3.10;ENVIO");
  // The 3.10 document read in its layout: its key is in the lines.
  EXPECT_NE(texto[2].find("35170358716523000119550010000000301000000300"), std::string::npos) << texto[2];

  resultado = entrada.Executa(Documento("dfe-docs/09-procNFe-400a.xml"), texto);
  ASSERT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_EQ(texto[0], "0000;4.00;ENVIO");
  EXPECT_EQ(texto[1], "1000;000000001");
  EXPECT_EQ(texto[2], "2000;4.00;NFe43180906929383000163550010000000261000010301");
  // The old layout's header and key are looked for in each line, not just the first, since lines
  // left over or appended could stand anywhere.
  for (const std::string& linha : texto) {
    EXPECT_NE(linha, "0000;3.10;ENVIO");
    EXPECT_EQ(linha.find("35170358716523000119550010000000301000000300"), std::string::npos);
  }
  EXPECT_TRUE(resultado.cStat.Vazio());
  const std::string log = LeArquivo(NomeArquivoLog(Date()));
  EXPECT_NE(log.find("Montando TXT da NF-e: 43180906929383000163550010000000261000010301"), std::string::npos);
}

TEST(PexoEntrada, FalhaDeixaTextoVazioCodigo9010ELog) {
  tezmo::test::PastaProgramaTemporaria programa;
  const TPexoEntrada entrada{TContextoOperacao{}};
  std::vector<std::string> texto;
  // A good conversion first, so that the lines are full and the empty vector below proves that the
  // failure cleared them.
  ASSERT_TRUE(entrada.Executa(Documento("dfe-docs/09-procNFe-400a.xml"), texto).sucesso);
  TResultadoOperacao resultado = entrada.Executa(Documento("dfe-docs/10-procNFe-nondigit-key.xml"), texto);
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_TRUE(texto.empty());
  EXPECT_EQ(resultado.cStat.Texto(), "9010");
  EXPECT_EQ(resultado.xMotivo.rfind("Erro ao montar TXT da nota - ", 0), 0u) << resultado.xMotivo;
  const std::string log = LeArquivo(NomeArquivoLog(Date()));
  // The error is searched from this position on, so it must come after the line that names the
  // key.
  const auto montando = log.find("Montando TXT da NF-e: 3219110767081300082555001005906225113303793X");
  ASSERT_NE(montando, std::string::npos);
  EXPECT_NE(log.find("Erro ao montar TXT da nota - ", montando), std::string::npos);

  resultado = entrada.Executa(Documento("dfe-docs/02-resNFe-400a.xml"), texto);
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9010");
}

TEST(PexoEntrada, TextoMalFormadoChegaAoChamadorSemMudarNada) {
  tezmo::test::PastaProgramaTemporaria programa;
  const TPexoEntrada entrada{TContextoOperacao{}};
  std::vector<std::string> texto;
  TResultadoOperacao resultado = entrada.Executa(Documento("dfe-docs/09-procNFe-400a.xml"), texto);
  ASSERT_TRUE(resultado.sucesso);
  const auto antes = texto;
  // The exception leaves before the assignment, so resultado still holds the success of the first
  // call.
  EXPECT_THROW(resultado = entrada.Executa("<nfeProc versao=\"4.00\"><NFe>", texto), nfedom::Error);
  EXPECT_EQ(texto, antes);
  EXPECT_TRUE(resultado.sucesso);
  EXPECT_TRUE(resultado.cStat.Vazio());
}

}  // namespace
