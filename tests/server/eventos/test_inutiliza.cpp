// The voiding of number ranges (TInutilizaXML and
// TPexoInutiliza::ExecutaInutilizacao) against the SEFAZ stand-in over real
// TLS, which checks each inutNFe against its official schema and verifies
// its infInut signature with xmlsec1, and against the Zandor stand-in.

#include <gtest/gtest.h>

#include "FakeUtil.h"
#include "FakeZandor.h"
#include "OperacoesSefazTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"
#include "server/tipos/inutilizacao/uPexoInutiliza.h"

using namespace tezmo::test;
using tezmo::fakes::FakeZandor;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

// A voiding of numbers 10 to 12 of series 1 for state `uf`.
std::string Pedido(const std::string& versao = "4.00", const std::string& uf = "35", const std::string& prefixo = "ID",
                   const std::string& just = "Falha no sistema de faturamento") {
  const std::string id = prefixo + uf + "24" + kCnpjEmpresa + "55001000000010000000012";
  return "0000;" + versao + ";INUTILIZACAO\n1000;" + id + "\n1100;2;INUTILIZAR;" + uf + ";24;" + kCnpjEmpresa +
         ";55;1;10;12;  " + just + "  \n10501;ERP\n";
}

// The request `pedido` for the single number `numero` in place of 10 to 12,
// its Id with it.
std::string ComNumero(std::string pedido, int numero) {
  const std::string n = std::to_string(numero), nove = std::string(9 - n.size(), '0') + n;
  pedido.replace(pedido.find(";10;12;"), 7, ";" + n + ";" + n + ";");
  pedido.replace(pedido.find("000000010000000012"), 18, nove + nove);
  return pedido;
}

class Inutilizacao : public TTesteOperacao<TInutilizaXML> {
 protected:
  Inutilizacao() : TTesteOperacao("INUTILIZACAO") {}
};

TEST(InutilizaXML, TheMessageTakesTheRequestsValuesAndItsIdAlwaysStartsWithId) {
  for (const char* prefixo : {"ID", "id", ""}) {
    SCOPED_TRACE(prefixo);
    TInutilizaXML leitor;
    ASSERT_NO_THROW(leitor.LerRequisicao(Pedido("4.00", "35", prefixo, "Falha <grave> & geral")));
    const std::string id = std::string("35") + "24" + kCnpjEmpresa + "55001000000010000000012";
    EXPECT_EQ(leitor.ChaveNfe(), id);
    EXPECT_EQ(leitor.Emitente(), kCnpjEmpresa);
    EXPECT_EQ(leitor.Versao(), "4.00");
    EXPECT_NE(leitor.Xml().find("<infInut Id=\"ID" + id + "\">"), std::string::npos);
    // Trimmed and escaped ("&" is the ERP text's "e").
    EXPECT_NE(leitor.Xml().find("<xJust>Falha &lt;grave&gt; e geral</xJust>"), std::string::npos) << leitor.Xml();
    EXPECT_NE(leitor.Xml().find("<cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>55</mod><serie>1</serie>"
                                "<nNFIni>10</nNFIni><nNFFin>12</nNFFin>"),
              std::string::npos);
  }
}

TEST_F(Inutilizacao, AHomologatedVoidingEndsAt9WithItsAnswerAndA14FieldLine) {
  const auto sequencia = Requisicao(Pedido());
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  SemViolacoes();  // schema inutNFe_v4.00.xsd and the infInut signature
  const auto pedidos = ops.Pedidos("inutNFe");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Sufixo, "NFeInutilizacao4");
  EXPECT_FALSE(pedidos[0].TemCabecalho);
  EXPECT_NE(pedidos[0].Mensagem.find("<Signature"), std::string::npos);

  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  const std::string resposta = Coluna(sequencia, "XML_RETORNO");
  EXPECT_NE(resposta.find("<retInutNFe"), std::string::npos);
  EXPECT_NE(Coluna(sequencia, "XML_ENVIADO").find("<Signature"), std::string::npos);

  const auto linha = ops.UltimaLinha();
  ASSERT_EQ(linha.size(), 14u);
  EXPECT_EQ(ops.KindUltimaLinha(), "2");
  const std::vector<std::string> esperado{"", "2", SeparaTagXml(resposta, "verAplic", false), "102",
                                          "Inutilização de número homologado", "35", "24", kCnpjEmpresa, "55", "1",
                                          "10", "12", SeparaTagXml(resposta, "dhRecbto", false),
                                          SeparaTagXml(resposta, "nProt", false)};
  EXPECT_EQ(linha, esperado);
  EXPECT_FALSE(linha[13].empty());
}

