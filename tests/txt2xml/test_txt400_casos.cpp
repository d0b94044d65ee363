// Tables of cases of the 4.00 builder: how identifications are routed, how
// child records find their parent, the layout's odd field names, the blocks
// written only under a condition, and the NVE codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TxtTeste.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;
using ::testing::ElementsAreArray;

namespace {

const std::string kInf = "/n:NFe/n:infNFe";

class Casos400 : public ::testing::Test {
 protected:
  PastaProgramaTemporaria programa;
};

// ---- Identification routing: CNPJ, CPF or foreign id, by group and length ----

struct TRoteamento {
  const char* registros;
  const char* grupo;     // XPath under infNFe
  const char* elemento;  // the identification element written; null: no group
  const char* valor;
};

TEST_F(Casos400, IdentificationGoesToTheElementItsGroupAndLengthChoose) {
  const TRoteamento casos[] = {
      {"2200;1234567890", "n:emit", "CPF", "1234567890"},
      {"2200;12345678909", "n:emit", "CPF", "12345678909"},
      {"2200;123456789012", "n:emit", "CNPJ", "123456789012"},
      {"2200;11222333000181", "n:emit", "CNPJ", "11222333000181"},
      {"2300;1234567890\n2310;;;;;;;SP", "n:dest", "CNPJ", "1234567890"},
      {"2300;12345678909\n2310;;;;;;;SP", "n:dest", "CPF", "12345678909"},
      {"2300;11222333000181\n2310;;;;;;;SP", "n:dest", "CNPJ", "11222333000181"},
      {"2300;\n2310;;;;;;;SP", "n:dest", nullptr, ""},
      {"2300;12345678909\n2310;;;;;;;EX", "n:dest", "idEstrangeiro", "12345678909"},
      {"2300;11222333000181\n2310;;;;;;;EX", "n:dest", "idEstrangeiro", "11222333000181"},
      {"2300;\n2310;;;;;;;EX", "n:dest", "idEstrangeiro", ""},
      {"2300;\n2310;;;;;;;ex", "n:dest", nullptr, ""},
      {"2300;12345678909\n2310;;;;;;;ex", "n:dest", "CPF", "12345678909"},
      {"2400;1234567890;RUA A", "n:retirada", "CPF", "1234567890"},
      {"2400;123456789012;RUA A", "n:retirada", "CNPJ", "123456789012"},
      {"2500;12345678909;RUA A", "n:entrega", "CPF", "12345678909"},
      {"2500;1234567890;", "n:entrega", nullptr, ""},
      {"2550;1234567890", "n:autXML", "CNPJ", "1234567890"},
      {"2550;12345678909", "n:autXML", "CPF", "12345678909"},
      {"2550;", "n:autXML", "CNPJ", ""},
      {"5100;12345678909;TRANSPORTADOR", "n:transp/n:transporta", "CPF", "12345678909"},
      {"5100;123456789;TRANSPORTADOR", "n:transp/n:transporta", "CNPJ", "123456789"},
      {"5100;11222333000181", "n:transp/n:transporta", "CNPJ", "11222333000181"},
      {"5100;;TRANSPORTADOR", "n:transp/n:transporta", nullptr, ""},
      {"2130;35;2612;12345678909;;04;1;10", "n:ide/n:NFref/n:refNFP", "CPF", "12345678909"},
      {"2130;35;2612;123456789012;;04;1;10", "n:ide/n:NFref/n:refNFP", "CNPJ", "123456789012"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    const std::string xml = NFe400(Requisicao(caso.registros));
    const std::string grupo = kInf + "/" + caso.grupo;
    if (!caso.elemento) {
      EXPECT_TRUE(Consulta(xml, grupo).empty());
      continue;
    }
    EXPECT_THAT(Consulta(xml, grupo + "/n:" + caso.elemento), ElementsAreArray({caso.valor}));
    int identificacoes = 0;
    for (const auto& filho : Filhos(xml, grupo)) {
      identificacoes += filho == "CNPJ" || filho == "CPF" || filho == "idEstrangeiro";
    }
    EXPECT_EQ(identificacoes, 1);
  }
}

// A 2400 with no identification still gives the place, without one.
TEST_F(Casos400, PlaceWithoutIdentificationHasNone) {
  const std::string xml = NFe400(Requisicao("2400;;RUA A;10;;CENTRO;3550308;SAO PAULO;SP"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:retirada"),
              ElementsAreArray({"xLgr", "nro", "xBairro", "cMun", "xMun", "UF"}));
}

// ---- Reader addressing: child records and the entry they belong to ----

struct TEnderecamento {
  const char* registros;
  const char* consulta;  // XPath under infNFe
  std::vector<std::string> valores;
};

TEST_F(Casos400, ChildRecordsFindTheEntryTheLastOpeningRecordAdded) {
  const TEnderecamento casos[] = {
      // An addition before its item's first declaration is lost.
      {"3000;A\n3001;D0\n3000;B\n3002;1\n3001;D1\n3002;2",
       "n:det/n:prod/n:DI/n:adi/n:nAdicao",
       {"2"}},
      {"3000;A\n3001;D1\n3002;1\n3002;2\n3001;D2\n3002;3",
       "n:det/n:prod/n:DI[1]/n:adi/n:nAdicao",
       {"1", "2"}},
      // Before any item, an addition or indirect export has no parent: skipped.
      {"3002;1\n3007;123\n3000;A", "n:det/n:prod/n:DI", {}},
      {"3000;A\n3007;111\n3005;9\n3007;222", "n:det/n:prod/n:detExport/n:exportInd/n:nRE", {"222"}},
      // Seals go to the last volume; an item between them changes nothing.
      {"5700;1;A\n5710;s1\n5700;1;B\n5710;s2\n5710;s3",
       "n:transp/n:vol[2]/n:lacres/n:nLacre",
       {"s2", "s3"}},
      {"5700;1;A\n3000;X\n5700;1;B\n5710;s", "n:transp/n:vol[2]/n:lacres/n:nLacre", {"s"}},
      {"5700;1;A\n3000;X\n5710;s", "n:transp/n:vol[1]/n:lacres/n:nLacre", {"s"}},
      // A card goes to the last payment detail; one before any is dropped.
      {"6550;1;11222333000181\n6510;01;10.00\n6510;03;20.00\n6550;1;11222333000181;01;X",
       "n:pag/n:detPag/n:card/n:cAut",
       {"X"}},
      {"6510;01;10.00\n6510;03;20.00\n6550;1;11222333000181",
       "n:pag/n:detPag[2]/n:card/n:CNPJ",
       {"11222333000181"}},
      {"3000;A\n3000;B\n3000;C", "n:det/@nItem", {"1", "2", "3"}},
      // An empty CNPJ of a later 2250 keeps the stored one.
      {"2250;00394460005887;ORGAO A\n2250;;ORGAO B", "n:avulsa/n:CNPJ", {"00394460005887"}},
      {"2250;00394460005887;ORGAO A\n2250;;ORGAO B", "n:avulsa/n:xOrgao", {"ORGAO B"}},
      // Fuel sub-groups and returned IPI need their parent's leading value.
      {"3000;A\n3041;1.0000;0.1000;0.10\n3042;1", "n:det//n:comb", {}},
      {"3000;A\n3501;1.00", "n:det/n:impostoDevol", {}},
      {"3000;A\n3500;100.00", "n:det/n:impostoDevol/n:IPI/n:vIPIDevol", {""}},
      // A second record of a single group replaces every value, empty ones too.
      {"3000;A\n3100;0;00;3;10.00;18.00;1.80;2.00;0.20\n3100;0;00;3;10.00;18.00;1.80",
       "n:det//n:ICMS00/n:vFCP",
       {}},
      // A reference record with nothing to write adds no (empty) NFref.
      {"2110;\n2120;;2611;X;01;1;1", "n:ide/n:NFref", {}},
      // References placed after the items still close ide, one entry each.
      {"3000;A\n2110;K1\n2140;K2\n2150;2D;001;000123",
       "n:ide/n:NFref/*",
       {"K1", "K2", "2D001000123"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    const std::string xml = NFe400(Requisicao(caso.registros));
    EXPECT_THAT(Consulta(xml, kInf + "/" + caso.consulta), ElementsAreArray(caso.valores));
  }
}

TEST_F(Casos400, ItemOrVolumeRecordWithoutItsParentEndsTheReadingWith9010) {
  const char* casos[] = {"3010;1", "3001;D1", "3100;0;00", "3600;INFO\n3000;A", "5710;s1"};
  for (const char* registros : casos) {
    SCOPED_TRACE(registros);
    PastaProgramaTemporaria pasta;
    TConversao400 conversao;
    Converte(Requisicao(registros), conversao);
    EXPECT_FALSE(conversao.resultado);
    EXPECT_EQ(conversao.cstat, "9010");
    EXPECT_EQ(conversao.xmotivo, "Erro ao montar XML da nota - List index out of bounds (-1)");
    EXPECT_EQ(conversao.xml, "");
    const std::string log = LeArquivo(NomeArquivoLog(Now()));
    EXPECT_NE(log.find("Inicio da leitura do TXT"), std::string::npos);
    EXPECT_NE(log.find("Erro Monta XML 4.00: [9010-Erro ao montar XML da nota - List index out "
                       "of bounds (-1)]"),
              std::string::npos);
    EXPECT_EQ(log.find("Montando XML da NFe"), std::string::npos);
  }
}

// ---- The layout's own spellings of field names ----

TEST_F(Casos400, FieldsAreFoundByTheLayoutsSpellingInAnyCase) {
  const TEnderecamento casos[] = {
      {"2100;35", "n:ide/n:cUF", {"35"}},
      {"3000;A\n3100;0;00;3;10.00;18.00;1.80;2.00;0.20", "n:det//n:ICMS00/n:vFCP", {"0.20"}},
      {"3000;A\n3001;123;2026-12-01;SANTOS;SP;2026-12-02;1;45.10",
       "n:det//n:DI/n:vAFRMM",
       {"45.10"}},
      {"3000;A\n3001;123;2026-12-01", "n:det//n:DI/n:dDI", {"2026-12-01"}},
      {"3000;A\n3195;100.00;7.50;10.00;0.38", "n:det//n:II/n:vDespAdu", {"7.50"}},
      {"3000;A\n3040;210203001\n3041;100.0000;0.1000;10.00",
       "n:det//n:comb/n:CIDE/n:qBCProd",
       {"100.0000"}},
      {"3000;A;;;;;;N;11222333000181", "n:det/n:prod/n:CNPJFab", {"11222333000181"}},
      {"3000;A\n3020;1234567890123;12.50", "n:det//n:med/n:vPMC", {"12.50"}},
      {"3000;A\n3120;0;60;10.00;18.00;1.80", "n:det//n:ICMS60/n:pST", {"18.00"}},
      {"6600;11222333000181;LOJA 1", "n:infIntermed/n:idCadIntTran", {"LOJA 1"}},
      {"2400;11222333000181;RUA A;1;;B;3550308;SP;SP;NOME DO LOCAL",
       "n:retirada/n:xNome",
       {"NOME DO LOCAL"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    const std::string xml = NFe400(Requisicao(caso.registros));
    EXPECT_THAT(Consulta(xml, kInf + "/" + caso.consulta), ElementsAreArray(caso.valores));
  }
}

// ---- Blocks written only under their condition ----

struct TBloco {
  const char* registros;
  const char* grupo;  // XPath under infNFe
  std::vector<std::string> filhos;
};

TEST_F(Casos400, GatedBlocksAreWrittenOnlyWhenTheirLeadingValueIsFilled) {
  const TBloco casos[] = {
      // ICMS60: the retained block only with its base.
      {"3000;A\n3120;0;60;;18.00;1.80", "n:det//n:ICMS60", {"orig", "CST"}},
      {"3000;A\n3120;0;60;10.00;;1.80;;;;;;;;0.50",
       "n:det//n:ICMS60",
       {"orig", "CST", "vBCSTRet", "vICMSSubstituto", "vICMSSTRet"}},
      // ICMSST: retained FCP and effective values as whole sets.
      {"3000;A\n3133;0;60;1.00;2.00;3.00;4.00;;5.00;6.00;;;1.00;2.00;3.00;4.00",
       "n:det//n:ICMSST",
       {"orig", "CST", "vBCSTRet", "vICMSSTRet", "vBCSTDest", "vICMSSTDest", "pRedBCEfet",
        "vBCEfet", "pICMSEfet", "vICMSEfet"}},
      // ICMS90: own part and ST part each by their base mode; both together.
      {"3000;A\n3126;0;90\n3128;4;;;10.00;18.00;1.80",
       "n:det//n:ICMS90",
       {"orig", "CST", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      {"3000;A\n3127;3;10.00;;18.00;1.80\n3128;4", "n:det//n:ICMS", {}},
      {"3000;A\n3126;0;90;5.00;\n3127;3;10.00;;18.00;1.80",
       "n:det//n:ICMS90",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "vICMSDeson", "motDesICMS"}},
      {"3000;A\n3126;0;90;;9", "n:det//n:ICMS90", {"orig", "CST"}},
      // Two situations of one item: both, in the fixed order.
      {"3000;A\n3120;0;60\n3100;0;00", "n:det//n:ICMS", {"ICMS00", "ICMS60"}},
      {"3000;A\n3150;0;500\n3140;0;102\n3100;0;00",
       "n:det//n:ICMS",
       {"ICMS00", "ICMSSN102", "ICMSSN500"}},
      // The CSOSN is never compared with the group.
      {"3000;A\n3136;0;102;1.25;0.50",
       "n:det//n:ICMSSN101",
       {"orig", "CSOSN", "pCredSN", "vCredICMSSN"}},
      // SN500: each block by its first value; vICMSSubstituto only when filled.
      {"3000;A\n3150;0;500", "n:det//n:ICMSSN500", {"orig", "CSOSN"}},
      {"3000;A\n3150;0;500;;18.00;1.80", "n:det//n:ICMSSN500", {"orig", "CSOSN"}},
      {"3000;A\n3150;0;500;10.00;;;1.00;2.00;0.02;;;;;",
       "n:det//n:ICMSSN500",
       {"orig", "CSOSN", "vBCSTRet", "pST", "vICMSSTRet", "vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet"}},
      // SN900: nothing without its orig; each block by itself.
      {"3000;A\n3154;3;10.00\n3156;1.00;0.10", "n:det//n:ICMS", {}},
      {"3000;A\n3153;0;900\n3155;4;;;10.00;18.00;1.80\n3156;;0.10",
       "n:det//n:ICMSSN900",
       {"orig", "CSOSN", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      // PIS and COFINS: the first variant with a CST, Aliq, Qtde, NT, Outr.
      {"3000;A\n3220;07\n3200;01;10.00;1.65;0.17", "n:det//n:PIS", {"PISAliq"}},
      {"3000;A\n3230;49;10.00;1.65;0.17\n3220;07", "n:det//n:PIS", {"PISNT"}},
      {"3000;A\n3231;49;5.0000;0.1000;0.50",
       "n:det//n:PIS/n:PISOutr",
       {"CST", "qBCProd", "vAliqProd", "vPIS"}},
      {"3000;A\n3230;49;;;0.00", "n:det//n:PIS/n:PISOutr", {"CST", "vPIS"}},
      {"3000;A\n3330;49;10.00;7.60;0.76\n3331;49;5.0000;0.1000;0.50",
       "n:det//n:COFINS/n:COFINSOutr",
       {"CST", "vBC", "pCOFINS", "vCOFINS"}},
      {"3000;A\n3240;;;0.50", "n:det//n:PISST", {"qBCProd", "vAliqProd", "vPIS"}},
      {"3000;A\n3401;5.0000;0.1000;", "n:det//n:COFINSST", {}},
      // IPI: only with cEnq; IPITrib before IPINT; both forms of IPITrib.
      {"3000;A\n3181;50;10.00;5.00;0.50", "n:det//n:IPI", {}},
      {"3000;A\n3180;;;;;999", "n:det//n:IPI", {"cEnq"}},
      {"3000;A\n3180;;;;;999\n3190;53\n3181;50;10.00;5.00;0.50",
       "n:det//n:IPI",
       {"cEnq", "IPITrib"}},
      {"3000;A\n3180;;;;;999\n3181;50;10.00;5.00;0.50\n3182;50;2.0000;0.2500;0.50",
       "n:det//n:IPI/n:IPITrib",
       {"CST", "vBC", "pIPI", "qUnid", "vUnid", "vIPI"}},
      // ICMSUFDest: FCP values of the destination only when filled.
      {"3000;A\n3450;100.00;;;18.00;12.00;100.00;;6.00;0.00",
       "n:det//n:ICMSUFDest",
       {"vBCUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart", "vICMSUFDest", "vICMSUFRemet"}},
      // Card: with a CNPJ, tBand and cAut when filled; "2" alone gives tpIntegra.
      {"6510;03;10.00\n6550;2;11222333000181", "n:pag/n:detPag/n:card", {"tpIntegra", "CNPJ"}},
      {"6510;03;10.00\n6550;2", "n:pag/n:detPag/n:card", {"tpIntegra"}},
      {"6510;03;10.00\n6550;1;;01;X", "n:pag/n:detPag", {"tPag", "vPag"}},
      {"6510;03;10.00;1;CARTAO", "n:pag/n:detPag", {"indPag", "tPag", "xPag", "vPag"}},
      {"6500;1.00", "n:pag", {"vTroco"}},
      // Billing: any invoice value or instalment; the invoice only with a value.
      {"6100;001;2027-01-15;50.00\n6100;002;2027-02-15;50.00", "n:cobr", {"dup", "dup"}},
      {"6000;;100.00;;100.00\n6100;;;100.00", "n:cobr", {"fat", "dup"}},
      {"6000;;100.00", "n:cobr/n:fat", {"vOrig"}},
      {"6000;;;;", "n:cobr", {}},
      // Vehicle and trailers: UF only when filled.
      {"5300;ABC1D23\n5400;XYZ9A87;;RNTC1", "n:transp", {"modFrete", "veicTransp", "reboque"}},
      {"5400;XYZ9A87;;RNTC1", "n:transp/n:reboque", {"placa", "RNTC"}},
      // Technical responsible: the CSRT pair only with its id.
      {"9800;11222333000181;NOME;a@b.com;1133334444;;HASH",
       "n:infRespTec",
       {"CNPJ", "xContato", "email", "fone"}},
      {"9800;11222333000181;NOME;a@b.com;1133334444;01;",
       "n:infRespTec",
       {"CNPJ", "xContato", "email", "fone", "idCSRT", "hashCSRT"}},
      // Sugar cane: lists inside, in schema order whatever the TXT order.
      {"9520;TAXA;1.00\n9500;2026/2027;12/2026;1;2;3;4;5;6\n9510;1;10.0\n9510;2;20.0",
       "n:cana",
       {"safra", "ref", "forDia", "forDia", "qTotMes", "qTotAnt", "qTotGer", "deduc", "vFor",
        "vTotDed", "vLiqFor"}},
      {"9510;1;10.0\n9520;TAXA;1.00", "n:cana", {}},
      {"7100;C1;T1\n7300;P1;0\n7100;C2;T2\n7200;F1;T3\n7000;;INFO",
       "n:infAdic",
       {"infCpl", "obsCont", "obsCont", "obsFisco", "procRef"}},
      // Addressee: its street survives a later 2300.
      {"2310;RUA B;1;;C;3550308;SAO PAULO;SP\n2300;11222333000181;NOME;1",
       "n:dest/n:enderDest",
       {"xLgr", "nro", "xBairro", "cMun", "xMun", "UF"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    const std::string xml = NFe400(Requisicao(caso.registros));
    EXPECT_THAT(Filhos(xml, kInf + "/" + caso.grupo), ElementsAreArray(caso.filhos));
  }
}

// ---- NVE codes joined by "##" ----

TEST_F(Casos400, NVECodesAreCutAtEachDoubleHash) {
  const std::pair<const char*, std::vector<std::string>> casos[] = {
      {"AA0001##AB0002", {"AA0001", "AB0002"}},
      {"AA0001####AB0002", {"AA0001", "", "AB0002"}},
      {"AA0001##", {"AA0001", ""}},
      {"AA#0001", {"AA#0001"}},
      {"AA0001###AB0002", {"AA0001", "#AB0002"}},
      {"AA0001## AB0002", {"AA0001", " AB0002"}},
      {"", {}},
  };
  for (const auto& [nve, codigos] : casos) {
    SCOPED_TRACE(nve);
    const std::string xml = NFe400(Requisicao(std::string("3000;A;;;73181500;") + nve + ";0101"));
    EXPECT_THAT(Consulta(xml, kInf + "/n:det/n:prod/n:NVE"), ElementsAreArray(codigos));
    if (!codigos.empty()) {
      auto filhos = Filhos(xml, kInf + "/n:det/n:prod");
      EXPECT_EQ(filhos[4], "NVE");
      EXPECT_EQ(filhos[4 + codigos.size()], "CEST");
    }
  }
}

}  // namespace
