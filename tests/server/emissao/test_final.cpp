// Finalisation (TPexoEnvio::ExecutaFinal): the ERP's return line of an
// emission, from the stored protocol or from the row's error.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

// Checks the step that closes an emission by writing the ERP's return line to qzevsaida. A row is
// put in QZEV_REQANDAMENTO at a chosen SITUACAO, sent first with ExecutaEnvio when the case needs
// a stored document, and moved to 8 by plain SQL in place of printing. ExecutaFinal then runs on a
// new operation, and its result is checked along with the line and, in some cases, the row. The
// fixture gives each test its own estrada, with the company inserted before any request.
class Final : public ::testing::Test {
 protected:
  void SetUp() override { estrada.InsereEmpresa(kCnpjEmpresa); }
  TEstradaEnvio estrada;
};

TEST_F(Final, APrintedNfeGetsTheTwelveFieldAuthorisationLine) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  // What the printing step leaves.
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");

  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaFinal();
  EXPECT_TRUE(resultado.sucesso);
  // The line and the row's end are written together.
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  // The expected fields come from the stored protocol, since its number and receipt time are not
  // constants of the test.
  const std::string protocolo = SeparaTagXml(estrada.XmlNota(), "protNFe", true);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  // Stops here on a short line, because the checks below index up to field 11.
  ASSERT_EQ(campos.size(), 12u);
  const std::string nProt = SeparaTagXml(protocolo, "nProt", false);
  // With an empty nProt, fields 0 and 5 could match as "ID" and "" and prove nothing.
  EXPECT_FALSE(nProt.empty());
  EXPECT_EQ(campos[0], "ID" + nProt);
  EXPECT_EQ(campos[1], "2");
  EXPECT_EQ(campos[2], "FAKE-SEFAZ-PROT-1.0");
  EXPECT_EQ(campos[3], kChave400);
  EXPECT_EQ(campos[4], SeparaTagXml(protocolo, "dhRecbto", false));
  EXPECT_EQ(campos[5], nProt);
  // The digest is taken from the XML sent, which ties the line to that document and not just to
  // its protocol.
  EXPECT_EQ(campos[6], SeparaTagXml(estrada.Coluna(sequencia, "XML_ENVIADO"), "DigestValue", false));
  EXPECT_EQ(campos[7], "100");
  EXPECT_EQ(campos[8], "Autorizado o uso da NF-e");
  EXPECT_EQ(campos[9], "1");
  EXPECT_EQ(campos[10], "");
  EXPECT_EQ(campos[11], "");
  // Three columns in one comparison; a NULL in one of them would make the whole SQL concatenation
  // NULL and fail it.
  EXPECT_EQ(estrada.Instalacao().Valor("select KIND || '/' || STATUS || '/' || ID_EMPRESA from qzevsaida"),
            std::string("0/0/") + kCnpjEmpresa + "@1@1");
  EXPECT_NE(estrada.Instalacao().LogDoDia().find("Retorno ao ERP gravado com sucesso para a NF-e: [" +
                                                 std::string(kChave400) + "]"),
            std::string::npos);
}

TEST_F(Final, ARowInErrorGetsTheRefusalLineEvenWithoutADocument) {
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 3);
  // The text holds a semicolon and a line break on purpose: unescaped, either would split the
  // ERP's line.
  estrada.Instalacao().Executa(
      "update QZEV_REQANDAMENTO set CODIGO_STATUS = 9012, DESCR_STATUS = :TEXTO",
      {{"TEXTO", TValor::Memo("Erro ao enviar NFe: [x]; falha\r\nde rede")}});
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaFinal();
  EXPECT_TRUE(resultado.sucesso);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  // Still twelve fields, with 0, 4 to 6, 10 and 11 empty. The semicolon becomes a comma, and CR
  // and LF become one blank each, hence the two blanks in "falha  de rede".
  EXPECT_EQ(linhas[0],
            std::string(";2;TezmoNFe 4.22;") + kChave400 + ";;;;9012;Erro ao enviar NFe: [x], falha  de rede;1;;");
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
}

TEST_F(Final, APrintedRowWithoutItsDocumentEndsIn9023WithoutALine) {
  // Inserted directly at 8 and never sent, so no document was stored for it.
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 8);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->ExecutaFinal();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9023");
  EXPECT_EQ(resultado.xMotivo,
            std::string("Nfe não encontrada para finalizar processo de emissão - Chave: [") + kChave400 + "]");
  EXPECT_TRUE(estrada.Linhas().empty());
}

// A return line the ERP's table refuses was not written: the step says so
// (9021 and its text), for a row in error as for a printed one.
TEST_F(Final, AReturnLineThatCannotBeWrittenIsNotReportedAsWritten) {
  const auto autorizada = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(autorizada)->ExecutaEnvio().sucesso);
  // Has no where clause, so it must run before the second row is inserted, or that row would leave
  // 3 too.
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  const auto recusada = estrada.InsereEnvio(Nfe400(), 3);
  // Created only after the sending; abort undoes the insert, and its message is the cause expected
  // at the end of xMotivo.
  estrada.Instalacao().Executa(
      "create trigger recusa_saida before insert on qzevsaida begin select raise(abort, 'saida recusada'); end");
  for (const auto sequencia : {autorizada, recusada}) {
    auto operacao = estrada.Operacao(sequencia);
    const TResultadoOperacao resultado = operacao->ExecutaFinal();
    EXPECT_FALSE(resultado.sucesso) << sequencia;
    EXPECT_EQ(resultado.cStat.Texto(), "9021") << sequencia;
    EXPECT_EQ(resultado.xMotivo, std::string("Erro ao gravar retorno: [") + kChave400 + "] - saida recusada");
  }
  EXPECT_TRUE(estrada.Linhas().empty());
}

}  // namespace

namespace {

// Builds its own estrada with the flag set, so it does not use the fixture.
TEST(FinalNs2, AnAnswerWithPrefixedElementsStillGivesAValidNfeProcAndLine) {
  TEstradaEnvio estrada(true);
  estrada.InsereEmpresa(kCnpjEmpresa);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
  // Guards the premise: without the prefix in the stored answer, the checks below would pass
  // without testing it.
  ASSERT_NE(estrada.Coluna(sequencia, "XML_RETORNO").find("<ns2:protNFe"), std::string::npos);
  EXPECT_EQ(estrada.Situacao(sequencia), 4);
  std::string erros;
  EXPECT_TRUE(ValidaSchema(estrada.XmlNota(), "procNFe_v4.00.xsd", erros)) << erros;

  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  EXPECT_EQ(campos[3], kChave400);
  EXPECT_EQ(campos[7], "100");
  // Field 5 is the protocol number; a value here shows it was found despite the prefix.
  EXPECT_FALSE(campos[5].empty());
}

}  // namespace