TEST_F(Inutilizacao, ARejectionAlsoEndsAt9WithItsCodeAndALine) {
  TRoteiroSefaz recusa;
  recusa.CStat = "241";
  recusa.XMotivo = "Rejeição: Um número da faixa já foi utilizado; NF-e 11";
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, recusa);
  const auto sequencia = Requisicao(Pedido());
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "241");
  const auto linha = ops.UltimaLinha();
  ASSERT_EQ(linha.size(), 14u);  // the ";" of the text cannot add a field
  EXPECT_EQ(linha[3], "241");
  EXPECT_EQ(linha[4], "Rejeição: Um número da faixa já foi utilizado, NF-e 11");
  EXPECT_EQ(linha[13], "");
}

// State 29 has its own 3.10 service; version 4.00 uses the 4.00 service
// whatever the state. The 3.10 header carries the message's cUF.
TEST_F(Inutilizacao, TheServiceFollowsTheVersionThenTheState) {
  struct TCaso {
    const char *layout, *versao, *uf, *sufixo;
    bool cabecalho;
  };
  const TCaso casos[] = {{"4.00", "4.00", "29", "NFeInutilizacao4", false},
                         {"3.10", "3.10", "29", "NfeInutilizacao", true},
                         {"3.10", "3.10", "35", "NfeInutilizacao2", true}};
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.versao) + " " + caso.uf);
    ops.Servicos(caso.layout);
    // Each case its own range: the stand-in remembers the ranges voided.
    const auto sequencia = Requisicao(ComNumero(Pedido(caso.versao, caso.uf), 20 * static_cast<int>(&caso - casos + 1)));
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    const auto pedido = ops.Pedidos("inutNFe").back();
    EXPECT_EQ(pedido.Sufixo, caso.sufixo);
    EXPECT_EQ(pedido.TemCabecalho, caso.cabecalho);
    EXPECT_EQ(pedido.cUF, caso.cabecalho ? caso.uf : "");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
    EXPECT_EQ(ops.UltimaLinha()[5], caso.uf);
  }
  SemViolacoes();  // inutNFe_v3.10.xsd as well
}

// The message goes out in the version of the service the set's column
// names, whatever version the request names (a 3.10 request to a 4.00
// service, a 4.00 one to a 3.10 service); a row stored with the version
// already written into its message (by an earlier version of the server,
// with the row still in flight) is sent as it was stored.
TEST_F(Inutilizacao, TheMessageCarriesTheVersionOfTheSetsServiceAndARowStoredWithItsVersionIsSentAsStored) {
  struct TCaso {
    const char* nome;
    const char* versaoDoPedido;    // of record 0000
    const char* versaoDoConjunto;  // HOM_NFEINUTILIZACAO_VER
    const char* servico;           // its address's service
    const char* versaoGravada;     // written into the stored message; "": left to the operation
    const char* versaoEnviada;
  };
  const TCaso casos[] = {{"set 4.00", "4.00", "4.00", "NFeInutilizacao4", "", "4.00"},
                         {"3.10 request, set 4.00", "3.10", "4.00", "NFeInutilizacao4", "", "4.00"},
                         {"set 3.10", "4.00", "3.10", "NfeInutilizacao2", "", "3.10"},
                         {"stored 4.00", "4.00", "4.00", "NFeInutilizacao4", "4.00", "4.00"}};
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ops.Instalacao().Executa("update QZEV_WEBSERVICE set HOM_NFEINUTILIZACAO = :U, HOM_NFEINUTILIZACAO_VER = :V",
                             {{"U", TValor::Texto(ops.Sefaz().Url("hom", "aut", caso.servico))},
                              {"V", TValor::Texto(caso.versaoDoConjunto)}});
    const auto sequencia = Requisicao(ComNumero(Pedido(caso.versaoDoPedido), 40 + 2 * static_cast<int>(&caso - casos)));
    const std::string guardada = Coluna(sequencia, "XML_ORIGINAL");
    ASSERT_NE(guardada.find("versao=\"@VERSAO_INUT@\""), std::string::npos) << guardada;
    if (*caso.versaoGravada)
      ops.Instalacao().Executa("update QZEV_REQANDAMENTO set XML_ORIGINAL = :X where SEQUENCIA = :S",
                               {{"X", TValor::Memo(TrocaSemCaixa(guardada, "@VERSAO_INUT@", caso.versaoGravada))},
                                {"S", TValor::Inteiro(sequencia)}});
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    const auto pedido = ops.Pedidos("inutNFe").back();
    EXPECT_EQ(pedido.Sufixo, caso.servico);
    EXPECT_NE(pedido.Mensagem.find(std::string("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"") +
                                   caso.versaoEnviada + "\">"),
              std::string::npos)
        << pedido.Mensagem;
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  }
  SemViolacoes();
}

