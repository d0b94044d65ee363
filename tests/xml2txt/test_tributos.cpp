// Records 3100 to 3600: ICMS situation groups and the other taxes of an item.

#include <gtest/gtest.h>

#include "NfeTeste.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;

// Every element any ICMS situation group can hold; a group filled with all of
// them, each holding its own name, shows which values each record takes.
const char* const kElementosIcms[] = {
    "orig",      "CST",         "CSOSN",       "modBC",       "vBC",        "pRedBC",     "pICMS",
    "vICMS",     "vBCFCP",      "pFCP",        "vFCP",        "modBCST",    "pMVAST",     "pRedBCST",
    "vBCST",     "pICMSST",     "vICMSST",     "vBCFCPST",    "pFCPST",     "vFCPST",     "vICMSDeson",
    "motDesICMS", "vICMSOp",    "pDif",        "vICMSDif",    "vBCSTRet",   "pST",        "vICMSSTRet",
    "vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet",   "pRedBCEfet",  "vBCEfet",    "pICMSEfet",  "vICMSEfet",
    "vICMSSubstituto", "pBCOp", "UFST",        "vBCSTDest",   "vICMSSTDest", "pCredSN",   "vCredICMSSN"};

// The full element list goes in whatever the group, including elements the group would not
// normally hold, so a record that picks a wrong element shows that element's name in its output.
// GrupoCheio("ICMS00") starts with <ICMS00><orig>orig</orig><CST>CST</CST>.
std::string GrupoCheio(const std::string& grupo) {
  std::string xml = "<" + grupo + ">";
  for (const char* nome : kElementosIcms) xml += std::string("<") + nome + ">" + nome + "</" + nome + ">";
  return xml + "</" + grupo + ">";
}

// Builds a note with a single item and returns the lines of the whole note, not just those of the
// item, so callers filter by record id. The text in depois is kept apart from the taxes; the tests
// use it for impostoDevol and infAdProd.
std::vector<std::string> LinhasDoItem(Layout layout, const std::string& imposto, const std::string& depois = "") {
  PartesNfe partes;
  partes.itens = {Item("", imposto, depois)};
  return Linhas(MontaNfe(layout, partes));
}

// The ICMS lines of an item: ids and their value counts.
std::vector<std::pair<std::string, std::size_t>> RegistrosIcms(const std::vector<std::string>& linhas) {
  // Keeps the order of the lines and any repeated id, so comparing the result also catches a
  // record that is extra, doubled or out of place.
  std::vector<std::pair<std::string, std::size_t>> registros;
  for (const std::string& linha : linhas) {
    const std::string id = linha.substr(0, 4);
    // Ids are four digits, so comparing them as text gives the same order as comparing numbers.
    // The id is itself the first field and is taken off the count:
    // 3100;orig;CST;modBC;vBC;pICMS;vICMS;pFCP;vFCP counts as 8.
    if (id >= "3100" && id <= "3156") registros.emplace_back(id, Campos(linha).size() - 1);
  }
  return registros;
}

