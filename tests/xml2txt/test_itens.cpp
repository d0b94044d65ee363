// Records 3000 to 3090: the item loop and the product's detail groups.

#include <gtest/gtest.h>

#include "NfeTeste.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;

// The plain tax group for tests that look at other records. It adds one 3100 behind the product's
// records.
const std::string kIcms00 = "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC>"
                            "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00></ICMS>";

// A document with a single item, so the first line of any record belongs to it. The product text
// goes into the item as given and the tax text replaces kIcms00, which callers must repeat if they
// still want it.
std::vector<std::string> LinhasDoItem(Layout layout, const std::string& prod, const std::string& imposto = kIcms00) {
  PartesNfe partes;
  partes.itens = {Item(prod, imposto)};
  return Linhas(MontaNfe(layout, partes));
}

TEST(ItensEnvio, NveJuntadoPorItemEContagemDeCampos) {
  PartesNfe partes;
  // Three, one and no NVE, to cover joining, a single value without separator and an empty field,
  // each in its own item so that values carried over from the item before would show.
  partes.itens = {Item("<NVE>AA0001</NVE><NVE>AB0002</NVE><NVE>AC0003</NVE>", kIcms00),
                  Item("<NVE>ZZ9999</NVE>", kIcms00), Item("", kIcms00)};
  for (Layout layout : {Layout::V400, Layout::V310}) {
    const auto linhas = DoRegistro(Linhas(MontaNfe(layout, partes)), "3000");
    ASSERT_EQ(linhas.size(), 3u);
    // The 4.00 record has three fields more; the count must hold whatever the item leaves out.
    const std::size_t campos = layout == Layout::V400 ? 28u : 25u;
    EXPECT_EQ(Campos(linhas[0])[5], "AA0001##AB0002##AC0003");
    EXPECT_EQ(Campos(linhas[1])[5], "ZZ9999");
    EXPECT_EQ(Campos(linhas[2])[5], "");
    for (const auto& linha : linhas) EXPECT_EQ(Campos(linha).size(), campos) << linha;
  }
  const auto l400 = DoRegistro(Linhas(MontaNfe(Layout::V400, partes)), "3000");
  // The whole line of an item without optional values: six empty fields between NCM and CFOP, four
  // before indTot and three at the end, 28 with the id.
  EXPECT_EQ(l400[2], "3000;P1;SEM GTIN;Produto;61091000;;;;;;;5102;UN;1.0000;10.00;10.00;SEM GTIN;UN;1.0000;10.00;;;;;1;;;");
}

TEST(ItensEnvio, ProdutoCom4_00ExclusivosNasPosicoesDoLayout) {
  const auto linha = DoRegistro(
      LinhasDoItem(Layout::V400, "<CEST>0100100</CEST><indEscala>S</indEscala><CNPJFab>11222333000181</CNPJFab>"
                                 "<cBenef>SP123456</cBenef><EXTIPI>01</EXTIPI><xPed>PED-9</xPed><nItemPed>3</nItemPed>"
                                 "<nFCI>12345678-1234-1234-1234-123456789012</nFCI>"),
      "3000")[0];
  const auto c = Campos(linha);
  // Index 0 is the record id. Indexes 6 to 10 are fields that stay empty in the plain line of the
  // test above, between NVE and CFOP.
  EXPECT_EQ(c[6], "0100100");
  EXPECT_EQ(c[7], "S");
  EXPECT_EQ(c[8], "11222333000181");
  EXPECT_EQ(c[9], "SP123456");
  EXPECT_EQ(c[10], "01");
  EXPECT_EQ(c[25], "PED-9");
  EXPECT_EQ(c[27], "12345678-1234-1234-1234-123456789012");
}

TEST(ItensEnvio, DeclaracoesDeImportacaoEAdicoesAninhadas) {
  // Declarations with two, one and no additions, so that the order of the records alone must tell
  // which addition belongs to which declaration.
  const std::string di =
      "<DI><nDI>DI-1</nDI><dDI>2024-01-02</dDI><xLocDesemb>Santos</xLocDesemb><UFDesemb>SP</UFDesemb>"
      "<dDesemb>2024-01-03</dDesemb><tpViaTransp>1</tpViaTransp><vAFRMM>12.50</vAFRMM><tpIntermedio>1</tpIntermedio>"
      "<cExportador>EXP1</cExportador><adi><nAdicao>1</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>F1</cFabricante></adi>"
      "<adi><nAdicao>2</nAdicao><nSeqAdic>2</nSeqAdic><cFabricante>F2</cFabricante></adi></DI>"
      "<DI><nDI>DI-2</nDI><dDI>2024-01-05</dDI><xLocDesemb>Paranagua</xLocDesemb><UFDesemb>PR</UFDesemb>"
      "<dDesemb>2024-01-06</dDesemb><tpViaTransp>1</tpViaTransp><tpIntermedio>1</tpIntermedio>"
      "<cExportador>EXP2</cExportador><adi><nAdicao>7</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>F7</cFabricante>"
      "<nDraw>20240001</nDraw></adi></DI><DI><nDI>DI-3</nDI><dDI>2024-01-07</dDI><xLocDesemb>Itajai</xLocDesemb>"
      "<UFDesemb>SC</UFDesemb><dDesemb>2024-01-08</dDesemb><tpViaTransp>1</tpViaTransp><tpIntermedio>1</tpIntermedio>"
      "<cExportador>EXP3</cExportador></DI>";
  for (Layout layout : {Layout::V400, Layout::V310}) {
    const auto linhas = LinhasDoItem(layout, di);
    // Each 3001 is followed by its own 3002 before the next 3001 begins. Nothing in a 3002 names
    // its declaration, so grouping all 3001 first would lose the link.
    EXPECT_EQ(IdsEntre(linhas, "3000", "3002"),
              (std::vector<std::string>{"3000", "3001", "3002", "3002", "3001", "3002", "3001"}));
    EXPECT_EQ(DoRegistro(linhas, "3001")[0], "3001;DI-1;2024-01-02;Santos;SP;2024-01-03;1;12.50;1;;;EXP1");
    // The third addition overall is the only one of DI-2, after the two of DI-1. Its unused fourth
    // field stays empty so that nDraw keeps its place.
    EXPECT_EQ(DoRegistro(linhas, "3002")[2], "3002;7;1;F7;;20240001");
  }
}