// Only the message's own placeholder takes the version: the same text in
// the ERP's justification goes out as the ERP wrote it.
TEST_F(Inutilizacao, AJustificationHoldingTheVersionsPlaceholderGoesOutAsWritten) {
  const auto sequencia = Requisicao(Pedido("4.00", "35", "ID", "Falha @VERSAO_INUT@ no faturamento"));
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  const std::string mensagem = ops.Pedidos("inutNFe").back().Mensagem;
  EXPECT_NE(mensagem.find("versao=\"4.00\"><infInut"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find("<xJust>Falha @VERSAO_INUT@ no faturamento</xJust>"), std::string::npos) << mensagem;
  SemViolacoes();
}

// The connection reset after the voiding went out: it may be voided at
// SEFAZ, so the row waits (0, 9013) without a line; sent again at the next
// tick, SEFAZ's "already voided" is answered as the voiding done, once.
TEST_F(Inutilizacao, AnAnswerLostIsSettledBySendingAgain) {
  TRoteiroSefaz falha;
  falha.Falha = TFalhaFake::ResetAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, falha);
  const auto sequencia = Requisicao(Pedido());
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 0);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  EXPECT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  ASSERT_EQ(ops.Estrada().Linhas().size(), 1u);
  const auto campos = ops.UltimaLinha();
  EXPECT_EQ(campos[3], "102");
  EXPECT_EQ(campos[4].rfind(kTextoFaixaJaInutilizada, 0), 0u) << campos[4];
  EXPECT_NE(campos[4].find("256"), std::string::npos);
  EXPECT_EQ(ops.Pedidos("inutNFe").size(), 2u);
}

