// Tables of cases of the 3.10 builder: how identifications are routed, the
// groups written only under a condition, the choices between alternative
// groups, how child records find their parent, and the failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TxtTeste.h"

using namespace tezmo::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Cases append their relative path to this prefix, and Consulta resolves the "n" prefix. It is put
// in front once, so a query joining two paths with "|" has to spell out the full path of its
// second half, as the ICMS case of the child record table does.
const std::string kInf = "/n:NFe/n:infNFe";

// One request body, one query and the texts expected in document order. An empty list means that
// no node is selected, whereas {""} means one node that is present but empty. The two must not be
// swapped, since many cases exist to tell them apart.
struct TCaso {
  const char* registros;
  const char* consulta;  // XPath under infNFe
  std::vector<std::string> valores;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <size_t N>
void Verifica(const TCaso (&casos)[N]) {
  for (const auto& caso : casos) {
    // The cases share one assertion, so the trace of the records is what tells which row failed.
    SCOPED_TRACE(caso.registros);
    // NFe310 is for requests that must convert. A request expected to fail belongs in the failure
    // tests further down, which look at cstat and xmotivo.
    const std::string xml = NFe310(Requisicao310(caso.registros));
    // The matcher compares number and order as well as text, so an extra or misplaced node fails
    // the case too.
    EXPECT_THAT(Consulta(xml, kInf + "/" + caso.consulta), ElementsAreArray(caso.valores));
  }
}

// ---- Identification routing: CNPJ, CPF or foreign id, by group and length ----

TEST(Casos310, IdentificationGoesToTheElementItsGroupAndLengthChoose) {
  // The rows around 10 to 12 characters pin the limits, which differ by group. Ten characters
  // become a CPF in retirada but a CNPJ in dest and autXML, where 11 characters are the CPF. In
  // dest the UF of record 2310 decides first: "EX" sends even an 11-digit number to idEstrangeiro,
  // while lower-case "ex" does not count as foreign and leaves PASS12345 in CNPJ. An empty value
  // also varies: emit gets no identification, autXML gets an empty CNPJ.
  const TCaso casos[] = {
      {"2200;12345678909", "n:emit/n:CPF", {"12345678909"}},
      {"2200;123456789012", "n:emit/n:CNPJ", {"123456789012"}},
      {"2200;", "n:emit/*[self::n:CNPJ or self::n:CPF]", {}},
      // A CNPJ and then a CPF: both stay, and the issuer is the CNPJ.
      {"2200;11222333000181\n2200;12345678909",
       "n:emit/*[self::n:CNPJ or self::n:CPF]",
       {"11222333000181", "12345678909"}},
      {"2300;12345678909\n2310;R;1;;B;1;M;SP", "n:dest/n:CPF", {"12345678909"}},
      {"2300;1234567890\n2310;R;1;;B;1;M;SP", "n:dest/n:CNPJ", {"1234567890"}},
      {"2300;123456789012\n2310;R;1;;B;1;M;SP", "n:dest/n:CNPJ", {"123456789012"}},
      {"2300;PASS12345\n2310;R;1;;B;1;M;EX", "n:dest/n:idEstrangeiro", {"PASS12345"}},
      {"2300;12345678909\n2310;R;1;;B;1;M;EX", "n:dest/n:idEstrangeiro", {"12345678909"}},
      {"2310;R;1;;B;9999999;EXTERIOR;EX", "n:dest/n:idEstrangeiro", {""}},
      {"2300;PASS12345\n2310;R;1;;B;1;M;ex", "n:dest/n:CNPJ", {"PASS12345"}},
      {"2310;R;1;;B;1;M;SP", "n:dest", {}},
      {"2400;1234567890;RUA", "n:retirada/n:CPF", {"1234567890"}},
      {"2400;123456789012;RUA", "n:retirada/n:CNPJ", {"123456789012"}},
      {"2400;;RUA", "n:retirada/*[self::n:CNPJ or self::n:CPF]", {}},
      {"2400;123456789012;", "n:retirada", {}},
      {"2500;12345678909;RUA", "n:entrega/n:CPF", {"12345678909"}},
      {"2500;12345678000195;RUA", "n:entrega/n:CNPJ", {"12345678000195"}},
      {"2500;12345678000195;", "n:entrega", {}},
      {"2550;12345678909\n2550;1234567890\n2550;", "n:autXML/n:CPF", {"12345678909"}},
      {"2550;12345678909\n2550;1234567890\n2550;", "n:autXML/n:CNPJ", {"1234567890", ""}},
      {"5100;12345678909;T", "n:transp/n:transporta/n:CPF", {"12345678909"}},
      {"5100;1234567890123;T", "n:transp/n:transporta/n:CNPJ", {"1234567890123"}},
      {"5100;;T;IE;END;MUN;SP", "n:transp/n:transporta", {}},
      {"2130;35;2612;12345678909;ISENTO;04;1;10", "n:ide/n:NFref/n:refNFP/n:CPF", {"12345678909"}},
      {"2130;35;2612;123456789012;ISENTO;04;1;10",
       "n:ide/n:NFref/n:refNFP/n:CNPJ",
       {"123456789012"}},
      {"2130;35;2612;;;04;1;10", "n:ide/n:NFref/n:refNFP/*[self::n:CNPJ or self::n:CPF]", {}},
  };
  Verifica(casos);
}

// ---- Guarded groups and elements written only when filled ----

TEST(Casos310, GroupsAreWrittenOnlyWhenTheirKeyIsFilled) {
  // Most rows leave the key empty and fill other fields, to show that those alone do not open the
  // group. The key need not be the first field: 4100 with three amounts gives no ISSQNtot, yet its
  // sixth field alone does. Once a group is open, some elements are written empty, so "8000;SP;;"
  // selects "SP" and "". For 3007, which follows two 3005 records, the drawback data lands in the
  // second detExport, hence {"2"}.
  const TCaso casos[] = {
      // One NFref per reference record; one with nothing to write adds none.
      {"2110;K1\n2110;K2", "n:ide/n:NFref/n:refNFe", {"K1", "K2"}},
      {"2110;", "n:ide/n:NFref", {}},
      {"2120;;2612;X;01;1;1", "n:ide/n:NFref", {}},
      {"2150;;001;000123", "n:ide/n:NFref", {}},
      {"2150;2D;001;000123", "n:ide/n:NFref/n:refECF/*", {"2D", "001", "000123"}},
      {"2180;2026-12-15T10:00:00-03:00;",
       "n:ide/*[self::n:dhCont or self::n:xJust]",
       {"2026-12-15T10:00:00-03:00"}},
      {"2250;;ORGAO", "n:avulsa", {}},
      {"2250;00394460005887;ORGAO A\n2250;;ORGAO B",
       "n:avulsa/*[self::n:CNPJ or self::n:xOrgao]",
       {"00394460005887", "ORGAO B"}},
      {"3000;A\n3010;;CHASSI", "n:det/n:prod/n:veicProd", {}},
      {"3000;A\n3041;1.0000;0.1000;0.10", "n:det/n:prod/n:comb", {}},
      {"3000;A\n3040;820101012;;;;MG\n3041;;0.1000;0.10",
       "n:det/n:prod/n:comb/*",
       {"820101012", "MG"}},
      {"3000;A\n3005;1\n3005;2\n3007;123;K;1.0000",
       "n:det/n:prod/n:detExport[n:exportInd]/n:nDraw",
       {"2"}},
      {"3000;A\n3005;1\n3007;;K;1.0000", "n:det/n:prod/n:detExport/n:exportInd", {}},
      {"3000;A\n3050;", "n:det/n:prod/n:nRECOPI", {}},
      {"3000;A\n3181;50;10.00;1.00;0.10", "n:det/n:imposto/n:IPI", {}},
      {"3000;A\n3180;;;;;\n3181;50;10.00;1.00;0.10", "n:det/n:imposto/n:IPI", {}},
      {"3000;A\n3180;1;;;;999\n3190;53", "n:det/n:imposto/n:IPI/*", {"1", "999", "53"}},
      {"3000;A\n3195;;1.00;2.00;3.00", "n:det/n:imposto/n:II", {}},
      {"3000;A\n3197;;5.00", "n:det/n:imposto/n:ISSQN", {}},
      {"3000;A\n3240;10.00;1.65;", "n:det/n:imposto/n:PISST", {}},
      {"3000;A\n3450;;2.00", "n:det/n:imposto/n:ICMSUFDest", {}},
      {"3000;A\n3501;1.00", "n:det/n:impostoDevol", {}},
      {"3000;A\n3500;100.00", "n:det/n:impostoDevol/n:IPI/n:vIPIDevol", {""}},
      {"3000;A\n3600;", "n:det/n:infAdProd", {}},
      {"4100;100.00;100.00;5.00", "n:total/n:ISSQNtot", {}},
      {"4100;;;;;;2026-12-15", "n:total/n:ISSQNtot/*", {"2026-12-15"}},
      {"4200;;;;;;;", "n:total/n:retTrib", {}},
      {"4200;;;;;;;110.00", "n:total/n:retTrib/*", {"110.00"}},
      {"5200;;1.00", "n:transp/n:retTransp", {}},
      {"5300;;SP", "n:transp/n:veicTransp", {}},
      {"8000;;PORTO", "n:exporta", {}},
      {"8000;SP;;", "n:exporta/*", {"SP", ""}},
      {"9000;;PED1;", "n:compra/*", {"PED1"}},
      {"9000;;;", "n:compra", {}},
      {"9510;1;10.0000000000\n9520;D;1.00\n9500;;12/2026", "n:cana", {}},
      {"9510;3;1\n9510;1;2\n9510;2;3\n9500;2026;12/2026", "n:cana/n:forDia/@dia", {"3", "1", "2"}},
  };
  Verifica(casos);
}

// Checks names and order of child elements, not their values. Records are often given in reverse,
// as 3128, 3127, 3126 for ICMS90, because the output order must come from the schema and not from
// the request.
TEST(Casos310, ElementsOfAGroupFollowTheSchemaAndTheCopyRules) {
  // A separate row type is used because `filhos` holds element names, while the valores of TCaso
  // hold texts. Filhos looks at the first node `grupo` selects, so a row about a later item or
  // volume needs an index in its path.
  const struct {
    const char* registros;
    const char* grupo;
    // A listed name may belong to an empty element: "4000;1" fills one total and still expects all
    // fifteen. A missing name means the element is left out, as in the 3106 row, where reason 9
    // without a relieved amount drops both vICMSDeson and motDesICMS. In PISOutr a base of 10.00
    // selects vBC and pPIS; with the base empty the quantity pair of 3231 is taken, and with
    // neither just CST and vPIS remain.
    std::vector<std::string> filhos;
  } casos[] = {
      {"3000;A\n3100;0;00;3;10.00;18.00;1.80",
       "n:det/n:imposto/n:ICMS/n:ICMS00",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS"}},
      {"3000;A\n3103;0;10;3;10.00;18.00;1.80;4;;;14.00;18.00;0.72",
       "n:det/n:imposto/n:ICMS/n:ICMS10",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      {"3000;A\n3106;0;20;3;10.00;9.00;18.00;1.62;;9",
       "n:det/n:imposto/n:ICMS/n:ICMS20",
       {"orig", "CST", "modBC", "pRedBC", "vBC", "pICMS", "vICMS"}},
      // Optional in the schema, which refuses them empty.
      {"3000;A\n3116;0;51", "n:det/n:imposto/n:ICMS/n:ICMS51", {"orig", "CST"}},
      {"3000;A\n3120;0;60;;1.00", "n:det/n:imposto/n:ICMS/n:ICMS60", {"orig", "CST"}},
      // Own tax and substitution of ICMS90 are written each on its own key.
      {"3000;A\n3128;4;;;5.00;18.00;0.90\n3127;3;10.00;;18.00;1.80\n3126;0;90;;",
       "n:det/n:imposto/n:ICMS/n:ICMS90",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      {"3000;A\n3126;0;90;1.00;9\n3128;4;;;5.00;18.00;0.90",
       "n:det/n:imposto/n:ICMS/n:ICMS90",
       {"orig", "CST", "modBCST", "vBCST", "pICMSST", "vICMSST", "vICMSDeson", "motDesICMS"}},
      {"3000;A\n3127;3;10.00;;18.00;1.80\n3128;4;;;5.00;18.00;0.90", "n:det/n:imposto", {}},
      {"3000;A\n3130;0;10;3;10.00;;18.00;1.80;4;;;14.00;18.00;0.72;100.00;MG;1;2;3",
       "n:det/n:imposto/n:ICMS/n:ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST",
        "pBCOp", "UFST"}},
      {"3000;A\n3153;0;900\n3154;3;10.00;;18.00;1.80\n3155;4;;;5.00;18.00;0.90\n3156;1.25;0.13",
       "n:det/n:imposto/n:ICMS/n:ICMSSN900",
       {"orig", "CSOSN", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST",
        "pCredSN", "vCredICMSSN"}},
      {"3000;A\n3100;0;00;3;10.00;18.00;1.80\n3140;0;102",
       "n:det/n:imposto/n:ICMS",
       {"ICMS00", "ICMSSN102"}},
      {"3000;A\n3181;50;10.00;1.00;0.10\n3182;50;2.0000;0.5000;1.00\n3180;;;;;999",
       "n:det/n:imposto/n:IPI/n:IPITrib",
       {"CST", "vBC", "pIPI", "qUnid", "vUnid", "vIPI"}},
      {"3000;A\n3180;;;;;999\n3181;50;10.00;1.00;0.10\n3190;53",
       "n:det/n:imposto/n:IPI",
       {"cEnq", "IPITrib"}},
      // PIS and COFINS: the first variant with a CST; the rate pair or the
      // quantity pair in Outr.
      {"3000;A\n3220;04\n3200;01;10.00;1.65;0.17", "n:det/n:imposto/n:PIS", {"PISAliq"}},
      {"3000;A\n3230;99;10.00;1.65;0.17\n3231;99;2.0000;0.1000;0.20",
       "n:det/n:imposto/n:PIS/n:PISOutr",
       {"CST", "vBC", "pPIS", "vPIS"}},
      {"3000;A\n3230;99;;1.65;0.17\n3231;99;2.0000;0.1000;0.20",
       "n:det/n:imposto/n:PIS/n:PISOutr",
       {"CST", "qBCProd", "vAliqProd", "vPIS"}},
      {"3000;A\n3230;99;;;0.17", "n:det/n:imposto/n:PIS/n:PISOutr", {"CST", "vPIS"}},
      {"3000;A\n3240;;1.65;0.17", "n:det/n:imposto/n:PISST", {"qBCProd", "vAliqProd", "vPIS"}},
      {"3000;A\n3320;06\n3310;03;2.0000;0.1000;0.20", "n:det/n:imposto/n:COFINS", {"COFINSQtde"}},
      {"3000;A\n3400;10.00;7.60;0.76", "n:det/n:imposto/n:COFINSST", {"vBC", "pCOFINS", "vCOFINS"}},
      {"3000;A\n3197;10.00;;0.50;3550308;14.01;;;;;;1;;;;;2",
       "n:det/n:imposto/n:ISSQN",
       {"vBC", "vAliq", "vISSQN", "cMunFG", "cListServ", "indISS", "indIncentivo"}},
      {"3000;A\n3197;10.00;5.00\n3180;;;;;999", "n:det/n:imposto", {"IPI", "ISSQN"}},
      // ICMSUFDest: every value, the destination's FCP ones even when empty.
      {"3000;A\n3450;100.00;;18.00;12.00;100.00;;6.00;0.00",
       "n:det/n:imposto/n:ICMSUFDest",
       {"vBCUFDest", "pFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart", "vFCPUFDest", "vICMSUFDest",
        "vICMSUFRemet"}},
      // Every item has imposto, empty when the request gave no tax.
      {"3000;A\n3090;", "n:det", {"prod", "imposto"}},
      {"3000;A\n3001;D1;2026-12-01;SANTOS;SP;2026-12-02;1;;1;;;EXP",
       "n:det/n:prod/n:DI",
       {"nDI", "dDI", "xLocDesemb", "UFDesemb", "dDesemb", "tpViaTransp", "tpIntermedio",
        "cExportador"}},
      {"3000;A\n3040;820101012;10.00;C1;20.0;MG\n3041;1.0000;0.1000;0.10",
       "n:det/n:prod/n:comb",
       {"cProdANP", "pMixGN", "CODIF", "qTemp", "UFCons", "CIDE"}},
      {"4000;1",
       "n:total/n:ICMSTot",
       {"vBC", "vICMS", "vICMSDeson", "vBCST", "vST", "vProd", "vFrete", "vSeg", "vDesc", "vII",
        "vIPI", "vPIS", "vCOFINS", "vOutro", "vNF"}},
      {"5300;ABC1234;;\n5400;XYZ9876;SP;R1", "n:transp", {"modFrete", "veicTransp", "reboque"}},
      {"5300;ABC1234;;", "n:transp/n:veicTransp", {"placa", "UF"}},
      {"6100;;;", "n:cobr/n:dup", {"vDup"}},
      {"7100;;T", "n:infAdic/n:obsCont", {"xTexto"}},
      {"7000;;CPL\n7200;F;T\n7100;C;T", "n:infAdic", {"infCpl", "obsCont", "obsFisco"}},
  };
  // Verifica cannot run this table, since it compares node texts through Consulta and here the
  // child names are wanted.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    const std::string xml = NFe310(Requisicao310(caso.registros));
    EXPECT_THAT(Filhos(xml, kInf + "/" + caso.grupo), ElementsAreArray(caso.filhos));
  }
}

// ---- Child records and their parents ----

TEST(Casos310, ChildRecordsGoToTheEntryTheirParentOpened) {
  // A child belongs to the parent opened last before it: after D1 with additions 1 and 2, and D2
  // with addition 3, DI[1] holds "1" and "2" and DI[2] holds "3". A new item starts without a
  // declaration, so its stray addition is dropped and does not fall back to the previous item.
  // Records 3002 and 3007 are dropped even before the first item, unlike 3001 or 3100, which fail
  // there.
  const TCaso casos[] = {
      {"3000;A\n3000;B\n3000;C", "n:det/@nItem", {"1", "2", "3"}},
      {"3000;A\n3001;D1\n3002;1\n3002;2\n3001;D2\n3002;3",
       "n:det/n:prod/n:DI[1]/n:adi/n:nAdicao",
       {"1", "2"}},
      {"3000;A\n3001;D1\n3002;1\n3002;2\n3001;D2\n3002;3",
       "n:det/n:prod/n:DI[2]/n:adi/n:nAdicao",
       {"3"}},
      // An addition or export detail of a new item without its own parent.
      {"3000;A\n3001;D1\n3000;B\n3002;9", "n:det[2]/n:prod//n:adi", {}},
      {"3002;9\n3007;1;K;1\n3000;A", "n:det/n:prod/*[self::n:DI or self::n:detExport]", {}},
      {"3000;A\n3100;0;00\n3000;B\n3140;0;102",
       "n:det[@nItem='1']//n:ICMSSN102 | /n:NFe/n:infNFe/n:det[@nItem='2']//n:ICMS00",
       {}},
      // Seals stay with the volume opened last, items between them or not.
      {"5700;A\n5710;L1\n5710;L2\n5700;B\n5710;L3",
       "n:transp/n:vol[1]/n:lacres/n:nLacre",
       {"L1", "L2"}},
      {"5700;A\n3000;I\n5700;B\n5710;L1", "n:transp/n:vol[2]/n:lacres/n:nLacre", {"L1"}},
      {"5700;A\n3000;I\n5710;L1", "n:transp/n:vol[1]/n:lacres/n:nLacre", {"L1"}},
      // A record 2310 before its 2300 keeps its street.
      {"2310;RUA A;1;;B;1;M;SP\n2300;12345678000195;D", "n:dest/n:enderDest/n:xLgr", {"RUA A"}},
      {"3000;A;;;73181500;AA0001##AB0002", "n:det/n:prod/n:NVE", {"AA0001", "AB0002"}},
      {"3000;A;;;73181500;", "n:det/n:prod/n:NVE", {}},
  };
  Verifica(casos);
}

// ---- Failures ----

TEST(Casos310, ARecordWithoutItsParentEndsTheReadingWith9010) {
  // Order counts: "3600;INFO" fails although an item follows it, because the item does not exist
  // yet when the record is read. In the last row an item exists but no volume, and a seal needs a
  // volume.
  const char* casos[] = {"3100;0;00", "3001;D1", "3600;INFO\n3000;A",
                         "3090;1.00", "5710;L1", "3000;A\n5710;L1"};
  for (const char* registros : casos) {
    SCOPED_TRACE(registros);
    // A new object for each row, so that no outcome of the previous conversion can satisfy the
    // checks.
    TConversao310 conversao;
    Converte(Requisicao310(registros), conversao);
    EXPECT_FALSE(conversao.resultado);
    EXPECT_EQ(conversao.cstat, "9010");
    // The index -1 is what "last entry" comes to in an empty list, count 0 minus 1. The message is
    // compared in full, so its wording is part of what callers receive.
    EXPECT_EQ(conversao.xmotivo, "Erro ao montar XML da nota - List index out of bounds (-1)");
    // The header had been read by then, but a failed conversion must hand over no partial
    // document.
    EXPECT_EQ(conversao.xml, "");
  }
}

// Cutting at "##" leaves an empty code at the end, in the middle or at the start, one position per
// row. The 4.00 builder writes an empty NVE element for such input, so the two layouts must not
// share this rule. A wholly empty field is no error here: it gives no NVE at all, as a row of the
// child record table shows.
TEST(Casos310, AnEmptyNVECodeStopsTheBuildWith9009) {
  for (const char* nve : {"AA0001##", "AA0001####AB0002", "##AA0001"}) {
    SCOPED_TRACE(nve);
    TConversao310 conversao;
    // The explicit std::string is needed because two plain character pointers cannot be added.
    Converte(Requisicao310(std::string("3000;P1;;X;73181500;") + nve), conversao);
    EXPECT_FALSE(conversao.resultado);
    EXPECT_EQ(conversao.cstat, "9009");
    // P1 is the first field of the 3000 record, so the message names the product to correct. Only
    // this part is compared, leaving the text around it free.
    EXPECT_THAT(conversao.xmotivo, HasSubstr("NVE vazio no produto P1"));
    EXPECT_EQ(conversao.xml, "");
  }
}

// ---- The frame: request fields, unknown records, an empty request ----

TEST(Casos310, RequestFieldsJoinAndReplace) {
  // Addresses of 10100 records accumulate and those of 10500 are replaced. The separator depends
  // on what is already stored and not on the new value: an empty address after two others leaves a
  // trailing ";", while an empty first one leaves no leading ";". A later 10500 with empty fields
  // clears both printer and copies.
  const struct {
    const char* registros;
    const char* email;
    const char* impressora;
    const char* copia;
  } casos[] = {
      {"10100;1;a@x.com\n10100;2;b@x.com", "a@x.com;b@x.com", "", ""},
      {"10100;1;a@x.com\n10100;2;b@x.com\n10100;1;", "a@x.com;b@x.com;", "", ""},
      {"10100;1;\n10100;1;b@x.com", "b@x.com", "", ""},
      {"10500;HP;3\n10500;;", "", "", ""},
      {"10500;HP;3", "", "HP", "3"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    TConversao310 conversao;
    Converte(Requisicao310(caso.registros), conversao);
    // The assertion ends the whole test at the first request that does not convert, printing its
    // reason, since the fields below would mean nothing.
    ASSERT_TRUE(conversao.resultado) << conversao.xmotivo;
    EXPECT_EQ(conversao.email, caso.email);
    EXPECT_EQ(conversao.impressora, caso.impressora);
    EXPECT_EQ(conversao.copia, caso.copia);
  }
}

TEST(Casos310, UnknownAndBlankPaddedIdsArePassedOver) {
  // The reference is the same request without the extra line. Comparing whole texts catches an
  // effect of that line anywhere in the document.
  const std::string esperado = NFe310(Requisicao310("2200;12345678909;NOME"));
  // Ids are matched exactly, so a blank before or after 2100 makes it unknown. The list also holds
  // an empty line, a repeated header and 6510, a payment record of the 4.00 layout.
  for (const char* extra : {"", " 2100;35", "2100 ;35", "9999;X", "3008;1", "6510;01;1.00",
                            "10501;11222333000181", "0000;3.10;ENVIO"}) {
    SCOPED_TRACE(extra);
    // The extra line goes before record 2200, which shows that reading carries on after it.
    EXPECT_EQ(NFe310(Requisicao310(std::string(extra) + "\n2200;12345678909;NOME")), esperado);
  }
}

// Shows the skeleton that exists before any data record: which elements are written empty and
// which groups stay away.
TEST(Casos310, AHeaderOnlyRequestGivesEveryRequiredElementEmpty) {
  TConversao310 conversao;
  Converte("0000;3.10;ENVIO\n1000;1", conversao);
  ASSERT_TRUE(conversao.resultado);
  const std::string& xml = conversao.xml;
  // Searching backwards from position 0 can match just at the start, so this is a "begins with"
  // test. Both attributes are present even though they are empty.
  EXPECT_EQ(
      xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"\" Id=\"\">",
                0),
      0u)
      << xml;
  // The optional dhCont, xJust and NFref do not appear.
  EXPECT_THAT(Filhos(xml, kInf + "/n:ide"),
              ElementsAre("cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dhEmi", "tpNF",
                          "idDest", "cMunFG", "tpImp", "tpEmis", "cDV", "tpAmb", "finNFe",
                          "indFinal", "indPres", "procEmi", "verProc"));
  // There is no dest and no det, but the other frame groups stand without any record of their own.
  EXPECT_THAT(Filhos(xml, kInf), ElementsAre("ide", "emit", "total", "transp", "cobr", "infAdic"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:transp"), ElementsAre("modFrete"));
  // An empty fat is written here even without billing data, where the 4.00 builder leaves cobr
  // out.
  EXPECT_THAT(Filhos(xml, kInf + "/n:cobr"), ElementsAre("fat"));
  EXPECT_THAT(Filhos(xml, kInf + "/n:infAdic"), ElementsAre());
  // An empty ICMS must not turn up anywhere in the text, so a plain search is enough.
  EXPECT_EQ(xml.find("<ICMS/>"), std::string::npos);
}

}  // namespace