TEST(ItensEnvio, ExportacaoVeiculoArmaCombustivelERecopi) {
  // The three detExport have both nDraw and exportInd, only exportInd, and only nDraw. The key is
  // wrapped in std::string once because two plain character pointers cannot be added.
  const std::string prod =
      "<detExport><nDraw>D1</nDraw><exportInd><nRE>RE1</nRE><chNFe>" + std::string(kChaveTeste) +
      "</chNFe><qExport>1.0000</qExport></exportInd></detExport>"
      "<detExport><exportInd><nRE>RE2</nRE><chNFe>" + kChaveTeste + "</chNFe><qExport>2.0000</qExport></exportInd>"
      "</detExport><detExport><nDraw>D3</nDraw></detExport>"
      "<veicProd><tpOp>1</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>01</cCor><xCor>Branco</xCor><pot>100</pot>"
      "<cilin>1600</cilin><pesoL>1000</pesoL><pesoB>1100</pesoB><nSerie>S1</nSerie><tpComb>16</tpComb>"
      "<nMotor>M1</nMotor><CMT>1500</CMT><dist>2500</dist><anoMod>2024</anoMod><anoFab>2023</anoFab>"
      "<tpPint>M</tpPint><tpVeic>06</tpVeic><espVeic>1</espVeic><VIN>N</VIN><condVeic>1</condVeic>"
      "<cMod>123456</cMod><cCorDENATRAN>02</cCorDENATRAN><lota>5</lota><tpRest>0</tpRest></veicProd>"
      "<arma><tpArma>0</tpArma><nSerie>A1</nSerie><nCano>C1</nCano><descr>Pistola</descr></arma>"
      "<arma><tpArma>1</tpArma><nSerie>A2</nSerie><nCano>C2</nCano><descr>Revolver</descr></arma>"
      "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>50.0000</pGLP><pMixGN>10.0000</pMixGN>"
      "<CODIF>123</CODIF><qTemp>1.0000</qTemp><UFCons>SP</UFCons>"
      "<CIDE><qBCProd>100.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vCIDE>10.00</vCIDE></CIDE>"
      "<encerrante><nBico>1</nBico><nTanque>2</nTanque><vEncIni>100.000</vEncIni><vEncFin>200.000</vEncFin>"
      "</encerrante></comb><nRECOPI>20240115123456789012</nRECOPI>"
      "<rastro><nLote>L1</nLote><qLote>1</qLote><dFab>2024-01-01</dFab><dVal>2025-01-01</dVal></rastro>";
  const std::string imposto = "<vTotTrib>3.45</vTotTrib>" + kIcms00;
  const auto l400 = LinhasDoItem(Layout::V400, prod, imposto);
  // The second detExport has no nDraw and gives a 3007 without a 3005, the third gives a 3005
  // alone. The fuel's 3041 and 3042 follow their 3040 directly.
  EXPECT_EQ(IdsEntre(l400, "3000", "3099"),
            (std::vector<std::string>{"3000", "3005", "3007", "3007", "3005", "3010", "3030", "3030", "3040", "3041",
                                      "3042", "3050", "3090"}));
  EXPECT_EQ(DoRegistro(l400, "3007")[1], "3007;RE2;" + std::string(kChaveTeste) + ";2.0000");
  EXPECT_EQ(Campos(DoRegistro(l400, "3010")[0]).size(), 25u);
  EXPECT_EQ(DoRegistro(l400, "3030")[1], "3030;1;A2;C2;Revolver");
  // pMixGN is in the document but not in the 4.00 record, and the three empty fields before CODIF
  // are values this fuel does not have.
  EXPECT_EQ(DoRegistro(l400, "3040")[0], "3040;210203001;GLP;50.0000;;;;123;1.0000;SP");
  EXPECT_EQ(DoRegistro(l400, "3041")[0], "3041;100.0000;0.1000;10.00");
  EXPECT_EQ(DoRegistro(l400, "3042")[0], "3042;1;;2;100.000;200.000");
  EXPECT_EQ(DoRegistro(l400, "3090")[0], "3090;3.45");
  // The rastro group in the product must not give a record of its own.
  EXPECT_TRUE(DoRegistro(l400, "3008").empty());

  const auto l310 = LinhasDoItem(Layout::V310, prod, imposto);
  // The same fuel in 3.10 loses descANP and pGLP and shows pMixGN instead, so the two layouts
  // cannot share one field list.
  EXPECT_EQ(DoRegistro(l310, "3040")[0], "3040;210203001;10.0000;123;1.0000;SP");
  // The encerrante is present in the document, yet 3.10 gets no record for it, while CIDE keeps
  // its 3041.
  EXPECT_TRUE(DoRegistro(l310, "3042").empty());
  EXPECT_EQ(DoRegistro(l310, "3041").size(), 1u);
}