// Checks only which records appear and how many values each has; the test after this one checks
// which element lands in which position.
TEST(IcmsEnvio, CadaGrupoDaSeusRegistrosComAsContagensDoLayout) {
  using Esperado = std::vector<std::pair<std::string, std::size_t>>;
  // One group may give several records: ICMS90 spreads over 3126 to 3128 and ICMSSN900 over 3153
  // to 3156. Where the two layouts differ, 4.00 has the longer record. In 3127 the extra three are
  // the FCP values at the end, 8 against 5.
  struct Caso {
    const char* grupo;
    Esperado v400;
    Esperado v310;
  } casos[] = {
      {"ICMS00", {{"3100", 8}}, {{"3100", 6}}},
      {"ICMS10", {{"3103", 18}}, {{"3103", 12}}},
      {"ICMS20", {{"3106", 12}}, {{"3106", 9}}},
      {"ICMS30", {{"3110", 13}}, {{"3110", 10}}},
      {"ICMS40", {{"3113", 4}}, {{"3113", 4}}},
      {"ICMS51", {{"3116", 13}}, {{"3116", 10}}},
      {"ICMS60", {{"3120", 13}}, {{"3120", 4}}},
      {"ICMS70", {{"3123", 21}}, {{"3123", 15}}},
      {"ICMS90", {{"3126", 4}, {"3127", 8}, {"3128", 9}}, {{"3126", 4}, {"3127", 5}, {"3128", 6}}},
      {"ICMSPart", {{"3130", 15}}, {{"3130", 15}}},
      {"ICMSST", {{"3133", 15}}, {{"3133", 6}}},
      {"ICMSSN101", {{"3136", 4}}, {{"3136", 4}}},
      {"ICMSSN102", {{"3140", 2}}, {{"3140", 2}}},
      {"ICMSSN201", {{"3143", 13}}, {{"3143", 10}}},
      {"ICMSSN202", {{"3146", 11}}, {{"3146", 8}}},
      {"ICMSSN500", {{"3150", 13}}, {{"3150", 4}}},
      {"ICMSSN900",
       {{"3153", 2}, {"3154", 5}, {"3155", 9}, {"3156", 2}},
       {{"3153", 2}, {"3154", 5}, {"3155", 6}, {"3156", 2}}},
  };
  for (const Caso& caso : casos) {
    // The input is the same for both layouts, so a difference in the counts can come only from the
    // layout.
    const std::string imposto = "<ICMS>" + GrupoCheio(caso.grupo) + "</ICMS>";
    EXPECT_EQ(RegistrosIcms(LinhasDoItem(Layout::V400, imposto)), caso.v400) << caso.grupo << " 4.00";
    EXPECT_EQ(RegistrosIcms(LinhasDoItem(Layout::V310, imposto)), caso.v310) << caso.grupo << " 3.10";
  }
}

// Counts alone would not notice two values swapped. Since each element holds its own name, the
// text found at a position tells which element was read for it.
TEST(IcmsEnvio, PosicoesComNomesDiferentesDosElementos) {
  const auto icms = [](const char* grupo) { return "<ICMS>" + GrupoCheio(grupo) + "</ICMS>"; };
  // ICMS00 takes pFCP and vFCP but not vBCFCP, although the filled group offers all three.
  EXPECT_EQ(DoRegistro(LinhasDoItem(Layout::V400, icms("ICMS00")), "3100")[0],
            "3100;orig;CST;modBC;vBC;pICMS;vICMS;pFCP;vFCP");
  // Index 0 is the id, so index 4 is the fourth value. In 4.00 it is pST, while 3.10 has
  // vICMSSTRet there, as the last check of this test shows.
  EXPECT_EQ(Campos(DoRegistro(LinhasDoItem(Layout::V400, icms("ICMS60")), "3120")[0])[4], "pST");
  // Record 3130 has 15 values, so with the id the last index is 15: pBCOp at 14 comes just before
  // UFST.
  const auto part = Campos(DoRegistro(LinhasDoItem(Layout::V400, icms("ICMSPart")), "3130")[0]);
  EXPECT_EQ(part[14], "pBCOp");
  EXPECT_EQ(part.back(), "UFST");
  const auto st = Campos(DoRegistro(LinhasDoItem(Layout::V400, icms("ICMSST")), "3133")[0]);
  EXPECT_EQ(st[5], "vBCSTDest");
  EXPECT_EQ(st[6], "vICMSSTDest");
  EXPECT_EQ(st[10], "pST");
  // The 3.10 record leaves out pST even though the group holds it, which keeps it at four values.
  EXPECT_EQ(DoRegistro(LinhasDoItem(Layout::V310, icms("ICMS60")), "3120")[0], "3120;orig;CST;vBCSTRet;vICMSSTRet");
}

