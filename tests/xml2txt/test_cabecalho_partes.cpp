// Records 0000 to 2550: header, identification, references, parties and
// places, in both layouts and the three variants.

#include <gtest/gtest.h>

#include "NfeTeste.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;
using xml2txt::Variant;

TEST(CabecalhoEnvio, AbreComCabecalhoLoteEDocumento) {
  for (Layout layout : {Layout::V400, Layout::V310}) {
    const std::string versao = layout == Layout::V400 ? "4.00" : "3.10";
    const auto linhas = Linhas(MontaNfe(layout, {}));
    // Stops the test here when lines are missing, since the indexing below would otherwise read
    // past the end of the vector.
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_EQ(linhas[0], "0000;" + versao + ";ENVIO");
    EXPECT_EQ(linhas[1], "1000;000000001");
    EXPECT_EQ(linhas[2], "2000;" + versao + ";NFe" + kChaveTeste);
    EXPECT_EQ(linhas[3].substr(0, 5), "2100;");
  }
}

TEST(CabecalhoEnvio, Registro2100PorLayoutEVariante) {
  PartesNfe semIntermed;
  semIntermed.indIntermed = "";
  // The 4.00 record up to verProc, without the intermediary field that the cases add. The empty
  // field after the issue date keeps the place of an element the test document does not have.
  const std::string inicio400 = "2100;35;00001234;Venda;55;1;1234;2024-01-15T10:00:00-03:00;;1;1;3550308;1;1;5;2;1;0;1;0;Emissor 1.0";
  struct Caso {
    Layout layout;
    Variant variant;
    PartesNfe partes;
    std::string esperado;
  } casos[] = {
      {Layout::V400, Variant::Server, {}, inicio400 + ";0"},
      {Layout::V400, Variant::Folder, {}, inicio400 + ";0"},
      {Layout::V400, Variant::Server, semIntermed, inicio400 + ";"},
      {Layout::V400, Variant::SingleFile, {}, inicio400},
      {Layout::V310, Variant::Server, {},
       "2100;35;00001234;Venda;0;55;1;1234;2024-01-15T10:00:00-03:00;;1;1;3550308;1;1;5;2;1;0;1;0;Emissor 1.0"},
      {Layout::V310, Variant::SingleFile, {},
       "2100;35;00001234;Venda;0;55;1;1234;2024-01-15T10:00:00-03:00;;1;1;3550308;1;1;5;2;1;0;1;0;Emissor 1.0"},
  };
  for (const Caso& caso : casos) {
    const auto linhas = DoRegistro(Linhas(MontaNfe(caso.layout, caso.partes), caso.variant), "2100");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0], caso.esperado);
  }
}

TEST(CabecalhoEnvio, ReferenciasNaOrdemDoDocumentoEContingencia) {
  PartesNfe partes;
  // The references are deliberately not in the order of their record numbers, with two refECF in
  // the middle, so that a converter grouping them by type would fail the test.
  partes.ide =
      "<NFref><refNFe>35170358716523000119550010000000301000000300</refNFe></NFref>"
      "<NFref><refNFP><cUF>35</cUF><AAMM>2312</AAMM><CPF>12345678909</CPF><IE>ISENTO</IE><mod>04</mod>"
      "<serie>0</serie><nNF>77</nNF></refNFP></NFref>"
      "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref>"
      "<NFref><refECF><mod>2C</mod><nECF>002</nECF><nCOO>000456</nCOO></refECF></NFref>"
      "<NFref><refNF><cUF>35</cUF><AAMM>2301</AAMM><CNPJ>12345678000195</CNPJ><mod>01</mod><serie>1</serie>"
      "<nNF>9</nNF></refNF></NFref>"
      "<NFref><refCTe>35170358716523000119570010000000301000000300</refCTe></NFref>"
      "<dhCont>2024-01-15T09:00:00-03:00</dhCont><xJust>Falha de comunicacao com a SEFAZ</xJust>";
  for (Layout layout : {Layout::V400, Layout::V310}) {
    const auto linhas = Linhas(MontaNfe(layout, partes));
    // Follows the document: refNFe gives 2110, refNFP 2130, each refECF its own 2150, refNF 2120
    // and refCTe 2140. The contingency date and reason share the one 2180 that closes the group.
    EXPECT_EQ(IdsEntre(linhas, "2110", "2180"),
              (std::vector<std::string>{"2110", "2130", "2150", "2150", "2120", "2140", "2180"}));
    EXPECT_EQ(DoRegistro(linhas, "2130")[0], "2130;35;2312;12345678909;ISENTO;04;0;77");
    EXPECT_EQ(DoRegistro(linhas, "2150")[0], "2150;2D;001;000123");
    EXPECT_EQ(DoRegistro(linhas, "2150")[1], "2150;2C;002;000456");
    EXPECT_EQ(DoRegistro(linhas, "2120")[0], "2120;35;2301;12345678000195;01;1;9");
    EXPECT_EQ(DoRegistro(linhas, "2180")[0], "2180;2024-01-15T09:00:00-03:00;Falha de comunicacao com a SEFAZ");
  }
  // With no references and no contingency in the document, none of these records is written, not
  // even an empty one.
  EXPECT_TRUE(IdsEntre(Linhas(MontaNfe(Layout::V400, {})), "2110", "2180").empty());
}

