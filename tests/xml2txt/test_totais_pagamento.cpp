// Records 4000 to 9800: totals, transport, billing, payment, additional data,
// and where the three variants differ.

#include <gtest/gtest.h>

#include "NfeTeste.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;
using xml2txt::Variant;

// Three trailers, of which just the last has an RNTC, and two volumes, of which just the first has
// seals: a line out of order, or a seal put under the wrong volume, shows in the ids or fields.
// The carrier has a CPF and no CNPJ, which the 3.10 case below depends on.
const std::string kTransporte =
    "<transp><modFrete>0</modFrete><transporta><CPF>12345678909</CPF><xNome>Transportador</xNome>"
    "<xEnder>Rua T</xEnder><xMun>Campinas</xMun><UF>SP</UF></transporta>"
    "<retTransp><vServ>100.00</vServ><vBCRet>100.00</vBCRet><pICMSRet>12.00</pICMSRet><vICMSRet>12.00</vICMSRet>"
    "<CFOP>5353</CFOP><cMunFG>3509502</cMunFG></retTransp>"
    "<veicTransp><placa>ABC1D23</placa><UF>SP</UF></veicTransp>"
    "<reboque><placa>REB0001</placa><UF>SP</UF></reboque><reboque><placa>REB0002</placa><UF>MG</UF></reboque>"
    "<reboque><placa>REB0003</placa><UF>PR</UF><RNTC>123</RNTC></reboque>"
    "<vol><qVol>2</qVol><esp>Caixa</esp><pesoL>10.000</pesoL><lacres><nLacre>L-1</nLacre></lacres>"
    "<lacres><nLacre>L-2</nLacre></lacres></vol><vol><qVol>1</qVol><esp>Pallet</esp></vol></transp>";

// The second payment alone carries indPag and a card, and there is no vTroco, so the 6500 lines
// expected from this text come without a change amount in the document.
const std::string kPagamento =
    "<cobr><dup><nDup>001</nDup><dVenc>2024-02-15</dVenc><vDup>5.00</vDup></dup>"
    "<dup><nDup>002</nDup><dVenc>2024-03-15</dVenc><vDup>5.00</vDup></dup></cobr>"
    "<pag><detPag><tPag>01</tPag><vPag>4.00</vPag></detPag><detPag><indPag>1</indPag><tPag>03</tPag>"
    "<vPag>6.00</vPag><card><tpIntegra>2</tpIntegra><CNPJ>01027058000191</CNPJ><tBand>01</tBand>"
    "<cAut>AUT123</cAut></card></detPag></pag>"
    "<infIntermed><CNPJ>22333444000155</CNPJ><idCadIntTran>loja-1</idCadIntTran></infIntermed>"
    "<infAdic><infCpl>Pedido 123</infCpl></infAdic>"
    "<infRespTec><CNPJ>33444555000166</CNPJ><xContato>Suporte</xContato><email>a@b.com</email>"
    "<fone>1133334444</fone></infRespTec>";

// Puts the two fragments into an otherwise default document and returns its converted lines; an
// empty fragment leaves that part without content. Callers that name no variant get the Server
// one.
std::vector<std::string> LinhasCom(Layout layout, const std::string& transp, const std::string& fim,
                                   Variant variant = Variant::Server) {
  PartesNfe partes;
  partes.transp = transp;
  partes.fim = fim;
  return Linhas(MontaNfe(layout, partes), variant);
}

TEST(TotaisEnvio, TotaisPorLayout) {
  // Absent totals keep their place as empty fields, so the second 10.00 stays in its column and
  // the line ends in a semicolon.
  EXPECT_EQ(DoRegistro(LinhasCom(Layout::V400, "", ""), "4000")[0],
            "4000;10.00;1.80;;;;;;;;;;;;;;;;;;;;10.00;");
  EXPECT_EQ(Campos(DoRegistro(LinhasCom(Layout::V400, "", ""), "4000")[0]).size(), 24u);
  EXPECT_EQ(Campos(DoRegistro(LinhasCom(Layout::V310, "", ""), "4000")[0]).size(), 20u);
  std::string xml = MontaNfe(Layout::V400, {});
  // The 10 is the length of "</ICMSTot>", so the groups go in just after it, and the 0 means
  // nothing is overwritten. The tag has to be there: npos plus 10 wraps round to 9 and would
  // insert inside the start of the text.
  xml.replace(xml.find("</ICMSTot>") + 10, 0,
              "<ISSQNtot><vServ>50.00</vServ><dCompet>2024-01-15</dCompet><cRegTrib>6</cRegTrib></ISSQNtot>"
              "<retTrib><vRetPIS>1.00</vRetPIS><vRetPrev>2.00</vRetPrev></retTrib>");
  const auto linhas = Linhas(xml);
  EXPECT_EQ(DoRegistro(linhas, "4100")[0], "4100;50.00;;;;;2024-01-15;;;;;;6");
  EXPECT_EQ(DoRegistro(linhas, "4200")[0], "4200;1.00;;;;;;2.00");
}