// A split group gives its further records only when it holds values for them, whereas a record
// that is written keeps its empty positions.
TEST(IcmsEnvio, GruposParciaisDuplosEAusentes) {
  // With only orig and CST, ICMS90 stops at 3126. The ST values add 3128 without 3127, and the FCP
  // values alone are enough for 3127. The credit values of ICMSSN900 bring 3156 straight after
  // 3153. Two groups inside one ICMS element each give their record.
  struct Caso {
    const char* icms;
    std::vector<std::string> ids;
  } casos[] = {
      {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>", {"3126"}},
      {"<ICMS90><orig>0</orig><CST>90</CST><modBCST>4</modBCST><vBCST>10.00</vBCST><pICMSST>18.00</pICMSST>"
       "<vICMSST>1.80</vICMSST></ICMS90>",
       {"3126", "3128"}},
      {"<ICMS90><orig>0</orig><CST>90</CST><vBCFCP>10.00</vBCFCP><pFCP>2.00</pFCP><vFCP>0.20</vFCP></ICMS90>",
       {"3126", "3127"}},
      {"<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><pCredSN>1.25</pCredSN><vCredICMSSN>0.12</vCredICMSSN>"
       "</ICMSSN900>",
       {"3153", "3156"}},
      {"<ICMS40><orig>0</orig><CST>41</CST></ICMS40><ICMSSN102><orig>0</orig><CSOSN>400</CSOSN></ICMSSN102>",
       {"3113", "3140"}},
  };
  for (const Caso& caso : casos) {
    const auto linhas = LinhasDoItem(Layout::V400, std::string("<ICMS>") + caso.icms + "</ICMS>");
    EXPECT_EQ(IdsEntre(linhas, "3100", "3156"), caso.ids) << caso.icms;
  }
  // The ids above do not show where the values go. Here the five positions before the FCP values
  // stay empty, so 10.00, 2.00 and 0.20 remain the sixth to eighth of the 8 values.
  const auto fcp = LinhasDoItem(Layout::V400, "<ICMS><ICMS90><orig>0</orig><CST>90</CST><vBCFCP>10.00</vBCFCP>"
                                              "<pFCP>2.00</pFCP><vFCP>0.20</vFCP></ICMS90></ICMS>");
  EXPECT_EQ(DoRegistro(fcp, "3127")[0], "3127;;;;;;10.00;2.00;0.20");
  // The two missing values at the end still leave their separators, so the record keeps its four
  // positions.
  EXPECT_EQ(DoRegistro(LinhasDoItem(Layout::V400, "<ICMS><ICMS40><orig>0</orig><CST>50</CST></ICMS40></ICMS>"),
                       "3113")[0],
            "3113;0;50;;");
  EXPECT_TRUE(IdsEntre(LinhasDoItem(Layout::V400, "<PIS><PISNT><CST>07</CST></PISNT></PIS>"), "3100", "3156").empty());
}

// The single-phase fuel groups of later technical notes have no record in
// the ERP's layout: the item keeps its product and its other taxes, without
// an ICMS record.
TEST(TributosEnvio, GruposMonofasicosDoCombustivelNaoPerdemOItem) {
  // Placed after the ICMS element, so its record proves that the taxes following an unmapped group
  // are still converted.
  const std::string pis =
      "<PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>";
  for (const char* grupo :
       {"<ICMS02><orig>0</orig><CST>02</CST><qBCMono>10.0000</qBCMono><adRemICMS>1.2200</adRemICMS>"
        "<vICMSMono>12.20</vICMSMono></ICMS02>",
        "<ICMS15><orig>0</orig><CST>15</CST><qBCMono>10.0000</qBCMono><adRemICMS>1.2200</adRemICMS>"
        "<vICMSMono>12.20</vICMSMono><qBCMonoReten>10.0000</qBCMonoReten><adRemICMSReten>1.2200</adRemICMSReten>"
        "<vICMSMonoReten>12.20</vICMSMonoReten></ICMS15>",
        "<ICMS53><orig>0</orig><CST>53</CST><qBCMono>10.0000</qBCMono><adRemICMS>1.2200</adRemICMS>"
        "<vICMSMonoOp>12.20</vICMSMonoOp><pDif>100.0000</pDif><vICMSMonoDif>12.20</vICMSMonoDif></ICMS53>",
        "<ICMS61><orig>2</orig><CST>61</CST><qBCMonoRet>10.0000</qBCMonoRet><adRemICMSRet>1.2200</adRemICMSRet>"
        "<vICMSMonoRet>12.20</vICMSMonoRet></ICMS61>"}) {
    const auto linhas = LinhasDoItem(Layout::V400, std::string("<ICMS>") + grupo + "</ICMS>" + pis);
    EXPECT_EQ(DoRegistro(linhas, "3000").size(), 1u) << grupo;
    EXPECT_TRUE(IdsEntre(linhas, "3100", "3156").empty()) << grupo;
    EXPECT_EQ(DoRegistro(linhas, "3200"), std::vector<std::string>{"3200;01;10.00;1.65;0.17"}) << grupo;
  }
}

TEST(TributosEnvio, IpiPisCofinsPorAliquotaEPorQuantidade) {
  const std::string icms = "<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>";
  // The expected lines are complete and in output order, one list per layout. They differ in two
  // cases: the first value of 3180, clEnq, is empty in 4.00, and 3450 has vBCFCPUFDest only in
  // 4.00, giving 9 values against 8.
  struct Caso {
    // IPITrib, PISOutr, COFINSOutr, PISST and COFINSST give a pair of records, one by rate and one
    // by quantity. Both carry the tax amount, and the form not used leaves its base and rate
    // empty: 3181;50;100.00;10.00;10.00 goes with 3182;50;;;10.00. The indSoma elements reach no
    // record.
    const char* imposto;
    std::vector<std::string> v400;
    std::vector<std::string> v310;
  } casos[] = {
      {"<IPI><clEnq>99999</clEnq><CNPJProd>11222333000181</CNPJProd><cEnq>999</cEnq><IPITrib><CST>50</CST>"
       "<vBC>100.00</vBC><pIPI>10.00</pIPI><vIPI>10.00</vIPI></IPITrib></IPI>",
       {"3180;;11222333000181;;;999", "3181;50;100.00;10.00;10.00", "3182;50;;;10.00"},
       {"3180;99999;11222333000181;;;999", "3181;50;100.00;10.00;10.00", "3182;50;;;10.00"}},
      {"<IPI><cSelo>SELO1</cSelo><qSelo>2</qSelo><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>3.0000</qUnid>"
       "<vUnid>1.5000</vUnid><vIPI>4.50</vIPI></IPITrib></IPI>",
       {"3180;;;SELO1;2;999", "3181;50;;;4.50", "3182;50;3.0000;1.5000;4.50"},
       {"3180;;;SELO1;2;999", "3181;50;;;4.50", "3182;50;3.0000;1.5000;4.50"}},
      {"<IPI><cEnq>301</cEnq><IPINT><CST>53</CST></IPINT></IPI>", {"3180;;;;;301", "3190;53"},
       {"3180;;;;;301", "3190;53"}},
      {"<II><vBC>100.00</vBC><vDespAdu>5.00</vDespAdu><vII>10.00</vII><vIOF>1.00</vIOF></II>",
       {"3195;100.00;5.00;10.00;1.00"}, {"3195;100.00;5.00;10.00;1.00"}},
      {"<PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>"
       "<COFINS><COFINSAliq><CST>01</CST><vBC>10.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.76</vCOFINS>"
       "</COFINSAliq></COFINS>",
       {"3200;01;10.00;1.65;0.17", "3300;01;10.00;7.60;0.76"}, {"3200;01;10.00;1.65;0.17", "3300;01;10.00;7.60;0.76"}},
      {"<PIS><PISQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>1.00</vPIS></PISQtde>"
       "</PIS><COFINS><COFINSQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>1.0000</vAliqProd>"
       "<vCOFINS>2.00</vCOFINS></COFINSQtde></COFINS>",
       {"3210;03;2.0000;0.5000;1.00", "3310;03;2.0000;1.0000;2.00"},
       {"3210;03;2.0000;0.5000;1.00", "3310;03;2.0000;1.0000;2.00"}},
      {"<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>",
       {"3220;07", "3320;07"}, {"3220;07", "3320;07"}},
      {"<PIS><PISOutr><CST>99</CST><vBC>10.00</vBC><pPIS>1.00</pPIS><vPIS>0.10</vPIS></PISOutr></PIS>"
       "<PISST><qBCProd>4.0000</qBCProd><vAliqProd>0.2500</vAliqProd><vPIS>1.00</vPIS>"
       "<indSomaPISST>1</indSomaPISST></PISST>"
       "<COFINS><COFINSOutr><CST>99</CST><qBCProd>1.0000</qBCProd><vAliqProd>3.0000</vAliqProd>"
       "<vCOFINS>3.00</vCOFINS></COFINSOutr></COFINS><COFINSST><vBC>10.00</vBC><pCOFINS>3.00</pCOFINS>"
       "<vCOFINS>0.30</vCOFINS><indSomaCOFINSST>0</indSomaCOFINSST></COFINSST>",
       {"3230;99;10.00;1.00;0.10", "3231;99;;;0.10", "3240;;;1.00", "3250;4.0000;0.2500;1.00", "3330;99;;;3.00",
        "3331;99;1.0000;3.0000;3.00", "3400;10.00;3.00;0.30", "3401;;;0.30"},
       {"3230;99;10.00;1.00;0.10", "3231;99;;;0.10", "3240;;;1.00", "3250;4.0000;0.2500;1.00", "3330;99;;;3.00",
        "3331;99;1.0000;3.0000;3.00", "3400;10.00;3.00;0.30", "3401;;;0.30"}},
      {"<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest><pFCPUFDest>2.00</pFCPUFDest>"
       "<pICMSUFDest>18.00</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>100.00</pICMSInterPart>"
       "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>",
       {"3450;100.00;100.00;2.00;18.00;12.00;100.00;2.00;6.00;0.00"},
       {"3450;100.00;2.00;18.00;12.00;100.00;2.00;6.00;0.00"}},
  };
  for (const Caso& caso : casos) {
    for (Layout layout : {Layout::V400, Layout::V310}) {
      const auto linhas = LinhasDoItem(layout, icms + caso.imposto);
      // The range starts at 3180 to leave out the product and the 3113 record that the fixed
      // ICMS40 group adds to every case.
      std::vector<std::string> tributos;
      for (const auto& linha : linhas)
        if (linha.substr(0, 4) >= "3180" && linha.substr(0, 4) <= "3600") tributos.push_back(linha);
      EXPECT_EQ(tributos, layout == Layout::V400 ? caso.v400 : caso.v310) << caso.imposto;
    }
  }
}

TEST(TributosEnvio, DevolucaoEInformacaoAdicionalDoItem) {
  const std::string icms = "<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>";
  // Long enough to show that the text reaches record 3600 whole, neither cut nor split over
  // several records.
  const std::string longo(3000, 'x');
  const auto linhas = LinhasDoItem(Layout::V400, icms,
                                   "<impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>5.00</vIPIDevol></IPI>"
                                   "</impostoDevol><infAdProd>" + longo + "</infAdProd>");
  // The impostoDevol element accounts for both 3500 and 3501. The extra parentheses are needed
  // because the macro would otherwise split its arguments at the commas inside the braces.
  EXPECT_EQ(IdsEntre(linhas, "3180", "3600"), (std::vector<std::string>{"3500", "3501", "3600"}));
  EXPECT_EQ(DoRegistro(linhas, "3600")[0], "3600;" + longo);
  // An infAdProd that is present but empty counts as absent and gives no 3600 record.
  EXPECT_TRUE(IdsEntre(LinhasDoItem(Layout::V400, icms, "<infAdProd></infAdProd>"), "3180", "3600").empty());
}

}  // namespace
