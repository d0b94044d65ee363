// The frame of the 4.00 builder: the request fields it takes, the infNFe
// attributes, the builder's failure path and its log lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "TestSupport.h"
#include "TxtTeste.h"
#include "docmodel/nfedom.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uPastaPrograma.h"

using namespace tezmo::test;

namespace {

// An element <x> inside the text element `campo` of `grupo`, put by the
// frame: the text element no longer holds a single text node.
void PoeElementoDentro(const nfedom::Node& grupo, const char* campo) {
  for (xmlNodePtr filho = grupo.GetDOMNode()->children; filho; filho = filho->next) {
    if (filho->type == XML_ELEMENT_NODE && xmlStrEqual(filho->name, BAD_CAST campo)) {
      nfedom::NodeList<nfedom::Node>(nfedom::Node(grupo.GetOwnerDocument(), filho), "x").Add();
    }
  }
}

class Quadro400 : public ::testing::Test {
 protected:
  PastaProgramaTemporaria programa;
};

TEST_F(Quadro400, EmailRecordsJoinTheirContentsWhateverTheirKind) {
  const std::pair<const char*, const char*> casos[] = {
      {"10100;1;a@x.com\n10100;2;b@x.com", "a@x.com;b@x.com"},
      {"10100;1;\n10100;1;b@x.com", "b@x.com"},
      {"10100;1;a@x.com\n10100;1;", "a@x.com;"},
      {"", ""},
  };
  for (const auto& [registros, email] : casos) {
    SCOPED_TRACE(registros);
    TConversao400 conversao;
    Converte(Requisicao(registros), conversao);
    EXPECT_EQ(conversao.email, email);
  }
}

TEST_F(Quadro400, LastPrintRecordStandsEvenWhenEmpty) {
  TConversao400 conversao;
  Converte(Requisicao("10500;HP_LASER;3\n10500; ;"), conversao);
  EXPECT_EQ(conversao.impressora, "");
  EXPECT_EQ(conversao.copia, "");
  TConversao400 outra;
  Converte(Requisicao("10500;HP_LASER; 3 "), outra);
  EXPECT_EQ(outra.impressora, "HP_LASER");
  EXPECT_EQ(outra.copia, "3");
}

TEST_F(Quadro400, SecondIdentifierRecordWinsAndAttributesComeVersionFirst) {
  const std::string xml = NFe400(Requisicao("2000;4.00;"));
  EXPECT_EQ(xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
                      "Id=\"\"><ide>",
                      0),
            0u)
      << xml;
}

// Lines whose id matches no record, blanks around an id included, change
// nothing; the header lines are passed over.
TEST_F(Quadro400, UnknownRecordIdsArePassedOver) {
  const std::string simples = NFe400(Requisicao("3000;A"));
  EXPECT_EQ(NFe400(Requisicao("\n3000;A\n3000 ;B\n 3100;0;00\n3008;L1;1\n9999;X\n10501;1")),
            simples);
}

TEST_F(Quadro400, EmptyRequestStillGivesTheAlwaysWrittenGroups) {
  const std::string xml = NFe400("0000;4.00;ENVIO");
  EXPECT_THAT(Filhos(xml, "/n:NFe/n:infNFe"),
              ::testing::ElementsAre("ide", "emit", "total", "transp", "infAdic"));
  EXPECT_THAT(Consulta(xml, "/n:NFe/n:infNFe/n:ide/n:verProc"),
              ::testing::ElementsAre("QZEV_4.22"));
  EXPECT_EQ(Filhos(xml, "/n:NFe/n:infNFe/n:total/n:ICMSTot").size(), 19u);
  EXPECT_EQ(xml.find("<ICMS/>"), std::string::npos);
}

// A document-model error while building (here an auxiliary value that is not
// plain text) fails the builder alone: 9009, its message, no XML.
TEST_F(Quadro400, BuilderErrorGives9009AndNoXml) {
  TProcessaTXT400 processo;
  const auto ide = processo.oNfeAux400().NFe().InfNFe().Ide();
  ide.SetCUF("35");
  PoeElementoDentro(ide, "cUF");
  processo.SetXml("antigo");
  const TResultadoOperacao montagem = processo.MontaNota400();
  EXPECT_FALSE(montagem.sucesso);
  EXPECT_EQ(montagem.cStat, TCodigoPexo::cpMontagemNfe);
  EXPECT_EQ(montagem.xMotivo, "Element \"cUF\" does not contain a single text node");
  EXPECT_EQ(processo.Xml(), "");
  const std::string log = LeArquivo(NomeArquivoLog(Now()));
  const size_t erro =
      log.find("Erro Monta Nota 4.00: [9009-Element \"cUF\" does not contain a single text node]");
  ASSERT_NE(erro, std::string::npos);
  EXPECT_LT(log.find("Montando XML da NFe"), erro);
  EXPECT_GT(log.find("Fim da montagem do XML"), erro);
}

// The reader passes a builder failure on as it is.
TEST_F(Quadro400, ReaderReturnsTheBuildersFailure) {
  TProcessaTXT400 processo;
  processo.SetMensagem({"0000;4.00;ENVIO", "3000;A"});
  const auto ide = processo.oNfeAux400().NFe().InfNFe().Ide();
  ide.SetCNF("1");
  PoeElementoDentro(ide, "cNF");
  const TResultadoOperacao montagem = processo.MontaXml400();
  EXPECT_FALSE(montagem.sucesso);
  EXPECT_EQ(montagem.cStat, TCodigoPexo::cpMontagemNfe);
  EXPECT_EQ(processo.Xml(), "");
}

// A log file that cannot be written escapes the reader before it starts.
TEST(Quadro400SemLog, LogFailureBeforeReadingReachesTheCaller) {
  PastaTemporaria pasta;
  DefinePastaPrograma(pasta.Caminho());  // no Log folder
  TProcessaTXT400 processo;
  processo.SetMensagem({"0000;4.00;ENVIO"});
  EXPECT_THROW(static_cast<void>(processo.MontaXml400()), std::exception);
}

}  // namespace