TEST(TransporteEnvio, TransportadorReboquesVolumesELacres) {
  const auto l400 = LinhasCom(Layout::V400, kTransporte, "");
  // Seals follow their own volume: 5700, its two 5710, then the second 5700, which has none.
  EXPECT_EQ(IdsEntre(l400, "5000", "5999"),
            (std::vector<std::string>{"5000", "5100", "5200", "5300", "5400", "5400", "5400", "5700", "5710", "5710",
                                      "5700"}));
  EXPECT_EQ(DoRegistro(l400, "5100")[0], "5100;12345678909;Transportador;;Rua T;Campinas;SP");
  EXPECT_EQ(DoRegistro(l400, "5400")[2], "5400;REB0003;PR;123");
  EXPECT_EQ(DoRegistro(l400, "5700")[0], "5700;2;Caixa;;;10.000;");
  EXPECT_EQ(DoRegistro(l400, "5710"), (std::vector<std::string>{"5710;L-1", "5710;L-2"}));
  // 3.10 carries the carrier's CNPJ alone; the line still comes out.
  EXPECT_EQ(DoRegistro(LinhasCom(Layout::V310, kTransporte, ""), "5100")[0], "5100;;Transportador;;Rua T;Campinas;SP");
  // A wagon alone gives 5500, with no empty carrier, vehicle, trailer or volume lines around it.
  EXPECT_EQ(IdsEntre(LinhasCom(Layout::V400, "<transp><modFrete>9</modFrete><vagao>V1</vagao></transp>", ""), "5000",
                     "5999"),
            (std::vector<std::string>{"5000", "5500"}));
}

// For 4.00, Server writes 6600 after the payments, Folder writes it before them, and SingleFile
// leaves out both 6500 and 6600. In 3.10 the same input yields just the two 6100 and the 7000.
TEST(PagamentoEnvio, CaudaDoTextoPorVariante) {
  struct Caso {
    Layout layout;
    Variant variant;
    std::vector<std::string> cauda;
  } casos[] = {
      {Layout::V400, Variant::Server, {"6100", "6100", "6500", "6510", "6510", "6550", "6600", "7000", "9800"}},
      {Layout::V400, Variant::Folder, {"6100", "6100", "6500", "6600", "6510", "6510", "6550", "7000", "9800"}},
      {Layout::V400, Variant::SingleFile, {"6100", "6100", "6510", "6510", "6550", "7000", "9800"}},
      {Layout::V310, Variant::Server, {"6100", "6100", "7000"}},
      {Layout::V310, Variant::Folder, {"6100", "6100", "7000"}},
  };
  for (const Caso& caso : casos) {
    const auto linhas = LinhasCom(caso.layout, "<transp><modFrete>9</modFrete></transp>", kPagamento, caso.variant);
    EXPECT_EQ(IdsEntre(linhas, "6000", "9999"), caso.cauda);
    // IdsEntre looks only at 6000 to 9999, so this also catches a line with a lower id written
    // after the tail.
    EXPECT_EQ(Ids(linhas).back(), caso.cauda.back());
  }
  const auto linhas = LinhasCom(Layout::V400, "", kPagamento);
  // With payments but no vTroco, Server writes the change as 0.
  EXPECT_EQ(DoRegistro(linhas, "6500")[0], "6500;0");
  EXPECT_EQ(DoRegistro(linhas, "6510"), (std::vector<std::string>{"6510;01;4.00;;", "6510;03;6.00;1;"}));
  EXPECT_EQ(DoRegistro(linhas, "6550")[0], "6550;2;01027058000191;01;AUT123");
  EXPECT_EQ(DoRegistro(linhas, "6600")[0], "6600;22333444000155;loja-1");
  EXPECT_EQ(DoRegistro(linhas, "6100")[0], "6100;001;2024-02-15;5.00");
  EXPECT_EQ(DoRegistro(linhas, "9800")[0], "9800;33444555000166;Suporte;a@b.com;1133334444;;");
}

TEST(PagamentoEnvio, TrocoInformadoEPagamentoAusente) {
  const std::string troco = "<pag><detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>10.00</vTroco></pag>";
  // A change amount given in the document brings 6500 out even in SingleFile, which omits it when
  // there is none.
  for (Variant variant : {Variant::Server, Variant::Folder, Variant::SingleFile})
    EXPECT_EQ(DoRegistro(LinhasCom(Layout::V400, "", troco, variant), "6500"),
              (std::vector<std::string>{"6500;10.00"}));
  // An empty vTroco with no detPag gives no 6500 at all, not the 0 seen above.
  EXPECT_TRUE(DoRegistro(LinhasCom(Layout::V400, "", "<pag><vTroco></vTroco></pag>"), "6500").empty());
  EXPECT_TRUE(IdsEntre(LinhasCom(Layout::V400, "", ""), "6000", "9999").empty());
}

TEST(InformacoesEnvio, TextoLivreNaoCriaLinhasNemCampos) {
  // The carriage return is written as &#13; because an XML parser turns a literal one before a
  // line feed into a single line feed. The text then imitates a 0000 header on a line of its own.
  const auto linhas = LinhasCom(Layout::V400, "",
                                "<infAdic><infAdFisco>Fisco;nota</infAdFisco><infCpl>Linha um&#13;\nLinha dois;"
                                "\n0000;4.00;ENVIO</infCpl></infAdic>");
  const auto info = DoRegistro(linhas, "7000");
  ASSERT_EQ(info.size(), 1u);
  // CR and LF become one space each, hence the two spaces after "um", and each semicolon becomes a
  // comma.
  EXPECT_EQ(info[0], "7000;Fisco,nota;Linha um  Linha dois, 0000,4.00,ENVIO");
  EXPECT_EQ(DoRegistro(linhas, "0000").size(), 1u);
}

TEST(InformacoesEnvio, UmBrancoFazORegistroAparecer) {
  PartesNfe partes;
  // A single space counts as content, so 2180 is written and keeps the blank, with its other field
  // empty.
  partes.ide = "<xJust> </xJust>";
  EXPECT_EQ(DoRegistro(Linhas(MontaNfe(Layout::V400, partes)), "2180"), (std::vector<std::string>{"2180;; "}));
}

}  // namespace