// The ERP asks again for a range this installation voided: SEFAZ's
// "already voided" (256) is the voiding done, answered 102 with the first
// homologation's date and protocol when its answer came back, without a
// protocol when it was lost (the first row then settles on its own). One
// line per request.
TEST_F(Inutilizacao, ASecondRequestForARangeThisInstallationVoidedIsAnsweredAsVoided) {
  auto faixa = [](int inicio, int fim) {
    const std::string ini = std::to_string(inicio), fin = std::to_string(fim);
    return "0000;4.00;INUTILIZACAO\n1000;ID3524" + std::string(kCnpjEmpresa) + "55001" +
           std::string(9 - ini.size(), '0') + ini + std::string(9 - fin.size(), '0') + fin +
           "\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa + ";55;1;" + ini + ";" + fin +
           ";Falha no sistema de faturamento\n10501;ERP\n";
  };
  // The first answer came back.
  const auto primeira = Requisicao(faixa(10, 12));
  ASSERT_TRUE(Executa(primeira)) << motivo;
  const auto homologada = ops.UltimaLinha();
  ASSERT_EQ(homologada[3], "102");
  ASSERT_FALSE(homologada[13].empty());
  const auto segunda = Requisicao(faixa(10, 12));
  ASSERT_TRUE(Executa(segunda)) << motivo;
  EXPECT_EQ(Coluna(segunda, "CODIGO_STATUS"), "102");
  auto campos = ops.UltimaLinha();
  EXPECT_EQ(campos[3], "102");
  EXPECT_EQ(campos[4].rfind(kTextoFaixaJaInutilizada, 0), 0u) << campos[4];
  EXPECT_NE(campos[4].find("256"), std::string::npos);
  EXPECT_EQ(campos[12], homologada[12]);
  EXPECT_EQ(campos[13], homologada[13]);
  EXPECT_EQ(ops.KindUltimaLinha(), "2");
  EXPECT_EQ(ops.Estrada().Linhas().size(), 2u);

  // The first answer was lost.
  TRoteiroSefaz corte;
  corte.Falha = TFalhaFake::ResetAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, corte);
  const auto perdida = Requisicao(faixa(20, 21));
  EXPECT_FALSE(Executa(perdida));
  const auto repetida = Requisicao(faixa(20, 21));
  ASSERT_TRUE(Executa(repetida)) << motivo;
  campos = ops.UltimaLinha();
  EXPECT_EQ(campos[3], "102");
  EXPECT_NE(campos[4].find("256"), std::string::npos);
  ASSERT_TRUE(Executa(perdida)) << motivo;
  EXPECT_EQ(ops.UltimaLinha()[3], "102");
  EXPECT_EQ(ops.Estrada().Linhas().size(), 4u);
  // ... and settled before the ERP asked again.
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, corte);
  const auto assentada = Requisicao(faixa(40, 41));
  EXPECT_FALSE(Executa(assentada));
  ASSERT_TRUE(Executa(assentada)) << motivo;
  ASSERT_TRUE(Executa(Requisicao(faixa(40, 41)))) << motivo;
  EXPECT_EQ(ops.UltimaLinha()[3], "102");
  EXPECT_EQ(ops.Estrada().Linhas().size(), 6u);
}