TEST(ItensEnvio, MedicamentoPorLayoutECombustivelSemCide) {
  const auto l400 = LinhasDoItem(Layout::V400, "<med><cProdANVISA>1234567890123</cProdANVISA>"
                                               "<xMotivoIsencao>Isento</xMotivoIsencao><vPMC>99.90</vPMC></med>"
                                               "<comb><cProdANP>820101001</cProdANP><descANP>Diesel</descANP>"
                                               "<UFCons>SP</UFCons></comb>");
  // The price comes before the reason for exemption here, the reverse of their order in the
  // document, so the fields must be placed by name.
  EXPECT_EQ(DoRegistro(l400, "3020"), (std::vector<std::string>{"3020;1234567890123;99.90;Isento"}));
  // Without CIDE and encerrante the fuel is its 3040 alone, not followed by empty records.
  EXPECT_EQ(IdsEntre(l400, "3040", "3042"), (std::vector<std::string>{"3040"}));

  const auto l310 = LinhasDoItem(Layout::V310, "<med><nLote>L1</nLote><qLote>10.000</qLote><dFab>2023-01-01</dFab>"
                                               "<dVal>2025-01-01</dVal><vPMC>9.90</vPMC></med>"
                                               "<med><nLote>L2</nLote><qLote>5.000</qLote><dFab>2023-02-01</dFab>"
                                               "<dVal>2025-02-01</dVal><vPMC>9.90</vPMC></med>");
  // In 3.10 med repeats per lot and each one has its own line, in document order.
  EXPECT_EQ(DoRegistro(l310, "3020"), (std::vector<std::string>{"3020;L1;10.000;2023-01-01;2025-01-01;9.90",
                                                                "3020;L2;5.000;2023-02-01;2025-02-01;9.90"}));
}

TEST(ItensEnvio, CadaItemTemSeusRegistrosAntesDoProximo) {
  PartesNfe partes;
  // Three items with different kinds of tax, so a record written in the wrong item changes the
  // sequence below.
  partes.itens = {Item("", kIcms00, "<infAdProd>Item um</infAdProd>"),
                  Item("", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>400</CSOSN></ICMSSN102></ICMS>"),
                  Item("", "<vTotTrib>1.00</vTotTrib><ISSQN><vBC>10.00</vBC><vAliq>5.00</vAliq><vISSQN>0.50</vISSQN>"
                           "<cMunFG>3550308</cMunFG><cListServ>01.01</cListServ><indISS>1</indISS>"
                           "<indIncentivo>2</indIncentivo></ISSQN>")};
  const auto linhas = Linhas(MontaNfe(Layout::V400, partes));
  // Read by item: 3000, 3100 and 3600 for the first, whose infAdProd comes last; 3000 and 3140 for
  // the second, where the group ICMSSN102 carries CSOSN 400; 3000, 3090 and 3197 for the third,
  // with ISSQN in place of ICMS.
  EXPECT_EQ(IdsEntre(linhas, "3000", "3999"),
            (std::vector<std::string>{"3000", "3100", "3600", "3000", "3140", "3000", "3090", "3197"}));
  EXPECT_EQ(DoRegistro(linhas, "4000").size(), 1u);
}

TEST(ItensEnvio, DocumentoSemItensPassaDasPartesAosTotais) {
  std::string xml = MontaNfe(Layout::V400, {});
  // Cuts the one det that a document from empty parts has; the 6 is the length of "</det>". The
  // blank in "<det " keeps the search off "<detPag>", and all positions are found before the text
  // changes.
  xml.erase(xml.find("<det "), xml.find("</det>") + 6 - xml.find("<det "));
  const auto linhas = Linhas(xml);
  EXPECT_TRUE(IdsEntre(linhas, "3000", "3999").empty());
  // The totals must follow the addressee directly, without an empty 3000 in between.
  EXPECT_EQ(IdsEntre(linhas, "2200", "5000"), (std::vector<std::string>{"2200", "2210", "2300", "4000", "5000"}));
}

}  // namespace
