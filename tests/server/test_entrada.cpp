// The server's converter of received documents: the operation frame over
// the mapping (result code and text, Texto, the daily log).

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "docmodel/nfedom.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "server/dfe/uPexoEntrada.h"

namespace {

using tezmo::test::LeArquivo;
using tezmo::test::PastaFontes;

// Feeds documents to a TPexoEntrada that is reused within each test, to show what one run leaves
// for the next. A success replaces the text, a document that can't be converted empties it and
// sets 9010, and malformed XML reaches the caller as an exception with the earlier text kept. Each
// test first creates a temporary program folder, and the log is read back from the file named for
// today.
std::string Documento(const std::string& nome) { return LeArquivo(PastaFontes() + "/../shared/" + nome); }

TEST(PexoEntrada, ConverteCadaLayoutEGuardaSoOUltimo) {
  tezmo::test::PastaProgramaTemporaria programa;
  TPexoEntrada entrada;
  EXPECT_TRUE(entrada.Texto().empty());
  entrada.SetXml(Documento("realdocs/2017protocoled.xml"));
  ASSERT_TRUE(entrada.Executa()) << entrada.XMotivo();
  EXPECT_EQ(entrada.Texto()[0], "0000;3.10;ENVIO");
  EXPECT_EQ(entrada.oNfeAux310().ProtNFe().InfProt().ChNFe(), "35170358716523000119550010000000301000000300");

  entrada.SetXml(Documento("dfe-docs/09-procNFe-400a.xml"));
  ASSERT_TRUE(entrada.Executa()) << entrada.XMotivo();
  EXPECT_EQ(entrada.Texto()[0], "0000;4.00;ENVIO");
  EXPECT_EQ(entrada.Texto()[1], "1000;000000001");
  EXPECT_EQ(entrada.Texto()[2], "2000;4.00;NFe43180906929383000163550010000000261000010301");
  // Leftovers of the 3.10 run would show up as its header or its key.
  for (const std::string& linha : entrada.Texto()) {
    EXPECT_NE(linha, "0000;3.10;ENVIO");
    EXPECT_EQ(linha.find("35170358716523000119550010000000301000000300"), std::string::npos);
  }
  // A success leaves the code empty instead of setting one.
  EXPECT_TRUE(entrada.CStat().empty());
  const std::string log = LeArquivo(NomeArquivoLog(Date()));
  EXPECT_NE(log.find("Montando TXT da NF-e: 43180906929383000163550010000000261000010301"), std::string::npos);
}

TEST(PexoEntrada, FalhaDeixaTextoVazioCodigo9010ELog) {
  tezmo::test::PastaProgramaTemporaria programa;
  TPexoEntrada entrada;
  entrada.SetXml(Documento("dfe-docs/09-procNFe-400a.xml"));
  // Fills the text first, so that finding it empty later proves the failure cleared it.
  ASSERT_TRUE(entrada.Executa());
  entrada.SetXml(Documento("dfe-docs/10-procNFe-nondigit-key.xml"));
  EXPECT_FALSE(entrada.Executa());
  EXPECT_TRUE(entrada.Texto().empty());
  EXPECT_EQ(entrada.CStat(), "9010");
  EXPECT_EQ(entrada.XMotivo().rfind("Erro ao montar TXT da nota - ", 0), 0u) << entrada.XMotivo();
  const std::string log = LeArquivo(NomeArquivoLog(Date()));
  // The second search starts where this one hit, so the error has to follow the start line of the
  // same key. The ASSERT keeps npos from being used as that starting point.
  const auto montando = log.find("Montando TXT da NF-e: 3219110767081300082555001005906225113303793X");
  ASSERT_NE(montando, std::string::npos);
  EXPECT_NE(log.find("Erro ao montar TXT da nota - ", montando), std::string::npos);

  // A summary, not a full NF-e: it ends in 9010 too, without an exception.
  entrada.SetXml(Documento("dfe-docs/02-resNFe-400a.xml"));
  EXPECT_FALSE(entrada.Executa());
  EXPECT_EQ(entrada.CStat(), "9010");
}

TEST(PexoEntrada, TextoMalFormadoChegaAoChamadorSemMudarNada) {
  tezmo::test::PastaProgramaTemporaria programa;
  TPexoEntrada entrada;
  entrada.SetXml(Documento("dfe-docs/09-procNFe-400a.xml"));
  ASSERT_TRUE(entrada.Executa());
  const auto antes = entrada.Texto();
  // The elements are never closed, so this is a parsing error and not a failed conversion.
  entrada.SetXml("<nfeProc versao=\"4.00\"><NFe>");
  EXPECT_THROW(entrada.Executa(), nfedom::Error);
  EXPECT_EQ(entrada.Texto(), antes);
  EXPECT_TRUE(entrada.CStat().empty());
}

}  // namespace