TEST(PartesEnvio, EmitenteDestinatarioELocaisPorLayout) {
  PartesNfe partes;
  // A foreign recipient has no CNPJ or CPF, so the identification comes from idEstrangeiro, which
  // the two layouts treat differently below.
  partes.dest = "<dest><idEstrangeiro>AR123456</idEstrangeiro><xNome>Cliente do Exterior</xNome>"
                "<enderDest><xLgr>Av Corrientes</xLgr><nro>100</nro><xBairro>Centro</xBairro><cMun>9999999</cMun>"
                "<xMun>EXTERIOR</xMun><UF>EX</UF><cPais>0639</cPais><xPais>Argentina</xPais></enderDest>"
                "<indIEDest>9</indIEDest></dest>";
  partes.locais =
      "<retirada><CPF>12345678909</CPF><xNome>Joao</xNome><xLgr>Rua R</xLgr><nro>1</nro><xBairro>B</xBairro>"
      "<cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF><CEP>01001000</CEP></retirada>"
      "<entrega><CPF>98765432100</CPF><xLgr>Rua E</xLgr><nro>2</nro><xBairro>C</xBairro><cMun>3304557</cMun>"
      "<xMun>Rio de Janeiro</xMun><UF>RJ</UF></entrega>"
      "<autXML><CNPJ>11222333000181</CNPJ></autXML><autXML><CPF>11122233396</CPF></autXML>"
      "<autXML><CPF>22233344405</CPF></autXML>";
  const auto l400 = Linhas(MontaNfe(Layout::V400, partes));
  EXPECT_EQ(DoRegistro(l400, "2200")[0], "2200;12345678000195;Emitente SA;;111222333444;;;;3");
  EXPECT_EQ(DoRegistro(l400, "2210")[0], "2210;Rua A;10;;Centro;3550308;Sao Paulo;SP;;;;");
  // In 4.00 the foreign identification takes the first field, the same place that a CNPJ or CPF
  // would use.
  EXPECT_EQ(DoRegistro(l400, "2300")[0], "2300;AR123456;Cliente do Exterior;9;;;;");
  EXPECT_EQ(DoRegistro(l400, "2310")[0],
            "2310;Av Corrientes;100;;Centro;9999999;EXTERIOR;EX;;0639;Argentina;");
  // The 4.00 layout adds the place's name, postal code and further fields after the UF. Elements
  // that are absent still keep their separators, so the record has 16 fields counting the id: nine
  // up to the UF and seven after it.
  EXPECT_EQ(DoRegistro(l400, "2400")[0],
            "2400;12345678909;Rua R;1;;B;3550308;Sao Paulo;SP;Joao;01001000;;;;;");
  EXPECT_EQ(Campos(DoRegistro(l400, "2400")[0]).size(), 16u);
  EXPECT_EQ(DoRegistro(l400, "2500")[0], "2500;98765432100;Rua E;2;;C;3304557;Rio de Janeiro;RJ;;;;;;;");
  // Each autXML gives its own record, and CNPJ and CPF share the same field.
  EXPECT_EQ(DoRegistro(l400, "2550"),
            (std::vector<std::string>{"2550;11222333000181", "2550;11122233396", "2550;22233344405"}));
  EXPECT_TRUE(DoRegistro(l400, "2250").empty());

  const auto l310 = Linhas(MontaNfe(Layout::V310, partes));
  // The 3.10 record has no place for idEstrangeiro: the first field stays empty and the value is
  // dropped.
  EXPECT_EQ(DoRegistro(l310, "2300")[0], "2300;;Cliente do Exterior;9;;;;");
  // 3.10 carries the pickup place's CNPJ alone but the delivery place's CPF.
  EXPECT_EQ(DoRegistro(l310, "2400")[0], "2400;;Rua R;1;;B;3550308;Sao Paulo;SP");
  EXPECT_EQ(DoRegistro(l310, "2500")[0], "2500;98765432100;Rua E;2;;C;3304557;Rio de Janeiro;RJ");
  EXPECT_EQ(DoRegistro(l310, "2550").size(), 3u);
  // Checks the order of the whole group. The 2250 is absent because the document has no avulsa
  // block; the next test covers it.
  EXPECT_EQ(IdsEntre(l310, "2200", "2550"),
            (std::vector<std::string>{"2200", "2210", "2300", "2310", "2400", "2500", "2550", "2550", "2550"}));
}

TEST(PartesEnvio, EmissaoAvulsaEEmitentePessoaFisica) {
  PartesNfe partes;
  partes.locais = "";
  std::string xml = MontaNfe(Layout::V400, partes);
  const std::string emitCnpj = "<CNPJ>12345678000195</CNPJ><xNome>Emitente SA</xNome>";
  // Swaps the issuer's CNPJ for a CPF in the finished text, because PartesNfe has no part for the
  // issuer. The CPF must come out in the field where the CNPJ was.
  xml.replace(xml.find(emitCnpj), emitCnpj.size(), "<CPF>12345678909</CPF><xNome>Produtor Rural</xNome>");
  // Replacing zero characters is an insertion, which puts the avulsa block right before dest,
  // between the issuer and the recipient.
  xml.replace(xml.find("<dest>"), 0,
              "<avulsa><CNPJ>46377222000129</CNPJ><xOrgao>Posto Fiscal</xOrgao><matr>123</matr>"
              "<xAgente>Fiscal</xAgente><UF>SP</UF><nDAR>55</nDAR><dEmi>2024-01-10</dEmi><vDAR>5.00</vDAR>"
              "<repEmi>Sao Paulo</repEmi></avulsa>");
  const auto linhas = Linhas(xml);
  EXPECT_EQ(DoRegistro(linhas, "2200")[0], "2200;12345678909;Produtor Rural;;111222333444;;;;3");
  // The empty field before the UF and the one at the end belong to elements that this avulsa block
  // does not have; their separators are kept so that later fields do not shift.
  EXPECT_EQ(DoRegistro(linhas, "2250")[0],
            "2250;46377222000129;Posto Fiscal;123;Fiscal;;SP;55;2024-01-10;5.00;Sao Paulo;");
}

}  // namespace