// A server restored from a copy taken before it voided a range sends that
// voiding again: SEFAZ holds the very range (563, or a 256 whose answer
// names it), so the range is voided, answered 102 with the protocol SEFAZ's
// answer gives or saying it gave none. A real 256 that names no range (the
// number voided may be a smaller range's) keeps SEFAZ's refusal.
TEST_F(Inutilizacao, ARangeSefazHoldsVoidedIsAnsweredAsVoidedAfterARestore) {
  // The old server voided numbers 10 to 12 after the copy was taken: the
  // restored database holds neither its row nor its line.
  const auto antiga = Requisicao(Pedido());
  ASSERT_TRUE(Executa(antiga)) << motivo;
  ASSERT_EQ(ops.UltimaLinha()[3], "102");
  ops.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
  ops.Instalacao().Executa("delete from qzevsaida");

  const auto restaurada = Requisicao(Pedido());
  ASSERT_TRUE(Executa(restaurada)) << motivo;
  EXPECT_EQ(Coluna(restaurada, "CODIGO_STATUS"), "102");
  auto linha = ops.UltimaLinha();
  EXPECT_EQ(linha[3], "102");
  EXPECT_EQ(linha[4].rfind(kTextoFaixaInutilizadaSemProtocolo, 0), 0u) << linha[4];
  EXPECT_NE(linha[4].find("256"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(linha.begin() + 5, linha.begin() + 12),
            (std::vector<std::string>{"35", "24", kCnpjEmpresa, "55", "1", "10", "12"}));
  EXPECT_EQ(linha[13], "");
  EXPECT_EQ(ops.Pedidos("inutNFe").size(), 2u);

  // A voiding of the same range exists, its protocol in SEFAZ's text or not.
  const struct {
    const char *nome, *motivo, *texto, *protocolo;
  } duplicadas[] = {
      {"with its protocol",
       "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização [nProt:135240000000777]",
       kTextoFaixaInutilizadaNaSefaz, "135240000000777"},
      {"without a protocol", "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização",
       kTextoFaixaInutilizadaSemProtocolo, ""},
  };
  for (const auto& duplicada : duplicadas) {
    SCOPED_TRACE(duplicada.nome);
    ops.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
    TRoteiroSefaz roteiro;
    roteiro.CStat = "563";
    roteiro.XMotivo = duplicada.motivo;
    ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, roteiro);
    const auto sequencia = Requisicao(Pedido());
    ASSERT_TRUE(Executa(sequencia)) << motivo;
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
    linha = ops.UltimaLinha();
    EXPECT_EQ(linha[3], "102");
    EXPECT_EQ(linha[4].rfind(duplicada.texto, 0), 0u) << linha[4];
    EXPECT_NE(linha[4].find("563"), std::string::npos);
    EXPECT_EQ(linha[13], duplicada.protocolo);
    EXPECT_EQ(ops.KindUltimaLinha(), "2");
  }

  // SEFAZ's own 256 (MS, 2015) names only its state: a number of the range
  // is voided, maybe by a smaller range, and the refusal stands.
  const std::string real =
      TXmlLido(LeArquivo(PastaFontes() + "/../shared/sefaz-answers/retInutNFe-256-1.xml")).TextoDoElemento("retInutNFe");
  ASSERT_FALSE(real.empty());
  TRoteiroSefaz roteiro;
  roteiro.Documento = real;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, roteiro);
  ops.Instalacao().Executa(
      "insert into QZEV_ESTADOS (COD_UF, DES_UF, WS_AUTORIZACAO, WS_EVENTOS, WS_EPEC, WS_SVC, WS_EVENTO_UF)"
      " values (50, 'MS', 1, 3, 1, 1, 3)");
  ops.Instalacao().Executa("delete from QZEV_REQANDAMENTO");
  const auto mato = Requisicao(Pedido("4.00", "50"));
  ASSERT_TRUE(Executa(mato)) << motivo;
  EXPECT_EQ(Coluna(mato, "CODIGO_STATUS"), "256");
  linha = ops.UltimaLinha();
  EXPECT_EQ(linha[3], "256");
  EXPECT_EQ(linha[5], "50");
  EXPECT_EQ(ops.Estrada().Linhas().size(), 4u);
}

// A call that never left (nothing listens) is answered as a failure.
TEST_F(Inutilizacao, ACallThatNeverLeftIsAnsweredAsAFailure) {
  ops.Sefaz().Para();
  const auto sequencia = Requisicao(Pedido());
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 8);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9012");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind("Erro ao enviar Inutilização: [", 0), 0u);
  EXPECT_TRUE(ops.Estrada().RespondePendente(sequencia));
  ASSERT_EQ(ops.Estrada().Linhas().size(), 1u);
  EXPECT_EQ(ops.UltimaLinha()[3], "9012");
  EXPECT_EQ(ops.UltimaLinha()[5], "35");
  EXPECT_EQ(ops.KindUltimaLinha(), "2");
}

// The answer is kept before the line: a line the ERP's table refuses is
// kept on the row (at 8) beside SEFAZ's answer, and nothing is sent again.
TEST_F(Inutilizacao, ARefusedLineIsKeptOnTheRowBesideTheAnswer) {
  const auto sequencia = Requisicao(Pedido());
  ops.Instalacao().Executa(
      "create trigger recusa before insert on qzevsaida begin select raise(abort, 'tabela recusada'); end");
  ASSERT_TRUE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 8);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  EXPECT_NE(Coluna(sequencia, "DESCR_STATUS").find(" - Retorno pendente (kind 2): ["), std::string::npos);
  EXPECT_NE(Coluna(sequencia, "XML_RETORNO").find("<cStat>102</cStat>"), std::string::npos);
  EXPECT_EQ(ops.Pedidos("inutNFe").size(), 1u);
}

TEST_F(Inutilizacao, AMessageThatCannotBeSignedEndsAt3With9007WithoutACall) {
  const auto sequencia = Requisicao(Pedido());
  ops.Instalacao().Executa(
      "update QZEV_REQANDAMENTO set XML_ORIGINAL = '<inutNFe><tpAmb>2</tpAmb><cUF>35</cUF></inutNFe>'");
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9007");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS").rfind("Erro ao assinar XML da nota: ", 0), 0u);
  EXPECT_TRUE(ops.Pedidos("inutNFe").empty());
}

TEST_F(Inutilizacao, ThroughZandorTheLineStartsWithTheServicesIdAndHasAnEmptyThirdField) {
  FakeZandor zandor = ops.Estrada().NovoZandor();
  ConfiguracaoNFe->SetTipoIntegracao("M");
  ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  const auto sequencia = Requisicao(Pedido());
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  ASSERT_EQ(zandor.Requisicoes().size(), 1u);
  const auto pedido = zandor.Requisicoes()[0];
  EXPECT_EQ(pedido.Caminho, "NFe/Inutiliza");
  EXPECT_EQ(pedido.Campos.at("CNPJ"), kCnpjEmpresa);
  EXPECT_EQ(pedido.Campos.at("nNFIni"), "10");
  EXPECT_EQ(pedido.Campos.at("nNFFin"), "12");
  EXPECT_EQ(pedido.Campos.at("serie"), "1");
  EXPECT_EQ(pedido.Campos.at("xJust"), "Falha no sistema de faturamento");
  EXPECT_TRUE(zandor.Violacoes().empty()) << ::testing::PrintToString(zandor.Violacoes());
  EXPECT_TRUE(ops.Sefaz().Requisicoes().empty());
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  const auto linha = ops.UltimaLinha();
  ASSERT_EQ(linha.size(), 14u);
  EXPECT_FALSE(linha[0].empty());
  EXPECT_EQ(linha[1], "2");
  EXPECT_EQ(linha[2], "");
  EXPECT_EQ(linha[3], "102");
  EXPECT_EQ(linha[5], "35");
  EXPECT_EQ(linha[8], "55");
  EXPECT_FALSE(linha[13].empty());
}

// A document of the service whose result is of another range is not
// stored: the voiding waits to be settled, and the next answer is the one
// the ERP gets.
TEST_F(Inutilizacao, ThroughZandorAResultOfAnotherRangeIsNotStored) {
  FakeZandor zandor = ops.Estrada().NovoZandor();
  ConfiguracaoNFe->SetTipoIntegracao("M");
  ConfiguracaoNFe->SetUrlZandor(zandor.UrlBase());
  const std::string retorno =
      "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
      "<verAplic>Z</verAplic><cStat>102</cStat><xMotivo>Inutilização de número homologado</xMotivo><cUF>35</cUF>"
      "<ano>24</ano><CNPJ>" + std::string(kCnpjEmpresa) + "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni>"
      "<nNFFin>99</nNFFin><dhRecbto>2024-12-10T10:15:30-03:00</dhRecbto><nProt>135240000009997</nProt></infInut>"
      "</retInutNFe>";
  tezmo::fakes::TRespostaZandor resposta;
  resposta.Corpo = R"({"ID":"ID1","cStat":"102","xMotivo":"Inutilização de número homologado",)"
                   R"("nProt":"135240000009997","XmlCompactado":")" +
                   tezmo::fakes::Base64(tezmo::fakes::Gzip(retorno)) + "\"}";
  zandor.Roteiriza("NFe/Inutiliza", resposta);
  const auto sequencia = Requisicao(Pedido());
  EXPECT_FALSE(Executa(sequencia));
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 0);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_NE(Coluna(sequencia, "DESCR_STATUS")
                .find("Inutilização do serviço Zandor não confere com a faixa enviada: nNFFin [99] esperado [12]"),
            std::string::npos)
      << Coluna(sequencia, "DESCR_STATUS");
  EXPECT_TRUE(ops.Estrada().Linhas().empty());

  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 9);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
  ASSERT_EQ(ops.Estrada().Linhas().size(), 1u);
  EXPECT_EQ(ops.UltimaLinha()[11], "12");
}

}  // namespace
